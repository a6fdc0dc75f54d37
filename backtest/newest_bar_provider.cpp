/*
 * Wraps another IIndexDataProvider and hides every bar after a movable newest bar. The constructor
 * records the wrapped bar count as capacity_; GetBarCount always reports it, while
 * GetTotalBarCount, GetFieldValue, GetBarTime and GetBarIndexByTime stop at visible_, which
 * SetNewest sets. Other calls pass straight through. Until SetNewest is called, visible_ is 0 and
 * no bar can be read.
 */
#include "newest_bar_provider.h"

#include <algorithm>

namespace abacor_backtest {

NewestBarProvider::NewestBarProvider(IIndexDataProvider* bars) : bars_(bars) {
  int32_t n = 0;
  // A null provider or a failed count leaves the capacity at 0; a negative count is clamped to 0.
  if (bars_ && bars_->GetTotalBarCount(&n)) capacity_ = std::max(n, 0);
}

bool NewestBarProvider::GetBarCount(int32_t* count) {
  if (!count) return false;
  *count = capacity_;
  return true;
}

bool NewestBarProvider::GetTotalBarCount(int32_t* count) {
  if (!count) return false;
  *count = std::min(visible_, capacity_);
  return true;
}

bool NewestBarProvider::GetFieldValue(int32_t fieldId, int32_t bar, double* value) {
  // Bars at or after visible_ are refused without asking the wrapped provider.
  return bar < visible_ && bars_->GetFieldValue(fieldId, bar, value);
}

bool NewestBarProvider::GetScalarValue(int32_t fieldId, double* value) { return bars_->GetScalarValue(fieldId, value); }

bool NewestBarProvider::GetAnchorBar(int32_t bar, int32_t direction, int32_t* anchor) {
  return bars_->GetAnchorBar(bar, direction, anchor);
}

bool NewestBarProvider::GetPeriod(int32_t* type, int32_t* multiplier) { return bars_->GetPeriod(type, multiplier); }

bool NewestBarProvider::GetBarTime(int32_t bar, int64_t* time) {
  return bar < visible_ && bars_->GetBarTime(bar, time);
}

// The last visible bar at or before the time.
bool NewestBarProvider::GetBarIndexByTime(int64_t time, int32_t* bar) {
  if (!bar) return false;
  const bool found = bars_->GetBarIndexByTime(time, bar);
  // The wrapped index is clamped to the newest visible bar, e.g. bar 15 with 10 visible becomes 9.
  // With nothing visible it becomes -1, and that counts as not found.
  if (*bar >= visible_) *bar = visible_ - 1;
  return found && *bar >= 0;
}

bool NewestBarProvider::GetTimeOfDate(int64_t date, int64_t* time) { return bars_->GetTimeOfDate(date, time); }

}  // namespace abacor_backtest
