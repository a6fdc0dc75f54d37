// abacor serve: the chart page and its JSON API over HTTP.
#include <httplib.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "backtest_api.h"
#include "chart_session.h"
#include "cli_args.h"
#include "cli_commands.h"
#include "indicators.h"
#include "serve/http_front.h"
#include "serve/request_guard.h"
#include "serve/workspace_file.h"
#include "session_registry.h"
#include "web_assets.h"

namespace abacor_host {
namespace {

using nlohmann::json;

// Bracket depth above which a request body is refused before it is parsed.
constexpr int kMaxNesting = 32;
// Passed to SessionRegistry as its session count limit.
constexpr size_t kMaxSessions = 64;
// Idle limit in seconds, 15 minutes, used when --session-idle is absent.
constexpr long long kDefaultSessionIdle = 15 * 60;
// Byte count passed to SystemRandomHex when making the access token.
constexpr size_t kTokenBytes = 24;

// Every answer: no caching, no guessing of types, no framing by other pages, no referrer
// (the start-up address carries the token).
const httplib::Headers kDefaultHeaders = {
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Content-Security-Policy",
     "default-src 'self'; img-src 'self' data: blob:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'"}};

void Reply(httplib::Response& res, const ApiResult& result) {
  res.status = result.status;
  // The replace error handler substitutes invalid UTF-8 in strings instead of throwing while the
  // reply is written.
  res.set_content(result.body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// Whether brackets nest at most `limit` deep outside strings (deeper documents
// would take deep recursion to copy and write).
bool NestingWithin(const std::string& text, int limit) {
  int depth = 0;
  bool inString = false, escaped = false;
  // Only brackets outside JSON strings count, and a backslash inside a string skips the next
  // character, so {"a":"[[["} reaches depth 1.
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') inString = true;
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') --depth;
    // Stops as soon as depth passes limit: with 32, the 33rd nested opening bracket fails.
    if (depth > limit) return false;
  }
  return true;
}

// The request body as JSON; an empty body is an empty object.
bool ParseBody(const httplib::Request& req, json* body, ApiResult* failure) {
  if (req.body.empty()) {
    *body = json::object();
    return true;
  }
  if (!NestingWithin(req.body, kMaxNesting)) {
    *failure = ApiError(400, "the request body nests deeper than " + std::to_string(kMaxNesting) + " levels");
    return false;
  }
  *body = json::parse(req.body, nullptr, false);
  if (!body->is_discarded()) return true;
  *failure = ApiError(400, "the request body is not valid JSON");
  return false;
}

using SessionHandler = std::function<ApiResult(ChartSession&, const httplib::Request&, const json&)>;

// Runs a handler on the session named by the first capture, under its lock.
httplib::Server::Handler WithSession(SessionRegistry& registry, SessionHandler handler) {
  return [&registry, handler](const httplib::Request& req, httplib::Response& res) {
    ApiResult result;
    json body;
    // The session is looked up before the body is parsed, so an unknown session gives 404 even
    // when the body is also bad.
    auto session = registry.Find(req.matches[1].str());
    if (!session) {
      Reply(res, ApiError(404, "no session " + req.matches[1].str()));
      return;
    }
    if (!ParseBody(req, &body, &result)) {
      Reply(res, result);
      return;
    }
    try {
      // The handler runs while holding the session's mutex, so requests on one session run one at
      // a time; an exception from the handler becomes a 400 reply after the lock_guard has
      // released the mutex.
      std::lock_guard<std::mutex> lock(session->Lock());
      result = handler(*session, req, body);
    } catch (const std::exception& e) {
      result = ApiError(400, std::string("bad request: ") + e.what());
    }
    Reply(res, result);
  };
}

// A decimal capture of the path, within [0, limit].
bool PathNumber(const httplib::Request& req, size_t index, int64_t limit, int64_t* out) {
  const std::string s = req.matches[index].str();
  // At most 12 digits keeps stoll within range; the routes capture with [0-9]+, so the text holds
  // only digits.
  if (s.empty() || s.size() > 12) return false;
  *out = std::stoll(s);
  return *out <= limit;
}

json BarsJson(const CsvBarProvider& provider) {
  const auto& bars = provider.Bars();
  bool intraday = false;
  // Dates carry times when any two neighbouring bars are less than a day apart, every pair being
  // checked.
  for (size_t i = 1; i < bars.size() && !intraday; ++i) intraday = bars[i].time - bars[i - 1].time < 86400;
  json dates = json::array(), open = json::array(), high = json::array(), low = json::array(), close = json::array(),
       volume = json::array();
  for (const Bar& b : bars) {
    dates.push_back(FormatDateTime(b.time, intraday));
    open.push_back(b.open);
    high.push_back(b.high);
    low.push_back(b.low);
    close.push_back(b.close);
    volume.push_back(b.volume);
  }
  // Columns rather than per-bar objects: each array holds count entries in bar order.
  return {{"count", bars.size()}, {"date", dates},  {"open", open},    {"high", high},
          {"low", low},           {"close", close}, {"volume", volume}};
}

// A pane's formula tested on the page's bars (see backtest_api.h). The bars are shared by every
// session and only read.
void BacktestRoute(httplib::Server& svr, SessionRegistry& registry, abacor_backtest::BarSet& tradable) {
  const std::string path = "/api/sessions/([0-9a-f]{1,64})/panes/([0-9]+)/backtest";
  // The pane index is the second capture, at most 1000, and an index the session lacks gives 404;
  // tradable is captured by reference, so it must live as long as the server.
  svr.Post(path, WithSession(registry, [&tradable](ChartSession& s, const httplib::Request& req, const json& body) {
             int64_t index = 0;
             std::string formula;
             std::vector<std::pair<std::string, float>> params;
             if (!PathNumber(req, 2, 1000, &index) || !s.PaneFormula(static_cast<size_t>(index), &formula, &params))
               return ApiError(404, "no pane " + req.matches[2].str());
             return abacor_backtest::BacktestAnswer(tradable, formula, params, body);
           }));
}

// "workspace": what the page keeps; the server stores it when started with --workspace.
void WorkspaceRoutes(httplib::Server& svr, WorkspaceFile* file) {
  svr.Get("/api/workspace", [file](const httplib::Request&, httplib::Response& res) {
    // Null when there is no file or its text is not a JSON object; "file" tells the page whether
    // saving is possible.
    json workspace = nullptr;
    if (file) {
      workspace = json::parse(file->Current(), nullptr, false);
      if (workspace.is_discarded() || !workspace.is_object()) workspace = nullptr;
    }
    Reply(res, {200, json{{"workspace", workspace}, {"file", file != nullptr}}});
  });
  svr.Put("/api/workspace", [file](const httplib::Request& req, httplib::Response& res) {
    json body;
    ApiResult failure;
    if (!file) {
      Reply(res, ApiError(404, "the server keeps no workspace file (start it with --workspace FILE)"));
      return;
    }
    if (!ParseBody(req, &body, &failure)) {
      Reply(res, failure);
      return;
    }
    // Only a body of the form {"workspace": {...}} is stored; any other shape is a 400 and the
    // file is left as it was.
    if (!body.is_object() || !body.contains("workspace") || !body["workspace"].is_object()) {
      Reply(res, ApiError(400, "expected {\"workspace\": {...}}"));
      return;
    }
    std::string error;
    // The stored text is the compact dump of the workspace object, and "saved" reports its length
    // in bytes.
    const std::string text = body["workspace"].dump();
    if (!file->Save(text, &error)) {
      Reply(res, ApiError(500, error));
      return;
    }
    Reply(res, {200, json{{"saved", text.size()}}});
  });
}

void Routes(httplib::Server& svr, SessionRegistry& registry, const std::string& barsJson) {
  const std::string sid = "/api/sessions/([0-9a-f]{1,64})";
  // Built once at start-up and captured by reference, so barsJson must outlive the server.
  svr.Get("/api/bars", [&barsJson](const httplib::Request&, httplib::Response& res) {
    res.set_content(barsJson, "application/json");
  });
  svr.Get("/api/catalogue", [](const httplib::Request&, httplib::Response& res) {
    Reply(res, {200, json{{"tools", ToolCatalogue()}, {"groups", ToolGroups()}}});
  });
  svr.Get("/api/indicators", [](const httplib::Request&, httplib::Response& res) {
    Reply(res, {200, json{{"indicators", IndicatorsJson()}}});
  });
  svr.Post("/api/sessions", [&registry](const httplib::Request&, httplib::Response& res) {
    std::shared_ptr<ChartSession> session;
    const std::string id = registry.Create(&session);
    // An empty id is answered with 503, as a failure of the random source.
    if (id.empty()) {
      Reply(res, ApiError(503, "the system's random source gave no session id"));
      return;
    }
    // Describe runs under the session's lock like every other session call.
    std::lock_guard<std::mutex> lock(session->Lock());
    ApiResult result = session->Describe();
    result.body["session"] = id;
    result.body["idleSeconds"] = registry.IdleLimit().count();
    Reply(res, result);
  });
  svr.Get(sid,
          WithSession(registry, [](ChartSession& s, const httplib::Request&, const json&) { return s.Describe(); }));
  svr.Delete(sid, [&registry](const httplib::Request& req, httplib::Response& res) {
    Reply(res, registry.Remove(req.matches[1].str()) ? ApiResult{200, json{{"deleted", req.matches[1].str()}}}
                                                     : ApiError(404, "no session " + req.matches[1].str()));
  });
  // Gives the PUT handler (set) or the DELETE handler (remove) for one pane; the index is the
  // second capture, at most 1000.
  auto pane = [](bool remove) {
    return [remove](ChartSession& s, const httplib::Request& req, const json& body) {
      int64_t index = 0;
      if (!PathNumber(req, 2, 1000, &index)) return ApiError(404, "no pane " + req.matches[2].str());
      return remove ? s.DeletePane(static_cast<size_t>(index)) : s.SetPane(static_cast<size_t>(index), body);
    };
  };
  svr.Put(sid + "/panes/([0-9]+)", WithSession(registry, pane(false)));
  svr.Delete(sid + "/panes/([0-9]+)", WithSession(registry, pane(true)));
  svr.Post(sid + "/render", WithSession(registry, [](ChartSession& s, const httplib::Request&, const json& body) {
             return s.Render(body);
           }));
  svr.Post(sid + "/pick", WithSession(registry, [](ChartSession& s, const httplib::Request&, const json& body) {
             return s.Pick(body);
           }));
  svr.Post(sid + "/tools", WithSession(registry, [](ChartSession& s, const httplib::Request&, const json& body) {
             return s.CreateTool(body);
           }));
  auto tool = [](const std::string& action) {
    return [action](ChartSession& s, const httplib::Request& req, const json& body) {
      int64_t id = 0;
      // Tool ids may have up to 12 digits; get, delete and style each have their own call, and any
      // other action (click, preview, drag) goes to ToolInput.
      if (!PathNumber(req, 2, 999999999999, &id)) return ApiError(404, "no tool " + req.matches[2].str());
      if (action == "get") return s.GetTool(id);
      if (action == "delete") return s.DeleteTool(id);
      if (action == "style") return s.StyleTool(id, body);
      return s.ToolInput(id, action, body);
    };
  };
  svr.Get(sid + "/tools/([0-9]+)", WithSession(registry, tool("get")));
  svr.Delete(sid + "/tools/([0-9]+)", WithSession(registry, tool("delete")));
  svr.Patch(sid + "/tools/([0-9]+)", WithSession(registry, tool("style")));
  for (const char* action : {"click", "preview", "drag"})
    svr.Post(sid + "/tools/([0-9]+)/" + action, WithSession(registry, tool(action)));
  svr.Get(sid + "/tools-file",
          WithSession(registry, [](ChartSession& s, const httplib::Request&, const json&) { return s.SaveTools(); }));
  svr.Put(sid + "/tools-file", WithSession(registry, [](ChartSession& s, const httplib::Request&, const json& body) {
            return s.LoadTools(body);
          }));
  // The page: only the embedded files, never the file system.
  svr.Get("/([a-z0-9_.-]*)", [](const httplib::Request& req, httplib::Response& res) {
    // The pattern admits lowercase letters, digits, "_", "." and "-" with no further slash, and
    // the whole path, leading slash included, names the embedded asset.
    const WebAsset* asset = FindWebAsset(req.path);
    if (!asset) {
      Reply(res, ApiError(404, "no page " + req.path));
      return;
    }
    res.set_content(reinterpret_cast<const char*>(asset->data), asset->size, asset->type);
  });
  svr.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    // A reply that already has a body is kept; otherwise the status becomes a JSON error message,
    // for example 413 for an oversized body.
    if (!res.body.empty()) return;
    const std::string what = res.status == 413   ? "the request body is too large"
                             : res.status == 404 ? "no such resource: " + req.method + " " + req.path
                                                 : "the request failed";
    Reply(res, ApiError(res.status, what));
  });
}

