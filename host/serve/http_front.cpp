/*
 * Serves HTTP/1.1 on an epoll loop and hands each complete request to cpp-httplib's
 * process_request. The thread that calls Serve accepts, reads, frames and writes; it queues a
 * request for the worker pool only once the head and the whole Content-Length body are buffered. A
 * worker runs the request through a MemoryStream, sends what the socket takes, puts the connection
 * on finished_ and wakes the loop through the eventfd. A connection moves from reading to working
 * to writing, then back to reading or to closing, and a refusal drains before it closes.
 * connections_ is used only by the serving thread; mutex_ guards jobs_, finished_ and open_;
 * Listen must succeed before Serve does anything.
 */
#include "http_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace abacor_host {

// Owned by connections_ under its descriptor. While the state is kWorking the worker uses request,
// out and sent, and the serving thread leaves them alone.
struct HttpFront::Connection {
  // Draining: a refused request's answer is out and the rest of what the client sends is read
  // and dropped for a moment, so that closing does not reset the connection before the client
  // has read the answer.
  enum class State { kReading, kWorking, kWriting, kDraining };
  int fd = -1;
  State state = State::kReading;
  std::string in;       // received bytes not yet handed to a worker
  std::string request;  // the request a worker handles
  std::string out;      // the answer being written
  // Bytes of `out` already sent, first by the worker, then by WriteTo.
  size_t sent = 0;
  bool requestStarted = false;  // `in` holds the start of a request: the head deadline runs
  bool continued = false;       // "100 Continue" was sent for this request
  bool closeAfter = false;      // close once the answer is written
  bool hungUp = false;          // the peer went away while a worker had the request
  bool peerDone = false;        // the peer sent all it will send
  bool drain = false;           // drain before closing (a refusal)
  // Bytes discarded while draining; past kDrainBytes the connection is closed.
  size_t drained = 0;
  // Answers completed; Dispatch compares it with requestsPerConnection to decide closeAfter.
  size_t served = 0;
  // `deadline` is reset for each state (head, idle, write or drain time) and enforced by
  // ExpireDeadlines; `lastActive` ranks connections for eviction.
  Clock::time_point deadline, lastActive;
  std::string remoteIp, localIp;
  int remotePort = -1, localPort = -1;
};

namespace {

constexpr size_t kReadChunk = 16 * 1024;
// A refused client may send up to a megabyte more, or for two seconds, before the connection is
// closed.
constexpr size_t kDrainBytes = 1024 * 1024;
constexpr auto kDrainTime = std::chrono::seconds(2);
constexpr int kMaxEvents = 64;
constexpr const char kHeadEnd[] = "\r\n\r\n";

// A request and its answer in memory, as cpp-httplib's request processing reads and writes them.
class MemoryStream : public httplib::Stream {
 public:
  // Holds a reference to the request text, which must outlive the stream; the worker clears it
  // only after processing.
  MemoryStream(const std::string& in, std::string* out, int fd, const std::string& remoteIp, int remotePort,
               const std::string& localIp, int localPort)
      : in_(in),
        out_(out),
        fd_(fd),
        remoteIp_(remoteIp),
        localIp_(localIp),
        remotePort_(remotePort),
        localPort_(localPort) {}
  // Readable only while request bytes remain, so processing meets the end of input instead of
  // waiting on the socket.
  bool is_readable() const override { return pos_ < in_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, in_.size() - pos_);
    std::memcpy(ptr, in_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  // Collects the whole answer in memory; the worker sends it after process_request returns.
  ssize_t write(const char* ptr, size_t size) override {
    out_->append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = remoteIp_;
    port = remotePort_;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = localIp_;
    port = localPort_;
  }
  // The real descriptor, although reads and writes never touch it.
  socket_t socket() const override { return fd_; }

 private:
  const std::string& in_;
  size_t pos_ = 0;
  std::string* out_;
  int fd_;
  std::string remoteIp_, localIp_;
  int remotePort_, localPort_;
};

// For a family other than IPv4 and IPv6, the address comes back empty and the port is left
// unchanged.
void Address(const sockaddr_storage& addr, std::string* ip, int* port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    *port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    *port = ntohs(a->sin6_port);
  }
  *ip = text;
}

// Names only the statuses that Refuse sends; any other status reads "Service Unavailable".
const char* Reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    default: return "Service Unavailable";
  }
}

