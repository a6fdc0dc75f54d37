#pragma once
// A bar provider over columns that live elsewhere (a DataFrame's arrays or a
// stream's own vectors): it reads them in place, hands them to the engine as
// whole columns, and never copies them.
#include <cstdint>
#include <vector>

#include <abacor/bulk_data_provider.h>
#include <abacor/data_provider.h>

#include "local_time.h"

namespace abacor_py {

// The columns of bars a DataFrame may have, in the order the package hands
// them over, with the engine's field id of each.
enum Column : int32_t { kOpen, kHigh, kLow, kClose, kVolume, kAmount, kColumnCount };

struct ColumnField {
  const char* name;  // the column's name (any case in a DataFrame)
  int32_t fieldId;   // the formula's data field
};

inline constexpr ColumnField kColumnFields[] = {
    {"open", 2}, {"high", 1}, {"low", 3}, {"close", 4}, {"volume", 6}, {"amount", 5},
};
static_assert(sizeof(kColumnFields) / sizeof(kColumnFields[0]) == kColumnCount, "one field per column");

// The previous close: the close of the bar before.
constexpr int32_t kPreviousCloseField = 15;

// One instrument's bars as borrowed columns, oldest bar first.
struct BarColumns {
  // Per column: `readable` cells, of which the first `count` are bars; NaN
  // (or any value that is not finite) is no value. Null: no such column.
  const double* cells[kColumnCount] = {};
  // Nanoseconds since 1970-01-01, `count` of them: wall-clock times when
  // `local` (read in the process's time zone), instants otherwise. Null when
  // the bars have no dates.
  const int64_t* stamps = nullptr;
  bool local = true;
  int32_t count = 0;
  int32_t readable = 0;
};

class ColumnProvider : public IIndexDataProvider, public IIndexBulkDataProvider {
 public:
  // `capacity` (at least the bar count) is the number of bar slots the
  // calculator sizes its store for; a stream keeps room to append.
  void Reset(const BarColumns& columns, int32_t capacity);
  // The same bars, moved or grown by appending; converted times stay.
  void Repoint(const BarColumns& columns);
  // The newest bar was replaced; its time is converted again on demand.
  void ForgetNewestTime();
  int32_t Capacity() const { return capacity_; }
  // The calculation asked for a date the bars do not have.
  bool AskedForDates() const { return askedForDates_; }

  bool GetBarCount(int32_t* count) override;
  bool GetTotalBarCount(int32_t* count) override;
  bool GetFieldValue(int32_t fieldId, int32_t bar, double* value) override;
  bool GetScalarValue(int32_t fieldId, double* value) override;
  bool GetAnchorBar(int32_t bar, int32_t direction, int32_t* anchor) override;
  bool GetPeriod(int32_t* type, int32_t* multiplier) override;
  bool GetBarTime(int32_t bar, int64_t* time) override;
  bool GetBarIndexByTime(int64_t time, int32_t* bar) override;
  bool GetTimeOfDate(int64_t date, int64_t* time) override;

  const double* GetFieldColumn(int32_t fieldId, int32_t count) override;

 private:
  const double* Cells(int32_t fieldId) const;
  bool EnsureTimes(int32_t upTo);
  void DerivePeriod();

  BarColumns columns_;
  int32_t capacity_ = 0;
  abacor_host::LocalClock clock_;
  // Epoch seconds of the first `converted_` bars. Most formulas never ask for
  // a time, so times are converted on demand.
  std::vector<int64_t> times_;
  int32_t converted_ = 0;
  // The previous-close column, its first `previousBuilt_` cells filled.
  std::vector<double> previousClose_;
  int32_t previousBuilt_ = 0;
  bool askedForDates_ = false;
  bool periodKnown_ = false;
  int32_t periodType_ = 3;
  int32_t periodMult_ = 1;
};

// Epoch seconds of a stamp; false outside the years 1900 to 9999.
bool StampToEpoch(int64_t stampNs, bool local, abacor_host::LocalClock* clock, int64_t* epochSeconds);

}  // namespace abacor_py