// Every request passes the guard first; a page request with the token in its query gets the
// token as a cookie and is sent on to the same page without it.
void Guard(httplib::Server& svr, const RequestGuard& guard) {
  // Runs before every route, so a refused request reaches no handler.
  svr.set_pre_routing_handler([&guard](const httplib::Request& req, httplib::Response& res) {
    const Verdict verdict = guard.Check(req);
    if (verdict.status != 0) {
      Reply(res, ApiError(verdict.status, verdict.message));
      return httplib::Server::HandlerResponse::Handled;
    }
    // Only a page GET, not under /api/, carrying the token in its query is redirected; everything
    // else goes on to the routes.
    if (req.method != "GET" || req.path.rfind("/api/", 0) == 0 || !guard.TokenInQuery(req))
      return httplib::Server::HandlerResponse::Unhandled;
    res.set_header("Set-Cookie", guard.TokenCookie());
    // The redirect to req.path drops the query, so the token leaves the address and the cookie
    // carries it from then on.
    res.set_redirect(req.path, 303);
    return httplib::Server::HandlerResponse::Handled;
  });
}

// The shipped sample: beside an installed program, or in the source tree it was built from.
std::string SampleBars() {
  char self[4096] = {};
  // readlink writes no terminating NUL, so exactly n bytes are used; when it fails only the
  // build-time path is tried.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::vector<std::string> candidates;
  if (n > 0) {
    std::string dir(self, static_cast<size_t>(n));
    dir = dir.substr(0, dir.rfind('/'));
    candidates.push_back(dir + "/../share/abacor/daily-ohlcv.csv");
  }
  candidates.push_back(ABACOR_SAMPLE_BARS);
  // The first readable candidate wins; if none is, the build-time path is returned and loading it
  // reports the error.
  for (const std::string& c : candidates)
    if (access(c.c_str(), R_OK) == 0) return c;
  return candidates.back();
}

}  // namespace