// Escapes only quotes and backslashes, which is enough for the messages Refuse builds from fixed
// text and numbers.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// What framing needs from a request head: "Content-Length: DIGITS" (at most one value),
// whether a Transfer-Encoding is named, and "Expect: 100-continue".
struct HeadFacts {
  bool lengthValid = true;
  bool hasLength = false;
  size_t length = 0;
  bool transferEncoding = false;
  bool expectContinue = false;
};

// Skips the request line by starting after the first CRLF, splits each later line at its first
// colon and ignores lines without one. The head passed in ends with the last header's CRLF, so the
// loop stops there.
HeadFacts ReadHead(const std::string& head, size_t lengthLimit) {
  HeadFacts facts;
  size_t line = head.find("\r\n");
  while (line != std::string::npos && line + 2 < head.size()) {
    const size_t start = line + 2;
    const size_t end = head.find("\r\n", start);
    const std::string text = head.substr(start, (end == std::string::npos ? head.size() : end) - start);
    line = end;
    const size_t colon = text.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = Trim(text.substr(0, colon)), value = Trim(text.substr(colon + 1));
    if (EqualsIgnoringCase(name, "transfer-encoding")) facts.transferEncoding = true;
    if (EqualsIgnoringCase(name, "expect") && EqualsIgnoringCase(value, "100-continue")) facts.expectContinue = true;
    if (!EqualsIgnoringCase(name, "content-length")) continue;
    // Digits only, and a second Content-Length must repeat the first.
    if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string::npos) {
      facts.lengthValid = false;
      continue;
    }
    const size_t length = static_cast<size_t>(std::stoull(value));
    if (facts.hasLength && length != facts.length) facts.lengthValid = false;
    facts.hasLength = true;
    // A value above the limit is kept as limit + 1: Frame still refuses it, and the body size
    // stays bounded.
    facts.length = std::min(length, lengthLimit + 1);
  }
  return facts;
}

// Closes and returns -1, so that `fd = Fail(fd)` both releases the socket and marks the failure.
int Fail(int fd) {
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace

// Every connection holds a descriptor, so the cap drops to the process's open-file limit minus 32,
// or 16 when that limit is 64 or less: a limit of 1024 allows at most 992 connections. The body
// and keep-alive limits are also given to cpp-httplib's own settings.
HttpFront::HttpFront(FrontLimits limits) : limits_(limits) {
  // Every connection is a descriptor: stay below the process's limit, with room for the rest.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    limits_.connections = std::min<size_t>(limits_.connections, files.rlim_cur > 64 ? files.rlim_cur - 32 : 16);
  set_payload_max_length(limits_.bodyBytes);
  set_keep_alive_max_count(limits_.requestsPerConnection);
  set_keep_alive_timeout(static_cast<time_t>(limits_.idleTime.count()));
}

// Workers are joined at the end of Serve; this closes any remaining connection sockets, then the
// listening socket, the epoll descriptor and the eventfd.
HttpFront::~HttpFront() {
  Stop();
  for (auto& kv : connections_) close(kv.first);
  for (int fd : {listen_, epoll_, wake_})
    if (fd >= 0) close(fd);
}

// Tries each resolved address until one binds and listens, then registers the listening socket and
// the wake eventfd with epoll. It returns the port actually bound, which is how a request for port
// 0 learns its port, or -1 on failure.
int HttpFront::Listen(const std::string& host, int port) {
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) fd = Fail(fd);
  }
  freeaddrinfo(found);
  if (fd < 0) return -1;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string ip;
  int bound = -1;
  Address(addr, &ip, &bound);
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_ < 0 || wake_ < 0) return Fail(fd);
  listen_ = fd;
  for (int watched : {listen_, wake_}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = watched;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, watched, &ev);
  }
  return bound;
}

