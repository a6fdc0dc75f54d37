#pragma once
// The chart server's sessions by id. Ids are 32 hex digits from the system's
// random source; a session no request has used for the idle limit expires, and
// when the registry is full a new session replaces the one used least recently.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "chart_session.h"

namespace abacor_host {

// `bytes` bytes from the system's random source as hex digits; false when it cannot be read.
bool SystemRandomHex(size_t bytes, std::string* out);

class SessionRegistry {
 public:
  using Clock = std::chrono::steady_clock;
  SessionRegistry(CsvBarProvider& bars, size_t capacity, SessionLimits limits = {},
                  std::chrono::seconds idleLimit = std::chrono::minutes(15));

  // A new session and its id; "" when no id could be drawn.
  std::string Create(std::shared_ptr<ChartSession>* session);
  // The session of an id (and marks it used), or null.
  std::shared_ptr<ChartSession> Find(const std::string& id);
  bool Remove(const std::string& id);
  size_t Size();
  std::chrono::seconds IdleLimit() const { return idleLimit_; }

 private:
  struct Entry {
    std::shared_ptr<ChartSession> session;
    uint64_t used = 0;
    Clock::time_point usedAt;
  };
  // Drops the sessions idle longer than the limit (the mutex held).
  void Expire(Clock::time_point now);

  CsvBarProvider& bars_;
  size_t capacity_;
  SessionLimits limits_;
  std::chrono::seconds idleLimit_;
  std::mutex mutex_;
  std::map<std::string, Entry> sessions_;
  uint64_t clock_ = 0;
};

}  // namespace abacor_host