int ServeCommand(int argc, char** argv) {
  CliArgs args;
  std::string error;
  if (!args.Parse(argc, argv, 2, {"--bars", "--port", "--host", "--workspace", "--session-idle"}, {"--no-token"},
                  &error))
    return Fail(error);
  long long port = 8080, idle = kDefaultSessionIdle;
  // GetInt leaves error empty on success, so an empty error means the number was out of range and
  // the range message is used.
  if (args.Has("--port") && (!args.GetInt("--port", &port, &error) || port < 0 || port > 65535))
    return Fail(error.empty() ? "--port is 0 to 65535 (0: any free port)" : error);
  // The same check as --port: a parse failure keeps GetInt's message, an out-of-range value gets
  // the range message.
  if (args.Has("--session-idle") && (!args.GetInt("--session-idle", &idle, &error) || idle < 1 || idle > 86400 * 7))
    return Fail(error.empty() ? "--session-idle is 1 to 604800 seconds" : error);
  CsvBarProvider bars;
  const std::string path = args.Has("--bars") ? args.Get("--bars") : SampleBars();
  if (!bars.Load(path, &error)) return Fail(error);
  // A file without bars is refused, since every page and route needs at least one bar.
  if (bars.Bars().empty()) return Fail(path + ": no bars");
  std::unique_ptr<WorkspaceFile> workspace;
  if (args.Has("--workspace")) {
    workspace = std::make_unique<WorkspaceFile>(args.Get("--workspace"));
    std::string text;
    // The workspace file is read at start-up, so an unreadable one stops the command before the
    // server listens.
    if (!workspace->Load(&text, &error)) return Fail(error);
  }
  std::string token;
  // With --no-token the token stays empty and the printed address has no ?token=.
  if (!args.Has("--no-token") && !SystemRandomHex(kTokenBytes, &token))
    return Fail("the system's random source gave no token");
  SessionRegistry registry(bars, kMaxSessions, SessionLimits{}, std::chrono::seconds(idle));
  // Serialised once and shared by every /api/bars reply.
  const std::string barsJson = BarsJson(bars).dump();
  HttpFront svr;
  svr.set_default_headers(kDefaultHeaders);
  Routes(svr, registry, barsJson);
  WorkspaceRoutes(svr, workspace.get());
  // The backtest trades the same bars; prices it cannot trade at are reported when one is asked for.
  abacor_backtest::BarSet tradable;
  std::string untradable;
  tradable.Load(path, &untradable);
  BacktestRoute(svr, registry, tradable);
  const std::string host = args.Get("--host", "127.0.0.1");
  // Listen returns the bound port, which differs from port when port is 0; a negative result means
  // binding failed.
  const int bound = svr.Listen(host, static_cast<int>(port));
  if (bound < 0) return Fail("cannot listen on " + host + ":" + std::to_string(port));
  // The guard needs the bound port, so it is made after Listen and installed before Serve; it
  // lives on this frame until Serve returns.
  const RequestGuard guard(GuardSettings{host, bound, token});
  Guard(svr, guard);
  // A host containing ':' is an IPv6 address and is bracketed in the printed address, so ::1 shows
  // as [::1].
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::cout << "abacor serve: http://" << shown << ":" << bound << "/" << (token.empty() ? "" : "?token=" + token)
            << "  (" << bars.Bars().size() << " bars from " << path << ")" << std::endl;
  // Serve's result becomes the exit code: 0 on success, 1 otherwise.
  return svr.Serve() ? 0 : 1;
}

}  // namespace abacor_host