bool HttpFront::Serve() {
  if (listen_ < 0) return false;
  // At least one worker runs, even if limits_.workers is 0.
  for (size_t i = 0; i < std::max<size_t>(1, limits_.workers); ++i) workers_.emplace_back([this] { WorkerLoop(); });
  epoll_event events[kMaxEvents];
  while (!stopping_) {
    int timeout = 1000;
    const auto now = Clock::now();
    // Sleeps until the nearest deadline of a connection no worker holds, but for at most one
    // second. The extra millisecond covers the truncation to whole milliseconds: a deadline 250.4
    // ms away gives 251.
    for (const auto& kv : connections_)
      if (kv.second->state != Connection::State::kWorking) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kv.second->deadline - now).count();
        timeout = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(timeout, left + 1)));
      }
    const int n = epoll_wait(epoll_, events, kMaxEvents, timeout);
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == listen_) {
        Accept();
        continue;
      }
      if (fd == wake_) {
        uint64_t count = 0;
        // Reading resets the eventfd's counter so it stops reporting readable; the count itself is
        // unused.
        if (read(wake_, &count, sizeof count) < 0) count = 0;
        continue;
      }
      auto it = connections_.find(fd);
      if (it == connections_.end()) continue;
      Connection& c = *it->second;
      // A connection a worker holds is registered with no events, so only hang-ups and errors
      // arrive for it. It is marked, and taken out of epoll so the loop does not wake for it
      // again.
      if (c.state == Connection::State::kWorking) {
        c.hungUp = true;  // closed when the worker is done
        epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        continue;
      }
      if (c.state == Connection::State::kWriting)
        WriteTo(c);
      else if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP))
        ReadFrom(c);
    }
    // Finished work is collected and deadlines are checked on every round, even one woken only by
    // the timeout.
    CollectFinished();
    ExpireDeadlines();
  }
  {
    // Queued requests not yet started are dropped; requests already in processing finish before
    // their workers join.
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.clear();
  }
  jobsReady_.notify_all();
  for (auto& t : workers_) t.join();
  workers_.clear();
  return true;
}

// Also wakes epoll_wait through the eventfd, so Serve sees the flag without waiting up to a
// second.
void HttpFront::Stop() {
  stopping_ = true;
  jobsReady_.notify_all();
  const uint64_t one = 1;
  if (wake_ >= 0 && write(wake_, &one, sizeof one) < 0) return;
}

// open_ mirrors connections_.size() under the lock so other threads can read the count.
size_t HttpFront::OpenConnections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

void HttpFront::Accept() {
  // Accepts until accept4 fails, since one readiness event can stand for several pending
  // connections.
  for (;;) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int fd = accept4(listen_, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // Out of descriptors: make room, or leave the connection waiting for the next round.
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && EvictOne()) continue;
    if (fd < 0) return;
    // At the cap, an existing connection gives way; if none can, the new one is closed at once.
    if (connections_.size() >= limits_.connections && !EvictOne()) {
      close(fd);
      continue;
    }
    const int yes = 1;
    // Answers are written whole, so small ones go out without Nagle's delay.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    Address(addr, &c->remoteIp, &c->remotePort);
    sockaddr_storage local{};
    socklen_t localLen = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen);
    Address(local, &c->localIp, &c->localPort);
    c->lastActive = Clock::now();
    c->deadline = c->lastActive + limits_.headTime;  // a new connection must ask within the head time
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    connections_[fd] = std::move(c);
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = connections_.size();
  }
}

// When every slot is taken, the connection idle longest gives way, else the one whose
// request has taken longest; those a worker has are kept.
bool HttpFront::EvictOne() {
  Connection* victim = nullptr;
  for (const auto& kv : connections_) {
    Connection* c = kv.second.get();
    if (c->state == Connection::State::kWorking) continue;
    const bool idle = c->state == Connection::State::kReading && !c->requestStarted;
    const bool victimIdle = victim && victim->state == Connection::State::kReading && !victim->requestStarted;
    // Idle connections (reading, no request begun) always win over busy ones; within the same
    // kind, the one least recently active is chosen.
    if (!victim || (idle && !victimIdle) || (idle == victimIdle && c->lastActive < victim->lastActive)) victim = c;
  }
  if (!victim) return false;
  Close(victim->fd);
  return true;
}

