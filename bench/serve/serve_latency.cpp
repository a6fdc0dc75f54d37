// End-to-end latency of `abacor serve` on loopback, as the chart page sees it:
// a render of three panes (candles with two averages, volume, MACD) over a
// 150-bar view, answered over one kept-alive connection; a view that moves by
// a bar each time, as a drag does. Also the small GET the page starts with.
// Two clients: cpp-httplib's, which writes a request in one piece, and a plain
// socket that writes the head and then the body, as a browser's fetch does
// (so that a server that waits for acknowledgements shows it).
//
//   build/bench/serve_latency [--cli build/host/abacor] [benchmark flags]
//
// The server runs as a child process started with `serve --port 0`; when its
// start-up line carries a token, the requests send it.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

// Path of the server binary; `main` replaces it with the value of `--cli` before any benchmark
// runs, and every `ServerProcess` starts this path.
std::string g_cli = ABACOR_CLI;

// Owns the `abacor serve` child process: `Start` launches it and learns where it listens from its
// first output line, and the destructor ends it.
struct ServerProcess {
  pid_t pid = -1;
  std::string host;
  int port = 0;
  std::string token;

  bool Start() {
    int out[2];
    if (pipe(out) != 0) return false;
    pid = fork();
    // In the child, stdout becomes the pipe's write end; `_exit(127)` is reached only when `execl`
    // fails.
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(g_cli.c_str(), g_cli.c_str(), "serve", "--port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Closing the parent's copy of the write end lets `read` see end of file if the child exits
    // without printing a newline, which ends the loop below.
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    // "abacor serve: http://127.0.0.1:PORT/?token=T  (...)"
    const size_t at = line.find("http://");
    // No URL in the line makes `Start` fail, but `pid` is already set, so the destructor still
    // stops the child.
    if (at == std::string::npos) return false;
    const size_t colon = line.find(':', at + 7), slash = line.find('/', at + 7);
    host = line.substr(at + 7, colon - at - 7);
    port = std::stoi(line.substr(colon + 1, slash - colon - 1));
    const size_t t = line.find("token=", slash);
    // The token runs to the first space or tab; with neither, `find_first_of` gives npos and
    // `substr` takes the rest of the line.
    if (t != std::string::npos) token = line.substr(t + 6, line.find_first_of(" \t", t) - t - 6);
    return true;
  }
  // SIGTERM and then `waitpid`, so the child is reaped before the fixture goes away; a `pid` of 0
  // or below means there is no child to stop.
  ~ServerProcess() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

// One server, one kept-alive httplib connection and one session holding three panes; `ok` turns
// true only when the session and all three panes were accepted.
struct Fixture {
  ServerProcess server;
  std::unique_ptr<httplib::Client> client;
  httplib::Headers headers;
  std::string session;
  bool ok = false;

  Fixture() {
    if (!server.Start()) return;
    client = std::make_unique<httplib::Client>(server.host, server.port);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    if (!server.token.empty()) headers.emplace("Authorization", "token " + server.token);
    auto res = client->Post("/api/sessions", headers, "{}", "application/json");
    if (!res || res->status != 200) return;
    const std::string body = res->body;
    // The session id is the text between `"session":"` (11 characters) and the next double quote
    // of the answer body.
    const size_t at = body.find("\"session\":\"");
    session = body.substr(at + 11, body.find('"', at + 11) - at - 11);
    // The three panes of the render: candles with two averages, where the second takes its period
    // from the parameter N set to 20; volume with its 10-bar average; and MACD's DIF and DEA.
    const char* panes[] = {R"({"formula": "DRAWKLINE(HIGH,OPEN,LOW,CLOSE);\nMA5:MA(CLOSE,5);\nMA20:MA(CLOSE,N);",)"
                           R"( "params": [{"name": "N", "value": 20}]})",
                           R"({"formula": "VOL,VOLSTICK;\nMAVOL:MA(VOL,10);"})",
                           R"({"formula": "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);\nDEA:EMA(DIF,9);"})"};
    for (int i = 0; i < 3; ++i) {
      auto r = client->Put(("/api/sessions/" + session + "/panes/" + std::to_string(i)).c_str(), headers, panes[i],
                           "application/json");
      if (!r || r->status != 200) return;
    }
    ok = true;
  }
};

// A function-local static, so the server starts on the first benchmark that asks for it; all four
// benchmarks share that server, session and panes.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// A 150-bar view, `first` through `first + 149` inclusive, so first 5300 gives last 5449; the plot
// rectangle stays the same on every call.
std::string RenderBody(int first) {
  const int last = first + 149;
  return "{\"view\": {\"first\": " + std::to_string(first) + ", \"last\": " + std::to_string(last) +
         ", \"plot\": {\"left\": 6, \"top\": 6, \"width\": 1000, \"height\": 420}}}";
}

void BM_RenderThreePanes150Bars(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("abacor serve did not start or refused the panes");
    return;
  }
  const std::string path = "/api/sessions/" + f.session + "/render";
  int first = 5300;
  size_t bytes = 0;
  for (auto _ : state) {
    auto res = f.client->Post(path.c_str(), f.headers, RenderBody(first), "application/json");
    if (!res || res->status != 200) {
      state.SkipWithError("render failed");
      return;
    }
    // Only the size of the last answer survives the loop and becomes the `answer_bytes` counter.
    bytes = res->body.size();
    // `first` runs 5300, 5301, ... 5400 and then back to 5300, moving the view one bar per request
    // across 101 distinct views.
    first = first == 5400 ? 5300 : first + 1;
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
// Real time is measured, since the work happens in the server process and not in this thread.
BENCHMARK(BM_RenderThreePanes150Bars)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmallGet(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("abacor serve did not start");
    return;
  }
  const std::string path = "/api/sessions/" + f.session;
  for (auto _ : state) {
    auto res = f.client->Get(path.c_str(), f.headers);
    if (!res || res->status != 200) {
      state.SkipWithError("GET failed");
      return;
    }
  }
}
BENCHMARK(BM_SmallGet)->Unit(benchmark::kMillisecond)->UseRealTime();

// A kept-alive HTTP/1.1 connection that writes a request's head and body separately.
class PageLikeClient {
 public:
  // `auth` is either empty or a complete header line ending in CRLF; it is pasted into the head as
  // it stands.
  PageLikeClient(const std::string& host, int port, std::string auth)
      : host_(host), port_(port), auth_(std::move(auth)) {}
  ~PageLikeClient() { Drop(); }
  // The status of one request, its answer's body in *body; -1 when the connection failed.
  int Send(const std::string& method, const std::string& path, const std::string& body, std::string* answer) {
    // Two attempts: when the kept-alive connection has been closed by the server, the write or the
    // read fails, the socket is dropped, and the request is sent once more on a new connection.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0 && !Connect()) return -1;
      std::string head = method + " " + path + " HTTP/1.1\r\nHost: " + host_ + ":" + std::to_string(port_) +
                         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\n" + auth_ + "\r\n";
      // Head and body go out in separate `send` calls, so the body travels as its own write; an
      // empty body skips the second call.
      if (!WriteAll(head) || (!body.empty() && !WriteAll(body))) {
        Drop();
        continue;
      }
      const int status = Read(answer);
      if (status > 0) return status;
      Drop();
    }
    return -1;
  }

