#pragma once
// The chart server's connections. One thread waits on every socket and reads
// requests without blocking, each into a bounded buffer under a deadline; only
// a request read whole goes to one of a few workers, which run cpp-httplib's
// parsing and routing over the bytes in memory and hand the answer back to be
// written without blocking. So idle, slow or oversized clients hold a socket
// and a bounded buffer, never a worker, and cannot starve normal requests.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace abacor_host {

struct FrontLimits {
  size_t headBytes = 16 * 1024;         // request line and headers
  size_t bodyBytes = 256 * 1024;        // one request body (Content-Length only)
  std::chrono::seconds headTime{10};    // from a request's first byte to its last
  std::chrono::seconds idleTime{15};    // a kept-alive connection between requests
  std::chrono::seconds writeTime{20};   // writing one answer
  size_t requestsPerConnection = 1000;  // then the connection closes
  size_t connections = 1000;            // open at once; the longest idle gives way
  size_t workers = 4;                   // threads that run handlers
};

class HttpFront : public httplib::Server {
 public:
  explicit HttpFront(FrontLimits limits = {});
  ~HttpFront() override;
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Listens on host:port (0: any free port); the port, or -1.
  int Listen(const std::string& host, int port);
  // Serves until Stop(); false when nothing is listening.
  bool Serve();
  void Stop();
  // Connections open now (for tests and diagnostics).
  size_t OpenConnections() const;
  const FrontLimits& Limits() const { return limits_; }

 private:
  struct Connection;
  using Clock = std::chrono::steady_clock;
  enum class Framing { kIncomplete, kComplete, kRefused };

  void Accept();
  void ReadFrom(Connection& c);
  // Whether the buffer holds a whole request; a refusal is answered and the connection closes.
  Framing Frame(Connection& c, size_t* length);
  void Dispatch(Connection& c, size_t length);
  void WriteTo(Connection& c);
  void Finish(Connection& c);
  void Refuse(Connection& c, int status, const std::string& message);
  void Close(int fd);
  void Watch(Connection& c, bool forWriting);
  void ExpireDeadlines();
  void CollectFinished();
  void WorkerLoop();
  bool EvictOne();

  FrontLimits limits_;
  int listen_ = -1, epoll_ = -1, wake_ = -1;
  std::atomic<bool> stopping_{false};
  std::map<int, std::unique_ptr<Connection>> connections_;  // by socket, owned by the serving thread
  mutable std::mutex mutex_;                                // guards jobs_, finished_ and open_
  std::condition_variable jobsReady_;
  std::deque<Connection*> jobs_;
  std::vector<Connection*> finished_;
  size_t open_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace abacor_host
