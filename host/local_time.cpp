#include "local_time.h"

#include <algorithm>
#include <ctime>

namespace abacor_host {
namespace {

// Every zone's offset from UTC is within a day, so the instants whose wall
// clock shows a given day lie within a day before and after it.
constexpr int64_t kReach = kSecondsPerDay;
// The offsets are sampled this far apart, ahead of the dates asked for. A
// change and its return within a step would go unseen: the shortest stretch
// of another offset in the zone files since 1900 lasted four days (Africa/
// Freetown, 1939); most last months.
constexpr int64_t kStep = 3 * kSecondsPerDay;
// A jump forward longer than this starts afresh instead of sampling the gap.
constexpr int64_t kLongestWalk = 10 * kSecondsPerDay;
// Pieces kept behind the one in use (sorted data never looks back further).
constexpr size_t kKeptPieces = 16;

constexpr int32_t kFirstYear = 1900;
constexpr int32_t kLastYear = 9999;

}  // namespace

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && a < 0); }

int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day) {
  year -= month <= 2;
  const int64_t era = FloorDiv(year, 400);
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, int32_t* month, int32_t* day) {
  days += 719468;
  const int64_t era = FloorDiv(days, 146097);
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (*month <= 2);
}

bool ValidDate(int64_t year, int32_t month, int32_t day) {
  static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap);
}

bool LocalClock::Probe(int64_t instant, int64_t* offset) const {
  const std::time_t t = static_cast<std::time_t>(instant);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return false;
  const int64_t wall = DaysFromCivil(tm.tm_year + int64_t{1900}, tm.tm_mon + 1, tm.tm_mday) * kSecondsPerDay +
                       tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  *offset = wall - instant;
  return true;
}

void LocalClock::AddPiece(int64_t start, int64_t offset) {
  if (pieces_.size() > 4 * kKeptPieces) pieces_.erase(pieces_.begin(), pieces_.end() - kKeptPieces);
  pieces_.push_back({start, offset});
  coveredLo_ = std::max(coveredLo_, pieces_.front().start);
}

// Learns the offsets of every instant in [lo, hi]: sampled a step apart, and
// where two samples differ, the change found to the second.
bool LocalClock::Cover(int64_t lo, int64_t hi) {
  if (pieces_.empty() || lo < coveredLo_ || lo > coveredHi_ + kLongestWalk) {
    int64_t offset = 0;
    if (!Probe(lo, &offset)) return false;
    pieces_.clear();
    coveredLo_ = coveredHi_ = lo;
    AddPiece(lo, offset);
  }
  while (coveredHi_ < hi) {
    const int64_t next = coveredHi_ + kStep;
    int64_t offset = 0;
    if (!Probe(next, &offset)) return false;
    if (offset == pieces_.back().offset) {
      coveredHi_ = next;
      continue;
    }
    int64_t same = coveredHi_, changed = next;  // same has the old offset, changed another
    while (changed - same > 1) {
      const int64_t mid = same + (changed - same) / 2;
      int64_t o = 0;
      if (!Probe(mid, &o)) return false;
      (o == pieces_.back().offset ? same : changed) = mid;
    }
    if (!Probe(changed, &offset)) return false;
    AddPiece(changed, offset);
    coveredHi_ = changed;
  }
  return true;
}

bool LocalClock::ToEpoch(int64_t wallSeconds, int64_t* epochSeconds) {
  if (!zoneRead_) {
    // The zone as it is now (TZ and the zone file), once per clock.
    tzset();
    zoneRead_ = true;
  }
  const int64_t day = FloorDiv(wallSeconds, kSecondsPerDay);
  if (day == steadyDay_) {
    *epochSeconds = wallSeconds - steadyOffset_;
    return true;
  }
  int64_t year = 0;
  int32_t month = 0, dayOfMonth = 0;
  CivilFromDays(day, &year, &month, &dayOfMonth);
  if (year < kFirstYear || year > kLastYear) return false;
  const int64_t lo = day * kSecondsPerDay - kReach;
  const int64_t hi = (day + 1) * kSecondsPerDay + kReach;
  if (!Cover(lo, hi)) return Once(wallSeconds, epochSeconds);
  // Every instant that shows this wall clock lies in [lo, hi]. A time shown
  // twice (the clock goes back) is its first instant.
  auto piece =
      std::upper_bound(pieces_.begin(), pieces_.end(), lo, [](int64_t t, const Piece& p) { return t < p.start; });
  if (piece != pieces_.begin()) --piece;
  const auto first = piece;
  if (piece + 1 == pieces_.end() || (piece + 1)->start > hi) {
    // One offset all day long: the day's other times need no search.
    steadyDay_ = day;
    steadyOffset_ = piece->offset;
    *epochSeconds = wallSeconds - piece->offset;
    return true;
  }
  for (; piece != pieces_.end() && piece->start <= hi; ++piece) {
    const int64_t end = piece + 1 == pieces_.end() ? coveredHi_ + 1 : (piece + 1)->start;
    const int64_t t = wallSeconds - piece->offset;
    if (t >= std::max(piece->start, coveredLo_) && t < end) {
      *epochSeconds = t;
      return true;
    }
  }
  // A time the clock skips (it goes forward) is read with the offset before
  // the change, as mktime reads it after earlier times: 02:30 in a skipped
  // hour is 03:30. A day the clock skips whole does not exist.
  for (piece = first; piece + 1 != pieces_.end() && (piece + 1)->start <= hi; ++piece) {
    const Piece& after = *(piece + 1);
    const int64_t t = wallSeconds - piece->offset;
    if (after.offset <= piece->offset || t < after.start || wallSeconds - after.offset >= after.start) continue;
    if (FloorDiv(t + after.offset, kSecondsPerDay) != day) return false;
    *epochSeconds = t;
    return true;
  }
  return Once(wallSeconds, epochSeconds);
}

bool LocalClock::Once(int64_t wallSeconds, int64_t* epochSeconds) {
  const int64_t day = FloorDiv(wallSeconds, kSecondsPerDay);
  const int64_t tod = wallSeconds - day * kSecondsPerDay;
  int64_t year = 0;
  int32_t month = 0, dayOfMonth = 0;
  CivilFromDays(day, &year, &month, &dayOfMonth);
  if (year < kFirstYear || year > kLastYear) return false;
  std::tm tm{};
  tm.tm_year = static_cast<int>(year - 1900);
  tm.tm_mon = month - 1;
  tm.tm_mday = dayOfMonth;
  tm.tm_hour = static_cast<int>(tod / 3600);
  tm.tm_min = static_cast<int>(tod / 60 % 60);
  tm.tm_sec = static_cast<int>(tod % 60);
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) && !(year == 1969 && month == 12 && dayOfMonth == 31)) return false;
  if (tm.tm_mday != dayOfMonth || tm.tm_mon != month - 1) return false;
  *epochSeconds = static_cast<int64_t>(t);
  return true;
}

}  // namespace abacor_host
