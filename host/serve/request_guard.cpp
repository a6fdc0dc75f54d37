/*
 * Decides whether a request may be routed, checking in a fixed order: the Host header, then the
 * token, then, for state-changing methods only, the page of origin and the JSON body. Each refusal
 * is a Verdict with status 403 and a message; status 0 lets the request go on. Host texts are
 * split and lower-cased by SplitHost, and secrets are compared with SameSecret.
 */
#include "request_guard.h"

#include <algorithm>
#include <cctype>

namespace abacor_host {
namespace {

// Every refusal that Check returns carries this one status.
constexpr int kForbidden = 403;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// For these listen addresses HostAllowed accepts any Host name, though the port is still checked.
bool Wildcard(const std::string& host) { return host.empty() || host == "0.0.0.0" || host == "::" || host == "[::]"; }

// "name", "name:port", "[v6]" or "[v6]:port" split into the lower-cased name and the port
// text ("" without one); false when the text is not of that form.
bool SplitHost(const std::string& text, std::string* name, std::string* port) {
  // Lower-casing first makes every later name comparison case-insensitive.
  std::string h = Lower(text);
  if (h.empty()) return false;
  size_t nameEnd = 0;
  if (h[0] == '[') {
    // Bracketed form: the name is the text between the brackets, and nameEnd moves past ']';
    // "[::1]:8080" gives name "::1" and port "8080".
    nameEnd = h.find(']');
    if (nameEnd == std::string::npos) return false;
    *name = h.substr(1, nameEnd - 1);
    ++nameEnd;
  } else {
    // min turns npos into the size, so a name without a port runs to the end; "localhost:80" gives
    // nameEnd 9.
    nameEnd = std::min(h.find(':'), h.size());
    *name = h.substr(0, nameEnd);
  }
  *port = "";
  // Without a port the text is valid only with a non-empty name, so "[]" fails.
  if (nameEnd == h.size()) return !name->empty();
  // Text after the bracket must start with ':', so "[::1]x" fails.
  if (h[nameEnd] != ':') return false;
  *port = h.substr(nameEnd + 1);
  // The port must be non-empty and all digits, so "host:" and "host:8a" fail.
  return !name->empty() && !port->empty() && port->find_first_not_of("0123456789") == std::string::npos;
}

// Accepted whatever the listen address is; the size test needs at least one character before
// ".localhost".
bool Loopback(const std::string& name) {
  return name == "localhost" || name == "::1" || name.rfind("127.", 0) == 0 ||
         (name.size() > 10 && name.compare(name.size() - 10, 10, ".localhost") == 0);
}

// The value of one cookie in a Cookie header ("a=1; b=2").
std::string CookieValue(const std::string& header, const std::string& name) {
  // Walks the ';'-separated parts, dropping leading spaces; for "a=1; b=2" and name "b" it returns
  // "2". A part must continue with '=' after the name, so "bb=2" never matches "b". Absent cookies
  // give "".
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(at, end - at);
    const size_t first = part.find_first_not_of(' ');
    part = first == std::string::npos ? "" : part.substr(first);
    if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 && part[name.size()] == '=')
      return part.substr(name.size() + 1);
    at = end + 1;
  }
  return "";
}

// Any method besides these three, unknown ones included, counts as changing state.
bool ChangesState(const std::string& method) { return method != "GET" && method != "HEAD" && method != "OPTIONS"; }

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// "Content-Type: application/json", with or without parameters such as a charset.
bool JsonBody(const httplib::Request& req) {
  const std::string type = Lower(req.get_header_value("Content-Type"));
  // Only the media type before ';' counts, so "Application/JSON; charset=utf-8" passes.
  return Trim(type.substr(0, type.find(';'))) == "application/json";
}

}  // namespace

bool SameSecret(const std::string& a, const std::string& b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  // No early exit: every byte of a is compared, and a length mismatch has already set diff. The
  // max keeps the modulo from dividing by zero when b is empty.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i % std::max<size_t>(1, b.size())]);
  return diff == 0;
}

// The port in the cookie name gives each port its own cookie; port 8080 gives "abacor-token-8080".
RequestGuard::RequestGuard(GuardSettings settings)
    : settings_(std::move(settings)),
      anyHost_(Wildcard(settings_.listenHost)),
      cookieName_("abacor-token-" + std::to_string(settings_.port)) {}

bool RequestGuard::HostAllowed(const std::string& hostHeader) const {
  std::string name, port;
  if (!SplitHost(hostHeader, &name, &port)) return false;
  // A Host without a port passes here; with one, the port must equal the listened port as text.
  if (!port.empty() && port != std::to_string(settings_.port)) return false;
  if (anyHost_ || Loopback(name)) return true;
  std::string listenName, ignored;
  // Otherwise the name must equal the listen host's name, both lower-cased by SplitHost.
  return SplitHost(settings_.listenHost, &listenName, &ignored) && name == listenName;
}

// A browser names the page a request comes from; it must be this server's own.
bool RequestGuard::OriginAllowed(const httplib::Request& req) const {
  // A cross-site fetch is refused even without an Origin; a request with no Origin passes.
  if (Lower(req.get_header_value("Sec-Fetch-Site")) == "cross-site") return false;
  if (!req.has_header("Origin")) return true;
  return Lower(req.get_header_value("Origin")) == "http://" + Lower(req.get_header_value("Host"));
}

bool RequestGuard::HasToken(const httplib::Request& req) const {
  // An empty token turns the check off.
  if (settings_.token.empty()) return true;
  const std::string auth = req.get_header_value("Authorization");
  // The scheme is matched case-insensitively, and the size test rules out an empty secret.
  if (auth.size() > 6 && Lower(auth.substr(0, 6)) == "token " && SameSecret(auth.substr(6), settings_.token))
    return true;
  // Every Cookie header is searched, since a request may carry several.
  for (size_t i = 0; i < req.get_header_value_count("Cookie"); ++i)
    if (SameSecret(CookieValue(req.get_header_value("Cookie", i), cookieName_), settings_.token)) return true;
  return TokenInQuery(req);
}

bool RequestGuard::TokenInQuery(const httplib::Request& req) const {
  // With no token this is false, so no cookie gets set.
  return !settings_.token.empty() && req.has_param("token") &&
         SameSecret(req.get_param_value("token"), settings_.token);
}

std::string RequestGuard::TokenCookie() const {
  return cookieName_ + "=" + settings_.token + "; Path=/; HttpOnly; SameSite=Strict";
}

Verdict RequestGuard::Check(const httplib::Request& req) const {
  // The Host header must appear exactly once; the refused value is echoed, cut to 100 characters.
  if (!req.has_header("Host") || req.get_header_value_count("Host") != 1 || !HostAllowed(req.get_header_value("Host")))
    return {kForbidden, "this server answers only requests for its own address (Host \"" +
                            req.get_header_value("Host").substr(0, 100) + "\" refused)"};
  if (!HasToken(req))
    return {kForbidden, "the token is missing or wrong: open the address that abacor serve printed (with ?token=...)"};
  // Safe methods stop after the Host and token checks.
  if (!ChangesState(req.method)) return {};
  if (!OriginAllowed(req))
    return {kForbidden, "requests that change something are taken only from this server's own page"};
  // DELETE and other state-changing methods pass with the origin check alone.
  if ((req.method == "POST" || req.method == "PUT" || req.method == "PATCH") && !JsonBody(req))
    return {kForbidden, "requests that change something carry Content-Type: application/json"};
  return {};
}

}  // namespace abacor_host
