#include "column_provider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "csv_provider.h"

namespace abacor_py {
namespace {

constexpr int64_t kNanosPerSecond = 1000000000;
constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

bool StampToEpoch(int64_t stampNs, bool local, abacor_host::LocalClock* clock, int64_t* epochSeconds) {
  const int64_t seconds = abacor_host::FloorDiv(stampNs, kNanosPerSecond);
  if (local) return clock->ToEpoch(seconds, epochSeconds);
  int64_t year = 0;
  int32_t month = 0, day = 0;
  abacor_host::CivilFromDays(abacor_host::FloorDiv(seconds, abacor_host::kSecondsPerDay), &year, &month, &day);
  if (year < 1900 || year > 9999) return false;
  *epochSeconds = seconds;
  return true;
}

void ColumnProvider::Reset(const BarColumns& columns, int32_t capacity) {
  columns_ = columns;
  capacity_ = std::max(capacity, columns.count);
  clock_ = abacor_host::LocalClock();
  times_.clear();
  converted_ = 0;
  previousClose_.clear();
  previousBuilt_ = 0;
  askedForDates_ = false;
  periodKnown_ = false;
}

void ColumnProvider::Repoint(const BarColumns& columns) {
  columns_ = columns;
  converted_ = std::min(converted_, columns.count);
  previousBuilt_ = std::min(previousBuilt_, columns.count);
  if (columns.count < 3) periodKnown_ = false;
}

void ColumnProvider::ForgetNewestTime() { converted_ = std::min(converted_, std::max(columns_.count - 1, 0)); }

const double* ColumnProvider::Cells(int32_t fieldId) const {
  for (int32_t c = 0; c < kColumnCount; ++c)
    if (kColumnFields[c].fieldId == fieldId) return columns_.cells[c];
  return nullptr;
}

bool ColumnProvider::EnsureTimes(int32_t upTo) {
  if (!columns_.stamps) {
    askedForDates_ = true;
    return false;
  }
  if (upTo < 0 || upTo >= columns_.count) return false;
  if (times_.size() < static_cast<size_t>(columns_.count)) times_.resize(static_cast<size_t>(columns_.count));
  for (; converted_ <= upTo; ++converted_) {
    int64_t t = 0;
    times_[converted_] = StampToEpoch(columns_.stamps[converted_], columns_.local, &clock_, &t) ? t : kNoTime;
  }
  return true;
}

// The period follows the median gap between bars, as the CSV reader derives it
// (daily unless bars are less than 20 hours apart, then minutes). The gaps are
// taken from the stamps themselves; it is fixed once three bars are known.
// Bars without dates are daily.
void ColumnProvider::DerivePeriod() {
  constexpr int64_t kDailyGap = 20 * 3600;
  periodKnown_ = true;
  periodType_ = 3;
  periodMult_ = 1;
  if (columns_.count < 2 || !columns_.stamps) return;
  const size_t count = static_cast<size_t>(columns_.count - 1);
  auto gapAt = [this](int32_t i) {
    return abacor_host::FloorDiv(columns_.stamps[i], kNanosPerSecond) -
           abacor_host::FloorDiv(columns_.stamps[i - 1], kNanosPerSecond);
  };
  // The median is daily when at most half the gaps are shorter, and it is
  // the gap that more than half the gaps share (bars at a regular step):
  // both are found without sorting.
  size_t shorter = 0, votes = 0;
  int64_t common = 0;
  for (int32_t i = 1; i < columns_.count; ++i) {
    const int64_t g = gapAt(i);
    shorter += g < kDailyGap;
    if (votes == 0) common = g;
    if (g == common)
      ++votes;
    else
      --votes;
  }
  if (shorter <= count / 2) return;
  size_t sharing = 0;
  for (int32_t i = 1; i < columns_.count; ++i) sharing += gapAt(i) == common;
  int64_t gap = common;
  if (sharing <= count / 2) {
    std::vector<int64_t> gaps(count);
    for (int32_t i = 1; i < columns_.count; ++i) gaps[i - 1] = gapAt(i);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    gap = gaps[gaps.size() / 2];
  }
  periodType_ = 1;
  periodMult_ = static_cast<int32_t>(std::max<int64_t>(gap / 60, 1));
}

bool ColumnProvider::GetBarCount(int32_t* count) {
  if (!count) return false;
  *count = capacity_;
  return true;
}

bool ColumnProvider::GetTotalBarCount(int32_t* count) {
  if (!count) return false;
  *count = columns_.count;
  return true;
}

bool ColumnProvider::GetFieldValue(int32_t fieldId, int32_t bar, double* value) {
  if (!value || bar < 0 || bar >= columns_.count) return false;
  if (fieldId == kPreviousCloseField) {
    if (bar == 0) return false;
    fieldId = kColumnFields[kClose].fieldId;
    --bar;
  }
  const double* cells = Cells(fieldId);
  if (!cells || !std::isfinite(cells[bar])) return false;
  *value = cells[bar];
  return true;
}

// The columns as they are; the previous close is built once, and as bars are
// appended only for the new ones.
const double* ColumnProvider::GetFieldColumn(int32_t fieldId, int32_t count) {
  if (count < 0 || count > columns_.readable) return nullptr;
  if (fieldId != kPreviousCloseField) return Cells(fieldId);
  const double* close = columns_.cells[kClose];
  if (!close) return nullptr;
  if (previousClose_.size() != static_cast<size_t>(columns_.readable))
    previousClose_.assign(static_cast<size_t>(columns_.readable), kNaN);
  for (; previousBuilt_ < columns_.count; ++previousBuilt_)
    previousClose_[previousBuilt_] = previousBuilt_ == 0 ? kNaN : close[previousBuilt_ - 1];
  return previousClose_.data();
}

bool ColumnProvider::GetScalarValue(int32_t, double*) { return false; }

bool ColumnProvider::GetAnchorBar(int32_t bar, int32_t, int32_t* anchor) {
  if (anchor) *anchor = bar;
  return true;
}

bool ColumnProvider::GetPeriod(int32_t* type, int32_t* multiplier) {
  if (!periodKnown_) DerivePeriod();
  if (type) *type = periodType_;
  if (multiplier) *multiplier = periodMult_;
  return true;
}

bool ColumnProvider::GetBarTime(int32_t bar, int64_t* time) {
  if (!time || !EnsureTimes(bar) || times_[bar] == kNoTime) return false;
  *time = times_[bar];
  return true;
}

bool ColumnProvider::GetBarIndexByTime(int64_t time, int32_t* bar) {
  if (!bar || !EnsureTimes(columns_.count - 1)) return false;
  auto end = times_.begin() + columns_.count;
  auto it = std::upper_bound(times_.begin(), end, time);
  // The last bar at or before the time; -1 when the time precedes every bar.
  *bar = static_cast<int32_t>(it - times_.begin()) - 1;
  return *bar >= 0;
}

bool ColumnProvider::GetTimeOfDate(int64_t date, int64_t* time) {
  if (!columns_.stamps) askedForDates_ = true;
  int64_t wall = 0;
  return time && abacor_host::DateNumberToWallClock(date, &wall) && clock_.ToEpoch(wall, time);
}

}  // namespace abacor_py