void HttpFront::ReadFrom(Connection& c) {
  // Buffers at most a full head and body plus another head for pipelined requests; anything more
  // stays in the socket until the buffer shrinks.
  const size_t cap = 2 * limits_.headBytes + limits_.bodyBytes;
  char chunk[kReadChunk];
  // While draining, input is read and thrown away until end of input, an error, or more than
  // kDrainBytes; EAGAIN waits for the next event.
  if (c.state == Connection::State::kDraining) {
    for (;;) {
      const ssize_t n = recv(c.fd, chunk, sizeof chunk, 0);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      c.drained += n > 0 ? static_cast<size_t>(n) : 0;
      if (n <= 0 || c.drained > kDrainBytes) {
        Close(c.fd);
        return;
      }
    }
  }
  while (c.in.size() < cap) {
    const ssize_t n = recv(c.fd, chunk, std::min(sizeof chunk, cap - c.in.size()), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    if (n < 0) {
      Close(c.fd);
      return;
    }
    // End of input still frames what is buffered, since the last request may be complete.
    if (n == 0) {
      c.peerDone = true;
      break;
    }
    // The head deadline starts with a request's first byte, not at the connection's last answer.
    if (!c.requestStarted) {
      c.requestStarted = true;
      c.deadline = Clock::now() + limits_.headTime;
    }
    c.in.append(chunk, static_cast<size_t>(n));
  }
  c.lastActive = Clock::now();
  size_t length = 0;
  const Framing framing = Frame(c, &length);
  // A refused request already has its answer underway; an incomplete request from a peer that has
  // finished sending can never complete.
  if (framing == Framing::kComplete)
    Dispatch(c, length);
  else if (framing == Framing::kIncomplete && c.peerDone)
    Close(c.fd);
}

// The head, including its 4-byte blank line, must fit within headBytes. With headBytes 8192, a
// terminator found at 8190 ends at 8194, so the head counts as unfinished, and a buffer that large
// is refused with 431.
HttpFront::Framing HttpFront::Frame(Connection& c, size_t* length) {
  const size_t headEnd = c.in.find(kHeadEnd);
  if (headEnd == std::string::npos || headEnd + 4 > limits_.headBytes) {
    if (c.in.size() <= limits_.headBytes) return Framing::kIncomplete;
    Refuse(c, 431, "the request line and headers are larger than " + std::to_string(limits_.headBytes / 1024) + " KiB");
    return Framing::kRefused;
  }
  const HeadFacts facts = ReadHead(c.in.substr(0, headEnd + 2), limits_.bodyBytes);
  if (facts.transferEncoding) {
    Refuse(c, 411, "send the body with a Content-Length, not a Transfer-Encoding");
    return Framing::kRefused;
  }
  if (!facts.lengthValid) {
    Refuse(c, 400, "the Content-Length is not one decimal number");
    return Framing::kRefused;
  }
  if (facts.length > limits_.bodyBytes) {
    Refuse(c, 413, "the request body is larger than " + std::to_string(limits_.bodyBytes / 1024) + " KiB");
    return Framing::kRefused;
  }
  *length = headEnd + 4 + facts.length;
  if (c.in.size() >= *length) return Framing::kComplete;
  // Sent at most once per request, and only while the body is still missing.
  if (facts.expectContinue && !c.continued) {
    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    c.continued = send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL) == sizeof kContinue - 1;
  }
  return Framing::kIncomplete;
}

// Moves one request out of `in`, leaving pipelined bytes for after the answer. closeAfter is set
// when the peer has finished sending or this is the last allowed request: with a limit of 100, the
// 100th request closes. Registering no events stops reads while the worker has the connection.
void HttpFront::Dispatch(Connection& c, size_t length) {
  c.request = c.in.substr(0, length);
  c.in.erase(0, length);
  c.state = Connection::State::kWorking;
  c.out.clear();
  c.sent = 0;
  c.closeAfter = c.peerDone || c.served + 1 >= limits_.requestsPerConnection;
  epoll_event ev{};
  ev.events = 0;  // nothing to read until the answer is out
  ev.data.fd = c.fd;
  epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(&c);
  }
  jobsReady_.notify_one();
}

// Returns as soon as stopping_ is set, even with jobs queued. The request's memory is released
// once processed, and whatever the socket will not take now is left for the serving thread.
void HttpFront::WorkerLoop() {
  for (;;) {
    Connection* c = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      jobsReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      c = jobs_.front();
      jobs_.pop_front();
    }
    MemoryStream stream(c->request, &c->out, c->fd, c->remoteIp, c->remotePort, c->localIp, c->localPort);
    bool closed = false;
    const bool ok = process_request(stream, c->closeAfter, closed, [](httplib::Request&) {});
    // The connection closes if cpp-httplib asked for it or the request failed.
    c->closeAfter = c->closeAfter || closed || !ok;
    c->request.clear();
    c->request.shrink_to_fit();
    // Most answers leave at once; the rest is written by the serving thread.
    while (c->sent < c->out.size()) {
      const ssize_t n = send(c->fd, c->out.data() + c->sent, c->out.size() - c->sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      c->sent += static_cast<size_t>(n);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.push_back(c);
    }
    const uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0) continue;
  }
}

