// End-to-end latency of `abacor serve` on loopback, as the chart page sees it:
// a render of three panes (candles with two averages, volume, MACD) over a
// 150-bar view, answered over one kept-alive connection; a view that moves by
// a bar each time, as a drag does. Also the small GET the page starts with.
//
//   build/bench/serve_latency [--cli build/host/abacor] [benchmark flags]
//
// The server runs as a child process started with `serve --port 0`; when its
// start-up line carries a token, the requests send it.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

std::string g_cli = ABACOR_CLI;

struct ServerProcess {
  pid_t pid = -1;
  std::string host;
  int port = 0;
  std::string token;

  bool Start() {
    int out[2];
    if (pipe(out) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(g_cli.c_str(), g_cli.c_str(), "serve", "--port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    // "abacor serve: http://127.0.0.1:PORT/?token=T  (...)"
    const size_t at = line.find("http://");
    if (at == std::string::npos) return false;
    const size_t colon = line.find(':', at + 7), slash = line.find('/', at + 7);
    host = line.substr(at + 7, colon - at - 7);
    port = std::stoi(line.substr(colon + 1, slash - colon - 1));
    const size_t t = line.find("token=", slash);
    if (t != std::string::npos) token = line.substr(t + 6, line.find_first_of(" \t", t) - t - 6);
    return true;
  }
  ~ServerProcess() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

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
    const size_t at = body.find("\"session\":\"");
    session = body.substr(at + 11, body.find('"', at + 11) - at - 11);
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

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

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
    bytes = res->body.size();
    first = first == 5400 ? 5300 : first + 1;
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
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

}  // namespace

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
