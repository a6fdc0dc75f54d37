/*
 * Holds chart sessions in a map by random id, guarded by one mutex. Each lookup or creation first
 * drops sessions idle past the limit. The Entry's used counter, bumped from clock_, orders
 * sessions by recency so that a full registry evicts the least recently used one.
 */
#include "session_registry.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace abacor_host {

bool SystemRandomHex(size_t bytes, std::string* out) {
  std::string raw(bytes, '\0');
  size_t got = 0;
  while (got < bytes) {
    // Retries on EINTR and continues after short reads; each byte then becomes two hex digits,
    // high nibble first, so 16 bytes give 32 characters.
    const ssize_t n = getrandom(&raw[got], bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  static const char kDigits[] = "0123456789abcdef";
  out->clear();
  for (unsigned char c : raw) {
    out->push_back(kDigits[c >> 4]);
    out->push_back(kDigits[c & 15]);
  }
  return true;
}

SessionRegistry::SessionRegistry(CsvBarProvider& bars, size_t capacity, SessionLimits limits,
                                 std::chrono::seconds idleLimit)
    : bars_(bars), capacity_(std::max<size_t>(capacity, 1)), limits_(limits), idleLimit_(idleLimit) {}

void SessionRegistry::Expire(Clock::time_point now) {
  for (auto it = sessions_.begin(); it != sessions_.end();)
    it = now - it->second.usedAt > idleLimit_ ? sessions_.erase(it) : std::next(it);
}

std::string SessionRegistry::Create(std::shared_ptr<ChartSession>* session) {
  std::string id;
  do {
    if (!SystemRandomHex(16, &id)) return "";
  } while (Find(id));
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = Clock::now();
  Expire(now);
  if (sessions_.size() >= capacity_) {
    // The smallest counter is the least recent: with counters 3, 7 and 5, the entry at 3 goes.
    auto oldest = std::min_element(sessions_.begin(), sessions_.end(),
                                   [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    sessions_.erase(oldest);
  }
  *session = std::make_shared<ChartSession>(bars_, limits_);
  // The counter rises strictly, ordering uses that share one time_point.
  sessions_[id] = {*session, ++clock_, now};
  return id;
}

std::shared_ptr<ChartSession> SessionRegistry::Find(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = Clock::now();
  Expire(now);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  // A lookup refreshes both recency for eviction and the idle time for expiry.
  it->second.used = ++clock_;
  it->second.usedAt = now;
  return it->second.session;
}

bool SessionRegistry::Remove(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_.erase(id) != 0;
}

size_t SessionRegistry::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Expiring first keeps idle sessions out of the count.
  Expire(Clock::now());
  return sessions_.size();
}

}  // namespace abacor_host