// Takes back connections from the workers on the serving thread. Each one gets its write deadline;
// one whose peer hung up is closed; unsent bytes wait for EPOLLOUT; a fully sent answer goes
// straight to Finish.
void HttpFront::CollectFinished() {
  std::vector<Connection*> done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done.swap(finished_);
  }
  for (Connection* c : done) {
    ++c->served;
    c->state = Connection::State::kWriting;
    c->deadline = Clock::now() + limits_.writeTime;
    if (c->hungUp) {
      Close(c->fd);
      continue;
    }
    if (c->sent < c->out.size())
      Watch(*c, true);
    else
      Finish(*c);
  }
}

// Sends until the socket would block, and continues on the next EPOLLOUT. An error or a zero-byte
// send closes the connection.
void HttpFront::WriteTo(Connection& c) {
  while (c.sent < c.out.size()) {
    const ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
      Close(c.fd);
      return;
    }
    c.sent += static_cast<size_t>(n);
  }
  Finish(c);
}

// The answer is out: close, or wait for the next request (which may be buffered already).
void HttpFront::Finish(Connection& c) {
  if (c.closeAfter && c.drain) {
    // Half-closing lets the client read the whole answer and see its end; reading continues until
    // the drain limits run out.
    shutdown(c.fd, SHUT_WR);
    c.state = Connection::State::kDraining;
    c.deadline = Clock::now() + kDrainTime;
    Watch(c, false);
    return;
  }
  if (c.closeAfter) {
    Close(c.fd);
    return;
  }
  c.out.clear();
  c.out.shrink_to_fit();
  c.sent = 0;
  c.continued = false;
  c.state = Connection::State::kReading;
  c.lastActive = Clock::now();
  // Pipelined bytes already buffered produce no new EPOLLIN, so they are framed here and start the
  // head deadline instead of the idle one.
  c.requestStarted = !c.in.empty();
  c.deadline = c.lastActive + (c.requestStarted ? limits_.headTime : limits_.idleTime);
  Watch(c, false);
  size_t length = 0;
  if (c.requestStarted && Frame(c, &length) == Framing::kComplete) Dispatch(c, length);
}

// Builds a JSON error answer with "Connection: close", discards buffered input and starts writing
// at once; once written, the connection drains and then closes. Called from Frame and from
// ExpireDeadlines.
void HttpFront::Refuse(Connection& c, int status, const std::string& message) {
  const std::string body = "{\"error\": " + JsonString(message) + "}";
  c.out = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
          "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  c.sent = 0;
  c.in.clear();
  c.in.shrink_to_fit();
  c.closeAfter = true;
  c.drain = true;
  c.state = Connection::State::kWriting;
  c.deadline = Clock::now() + limits_.writeTime;
  Watch(c, true);
  WriteTo(c);
}

void HttpFront::Watch(Connection& c, bool forWriting) {
  epoll_event ev{};
  // Only one direction is watched at a time: output while an answer is pending, input otherwise.
  ev.events = forWriting ? EPOLLOUT : (EPOLLIN | EPOLLRDHUP);
  ev.data.fd = c.fd;
  epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
}

// Removes the socket from epoll before closing it, and erasing frees the Connection, so a caller
// must not use it afterwards.
void HttpFront::Close(int fd) {
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  close(fd);
  connections_.erase(fd);
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = connections_.size();
}

// A request not read whole in time is answered 408; an idle or stuck connection is closed.
void HttpFront::ExpireDeadlines() {
  const auto now = Clock::now();
  // Late descriptors are collected first, because Refuse and Close can erase entries from
  // connections_ and would invalidate the loop over it.
  std::vector<int> late;
  for (const auto& kv : connections_)
    if (kv.second->state != Connection::State::kWorking && kv.second->deadline <= now) late.push_back(kv.first);
  for (int fd : late) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) continue;
    Connection& c = *it->second;
    // Only a request that has begun is answered with 408; an idle, writing or draining connection
    // is simply closed.
    if (c.state == Connection::State::kReading && c.requestStarted)
      Refuse(c, 408, "the request was not complete within " + std::to_string(limits_.headTime.count()) + " s");
    else
      Close(fd);
  }
}

}  // namespace abacor_host
