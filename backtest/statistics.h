#pragma once
// The statistics of a run: returns against buy-and-hold, drawdowns, risk
// ratios of the per-bar returns, and the trades.
#include <array>
#include <cstdint>
#include <string>

#include "simulator.h"

namespace abacor_backtest {

enum class Stat : int32_t {
  kStart,
  kEnd,
  kBars,
  kInitialCapital,
  kFinalEquity,
  kTotalReturn,
  kAnnualReturn,
  kBuyHoldReturn,
  kBuyHoldAnnualReturn,
  kMaxDrawdown,
  kMaxDrawdownPeak,
  kMaxDrawdownTrough,
  kMaxDrawdownRecovery,
  kLongestDrawdownBars,
  kLongestDrawdownDays,
  kSharpe,
  kSortino,
  kTrades,
  kWinRate,
  kAvgWin,
  kAvgLoss,
  kProfitFactor,
  kExposure,
  kCosts,
  kOpenShares,
  kSkippedEntries,
  kCount
};

// How a statistic's value reads.
enum class StatKind : int32_t {
  kDate,      // a bar index, shown as its date; NaN: none
  kCount,     // a whole number
  kMoney,     // in the currency of the prices
  kFraction,  // 0.25 is 25 %
  kRatio,     // a plain number
  kDays,      // calendar days
};

struct StatSpec {
  Stat stat;
  const char* key;     // the name in csv, json and Python: total_return
  const char* label;   // the name in a table: total return
  const char* column;  // its short name as a column heading: return
  StatKind kind;
  int32_t better;  // 1: higher is better, -1: lower is better, 0: neither
};

constexpr int32_t kStatCount = static_cast<int32_t>(Stat::kCount);
const StatSpec& SpecOf(Stat stat);
// The statistic of a key, or Stat::kCount when there is none.
Stat FindStat(const std::string& key);

// Every statistic of a run; dates are bar indexes; NaN where a statistic has
// no value (a ratio without variation, a date that never came).
using Statistics = std::array<double, kStatCount>;

// Per-bar returns are the equity's change from close to close. Years are
// calendar years (365.25 days) between the first and the last bar, and the
// ratios are annualised by the square root of the bars per such year.
// Maximum drawdown is a fraction of the peak (0.25: 25 % below it). Trade
// statistics count closed trades; average win and loss are mean trade returns.
Statistics ComputeStatistics(const SimulatedRun& run, const PriceColumns& prices);

// The statistics of an equity curve that need every bar, taken in one pass a
// stretch at a time: the mean and squared deviations of the per-bar returns,
// the maximum drawdown with its peak, trough and recovery, and the longest
// stretch below a peak. Bars are counted from the curve's first.
class EquityWalk {
 public:
  // The next `count` values of the curve.
  void Add(const double* equity, int32_t count);

  double Returns() const { return returns_; }
  double Mean() const { return mean_; }
  double SquaredDeviations() const { return m2_; }
  double SquaredLosses() const { return downside_; }
  double Worst() const { return worst_; }
  int32_t WorstPeak() const { return worstPeak_; }
  int32_t WorstTrough() const { return worstTrough_; }
  int32_t Recovery() const { return recovery_; }  // -1: not regained
  // The longest stretch below a peak, in bars, and its first and last bar.
  int32_t LongestBars(int32_t* from, int32_t* to) const;

 private:
  void NewPeak(int32_t bar, double value);

  int32_t bars_ = 0;
  double last_ = 0;  // the value of the last bar added
  double returns_ = 0, mean_ = 0, m2_ = 0, downside_ = 0;
  double peak_ = 0, threshold_ = 0;  // below the threshold a drawdown is deeper than the worst
  int32_t peakBar_ = 0;
  bool below_ = false;
  double worst_ = 0;
  int32_t worstPeak_ = -1, worstTrough_ = -1, recovery_ = -1;
  int32_t longest_ = 0, longestFrom_ = 0, longestTo_ = 0;
};

// The statistics of a run whose whole equity went through `walk`.
Statistics StatisticsOf(const SimulatedRun& run, const PriceColumns& prices, const EquityWalk& walk);

inline double Get(const Statistics& s, Stat stat) { return s[static_cast<size_t>(stat)]; }

}  // namespace abacor_backtest
