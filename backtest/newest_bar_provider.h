#pragma once
// A view of another provider's bars that ends at a chosen newest bar, as a
// live chart saw them on the day that bar was the newest. The calculator's
// store keeps room for every bar, so the newest bar can move forward one bar
// at a time and each step calculates only what is new.
#include <cstdint>

#include <abacor/data_provider.h>

namespace abacor_backtest {

class NewestBarProvider : public IIndexDataProvider {
 public:
  explicit NewestBarProvider(IIndexDataProvider* bars);
  // Bars 0 to newest are visible; nothing after it is read.
  void SetNewest(int32_t newest) { visible_ = newest + 1; }

  bool GetBarCount(int32_t* count) override;
  bool GetTotalBarCount(int32_t* count) override;
  bool GetFieldValue(int32_t fieldId, int32_t bar, double* value) override;
  bool GetScalarValue(int32_t fieldId, double* value) override;
  bool GetAnchorBar(int32_t bar, int32_t direction, int32_t* anchor) override;
  bool GetPeriod(int32_t* type, int32_t* multiplier) override;
  bool GetBarTime(int32_t bar, int64_t* time) override;
  bool GetBarIndexByTime(int64_t time, int32_t* bar) override;
  bool GetTimeOfDate(int64_t date, int64_t* time) override;

 private:
  IIndexDataProvider* bars_;
  int32_t capacity_ = 0;
  int32_t visible_ = 0;
};

}  // namespace abacor_backtest
