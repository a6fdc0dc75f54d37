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

inline double Get(const Statistics& s, Stat stat) { return s[static_cast<size_t>(stat)]; }

}  // namespace abacor_backtest
