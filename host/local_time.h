#pragma once
// Wall-clock dates and times of the process's time zone, converted to instants
// without a system call per conversion. mktime looks the zone up again on
// every call (with TZ unset, glibc checks /etc/localtime each time); a
// LocalClock reads the zone once and learns its offsets from UTC as the dates
// go by, so a file or a column of dates costs about one zone look-up per day.
#include <cstdint>
#include <limits>
#include <vector>

namespace abacor_host {

constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day);
// The date of a day count since 1970-01-01.
void CivilFromDays(int64_t days, int64_t* year, int32_t* month, int32_t* day);
// A date that exists: month 1 to 12, day 1 to the month's last.
bool ValidDate(int64_t year, int32_t month, int32_t day);
// Floor division (rounds toward minus infinity) for positive b.
int64_t FloorDiv(int64_t a, int64_t b);

// Converts wall-clock times ("wall seconds": the date and time as written,
// counted in seconds since 1970-01-01 00:00 as if it were UTC) to instants of
// the process's time zone. Use one per file or per run, from one thread: it
// takes the zone as it is at its first conversion.
class LocalClock {
 public:
  // The instant of a wall-clock time, in seconds since 1970-01-01 00:00 UTC:
  // what mktime gives (tm_isdst = -1) when it has read the times before it,
  // as a file of dates in order is read. A time the clock shows twice (it
  // goes back) is its first instant; a time it skips (it goes forward) is
  // read with the offset before the change, so 02:30 in a skipped hour is
  // 03:30. False outside the years 1900 to 9999 and on a day the zone skips.
  bool ToEpoch(int64_t wallSeconds, int64_t* epochSeconds);
  // The same for a single conversion, without a clock: mktime itself.
  static bool Once(int64_t wallSeconds, int64_t* epochSeconds);

 private:
  // From `start` on (to the next piece) the zone is `offset` seconds ahead of UTC.
  struct Piece {
    int64_t start;
    int64_t offset;
  };

  bool Cover(int64_t lo, int64_t hi);
  bool Probe(int64_t instant, int64_t* offset) const;
  void AddPiece(int64_t start, int64_t offset);

  // The offsets of the instants [coveredLo_, coveredHi_], one piece per
  // stretch of one offset; empty until the first conversion.
  bool zoneRead_ = false;
  std::vector<Piece> pieces_;
  int64_t coveredLo_ = 0;
  int64_t coveredHi_ = -1;
  // The last day converted whose times all have one offset, and that offset.
  int64_t steadyDay_ = std::numeric_limits<int64_t>::min();
  int64_t steadyOffset_ = 0;
};

}  // namespace abacor_host
