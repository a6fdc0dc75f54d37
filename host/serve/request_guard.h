#pragma once
// Who may use the chart server: the checks every request passes before it is
// routed. A request must name this server in its Host header (a page of another
// site that rebinds its own name to this address is refused); a request that
// changes something must come from this server's own page, or from no page at
// all, and carry JSON; and the API and the page need the server's token, sent
// as a cookie, an "Authorization: token T" header or "?token=T".
#include <httplib.h>

#include <string>

namespace abacor_host {

struct GuardSettings {
  std::string listenHost;  // the address listened on, as given (--host)
  int port = 0;            // the port listened on
  std::string token;       // empty: no token needed (--no-token)
};

struct Verdict {
  int status = 0;  // 0: the request may go on
  std::string message;
};

class RequestGuard {
 public:
  explicit RequestGuard(GuardSettings settings);

  // The refusal of a request, or status 0.
  Verdict Check(const httplib::Request& req) const;
  // Whether a page request carries the token in its query (then the server sets the cookie).
  bool TokenInQuery(const httplib::Request& req) const;
  // The Set-Cookie value that keeps the token for this server's page.
  std::string TokenCookie() const;

  bool HostAllowed(const std::string& hostHeader) const;
  bool OriginAllowed(const httplib::Request& req) const;
  bool HasToken(const httplib::Request& req) const;

 private:
  GuardSettings settings_;
  bool anyHost_;
  std::string cookieName_;
};

// Whether two secrets are equal, in time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

}  // namespace abacor_host