 private:
  // `inet_pton` takes only a numeric IPv4 address, so the host must be one. TCP_NODELAY keeps the
  // body segment from waiting for the head's acknowledgement.
  bool Connect() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    inet_pton(AF_INET, host_.c_str(), &a.sin_addr);
    const int yes = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
    Drop();
    return false;
  }
  // Clearing the buffer keeps bytes left over from a closed connection from being read as the next
  // answer.
  void Drop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    buffer_.clear();
  }
  bool WriteAll(const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
      // MSG_NOSIGNAL turns a write to a closed peer into a failed call instead of SIGPIPE.
      const ssize_t n = send(fd_, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Reads one answer (Content-Length framed); closes when the server says so.
  int Read(std::string* body) {
    char chunk[65536];
    size_t headEnd = std::string::npos;
    size_t length = 0;
    for (;;) {
      if (headEnd == std::string::npos && (headEnd = buffer_.find("\r\n\r\n")) != std::string::npos) {
        const size_t at = buffer_.find("Content-Length: ");
        // Only the exact spelling "Content-Length: " inside the head is recognised; without it the
        // body length is taken as 0.
        length = at < headEnd ? std::stoul(buffer_.substr(at + 16)) : 0;
      }
      // The loop ends once the head, its blank line and `length` body bytes are all buffered.
      if (headEnd != std::string::npos && buffer_.size() >= headEnd + 4 + length) break;
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return -1;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
    // The status starts after "HTTP/1.1 " (9 characters), so "HTTP/1.1 200 OK" gives 200.
    const int status = std::atoi(buffer_.c_str() + 9);
    *body = buffer_.substr(headEnd + 4, length);
    const bool closing = buffer_.substr(0, headEnd).find("Connection: close") != std::string::npos;
    // Only this answer is removed; any bytes after it stay buffered for the next `Read`.
    buffer_.erase(0, headEnd + 4 + length);
    if (closing) Drop();
    return status;
  }

  std::string host_;
  int port_;
  std::string auth_;
  int fd_ = -1;
  std::string buffer_;
};

void BM_PageLikeRender(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("abacor serve did not start or refused the panes");
    return;
  }
  PageLikeClient client(f.server.host, f.server.port,
                        f.server.token.empty() ? "" : "Authorization: token " + f.server.token + "\r\n");
  const std::string path = "/api/sessions/" + f.session + "/render";
  int first = 5300;
  std::string answer;
  for (auto _ : state) {
    if (client.Send("POST", path, RenderBody(first), &answer) != 200) {
      state.SkipWithError("render failed");
      return;
    }
    first = first == 5400 ? 5300 : first + 1;
  }
}
BENCHMARK(BM_PageLikeRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageLikeSmallGet(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) {
    state.SkipWithError("abacor serve did not start");
    return;
  }
  PageLikeClient client(f.server.host, f.server.port,
                        f.server.token.empty() ? "" : "Authorization: token " + f.server.token + "\r\n");
  std::string answer;
  for (auto _ : state)
    if (client.Send("GET", "/api/sessions/" + f.session, "", &answer) != 200) {
      state.SkipWithError("GET failed");
      return;
    }
}
BENCHMARK(BM_PageLikeSmallGet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Removes the first "--cli PATH" pair by shifting the later arguments, including the terminating
// null, two places left, so Google Benchmark sees only its own flags; for "prog --cli p --x" argv
// becomes "prog --x".
int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--cli") == 0) {
      g_cli = argv[i + 1];
      for (int k = i; k + 2 <= argc; ++k) argv[k] = argv[k + 2];
      argc -= 2;
      break;
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
