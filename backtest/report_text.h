#pragma once
// Backtest results as text: an aligned table for a terminal, csv and json
// that keep every digit (json writes values that are not finite as null).
#include <ostream>
#include <string>
#include <vector>

#include "backtester.h"
#include "sweep.h"

namespace abacor_backtest {

enum class Format { kTable, kCsv, kJson };

// format := "table" | "csv" | "json"
bool ParseFormat(const std::string& text, Format* out);

// A bar's date as the command line prints it (with the time for intraday bars).
std::string BarDate(const BarSet& bars, int32_t bar);

// A statistic's value for a table: percentages, money to the cent, dates.
std::string StatText(const StatSpec& spec, double value, const BarSet& bars);

// The statistics (beside the hindsight ones when there are), and in json the trades.
void WriteReport(std::ostream& out, const Report& report, const BarSet& bars, Format format);
// The trade list; csv, or json when `json`.
void WriteTrades(std::ostream& out, const SimulatedRun& run, const BarSet& bars, bool json);
// The equity per bar: date, close, equity, cash, shares and drawdown; csv, or json when `json`.
void WriteEquity(std::ostream& out, const SimulatedRun& run, const BarSet& bars, bool json);

// Rows of a sweep or of many instruments.
struct SweepTable {
  std::vector<int32_t> axes;           // the swept parameters: their axes in the sweep
  std::vector<std::string> axisNames;  // and their names
  const std::vector<BarSet>* instruments = nullptr;
  double split = 0;
  Stat sortBy = Stat::kCount;  // kCount: in grid or instrument order
};
void WriteSweep(std::ostream& out, const SweepResult& result, const SweepTable& table, Format format);

// Orders rows by a statistic, the better first, rows without a value last.
void SortByStat(std::vector<size_t>* rows, const std::vector<const Statistics*>& stats, Stat stat);

}  // namespace abacor_backtest
