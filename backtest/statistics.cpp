#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace abacor_backtest {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSecondsPerYear = 365.25 * 86400.0;

constexpr StatSpec kStats[] = {
    {Stat::kStart, "start", "first bar", "start", StatKind::kDate, 0},
    {Stat::kEnd, "end", "last bar", "end", StatKind::kDate, 0},
    {Stat::kBars, "bars", "bars", "bars", StatKind::kCount, 0},
    {Stat::kInitialCapital, "initial_capital", "initial capital", "capital", StatKind::kMoney, 0},
    {Stat::kFinalEquity, "final_equity", "final equity", "equity", StatKind::kMoney, 1},
    {Stat::kTotalReturn, "total_return", "total return", "return", StatKind::kFraction, 1},
    {Stat::kAnnualReturn, "annual_return", "annualised return", "annual", StatKind::kFraction, 1},
    {Stat::kBuyHoldReturn, "buy_hold_return", "buy and hold return", "hold", StatKind::kFraction, 0},
    {Stat::kBuyHoldAnnualReturn, "buy_hold_annual_return", "buy and hold annualised", "hold annual",
     StatKind::kFraction, 0},
    {Stat::kMaxDrawdown, "max_drawdown", "maximum drawdown", "drawdown", StatKind::kFraction, -1},
    {Stat::kMaxDrawdownPeak, "max_drawdown_peak", "  its peak", "dd peak", StatKind::kDate, 0},
    {Stat::kMaxDrawdownTrough, "max_drawdown_trough", "  its trough", "dd trough", StatKind::kDate, 0},
    {Stat::kMaxDrawdownRecovery, "max_drawdown_recovery", "  its recovery", "dd recovery", StatKind::kDate, 0},
    {Stat::kLongestDrawdownBars, "longest_drawdown_bars", "longest drawdown (bars)", "dd bars", StatKind::kCount, -1},
    {Stat::kLongestDrawdownDays, "longest_drawdown_days", "longest drawdown (days)", "dd days", StatKind::kDays, -1},
    {Stat::kSharpe, "sharpe", "Sharpe ratio", "sharpe", StatKind::kRatio, 1},
    {Stat::kSortino, "sortino", "Sortino ratio", "sortino", StatKind::kRatio, 1},
    {Stat::kTrades, "trades", "closed trades", "trades", StatKind::kCount, 0},
    {Stat::kWinRate, "win_rate", "win rate", "win rate", StatKind::kFraction, 1},
    {Stat::kAvgWin, "avg_win", "average win", "avg win", StatKind::kFraction, 1},
    {Stat::kAvgLoss, "avg_loss", "average loss", "avg loss", StatKind::kFraction, 1},
    {Stat::kProfitFactor, "profit_factor", "profit factor", "pf", StatKind::kRatio, 1},
    {Stat::kExposure, "exposure", "exposure", "exposure", StatKind::kFraction, 0},
    {Stat::kCosts, "costs", "costs", "costs", StatKind::kMoney, -1},
    {Stat::kOpenShares, "open_shares", "shares still held", "held", StatKind::kCount, 0},
    {Stat::kSkippedEntries, "skipped_entries", "entries without cash for a lot", "skipped", StatKind::kCount, 0},
};
static_assert(sizeof(kStats) / sizeof(kStats[0]) == static_cast<size_t>(Stat::kCount),
              "one row per statistic, in the order of Stat");

double Years(const PriceColumns& p, int32_t first, int32_t last) {
  return p.time ? static_cast<double>(p.time[last] - p.time[first]) / kSecondsPerYear : kNaN;
}

double Annualised(double growth, double years) {
  if (!(years > 0) || !(growth >= 0)) return kNaN;
  return std::pow(growth, 1.0 / years) - 1.0;
}

void Set(Statistics& s, Stat stat, double v) { s[static_cast<size_t>(stat)] = v; }

// Maximum drawdown with its dates, and the longest stretch below a peak.
void Drawdowns(const SimulatedRun& run, const PriceColumns& p, Statistics& s) {
  const double* e = run.equity.data() - run.first;
  double peak = e[run.first];
  int32_t peakBar = run.first;
  double worst = 0;
  int32_t worstPeak = -1, worstTrough = -1;
  int32_t longest = 0, longestFrom = run.first, longestTo = run.first;
  bool below = false;
  // A stretch below a peak lasts from the peak's bar to the bar that regains it, or to the last bar.
  auto stretch = [&](int32_t to) {
    if (below && to - peakBar > longest) longest = to - peakBar, longestFrom = peakBar, longestTo = to;
  };
  for (int32_t b = run.first; b <= run.last; ++b) {
    if (e[b] >= peak) {
      stretch(b);
      below = false;
      peak = e[b];
      peakBar = b;
      continue;
    }
    below = true;
    const double dd = 1.0 - e[b] / peak;
    if (dd > worst) worst = dd, worstPeak = peakBar, worstTrough = b;
  }
  stretch(run.last);
  int32_t recovery = -1;
  if (worstTrough >= 0) {
    for (int32_t b = worstTrough + 1; b <= run.last && recovery < 0; ++b)
      if (e[b] >= e[worstPeak]) recovery = b;
  }
  Set(s, Stat::kMaxDrawdown, worst);
  Set(s, Stat::kMaxDrawdownPeak, worstPeak >= 0 ? worstPeak : kNaN);
  Set(s, Stat::kMaxDrawdownTrough, worstTrough >= 0 ? worstTrough : kNaN);
  Set(s, Stat::kMaxDrawdownRecovery, recovery >= 0 ? recovery : kNaN);
  Set(s, Stat::kLongestDrawdownBars, longest);
  Set(s, Stat::kLongestDrawdownDays,
      p.time && longest > 0 ? static_cast<double>(p.time[longestTo] - p.time[longestFrom]) / 86400.0 : 0.0);
}

// Sharpe and Sortino ratios of the per-bar returns, annualised.
void Ratios(const SimulatedRun& run, double years, Statistics& s) {
  const double* e = run.equity.data();
  const size_t n = run.equity.size();
  if (n < 3 || !(years > 0)) {
    Set(s, Stat::kSharpe, kNaN);
    Set(s, Stat::kSortino, kNaN);
    return;
  }
  const double count = static_cast<double>(n - 1);
  double sum = 0;
  for (size_t i = 1; i < n; ++i) sum += e[i] / e[i - 1] - 1.0;
  const double mean = sum / count;
  double squares = 0, downside = 0;
  for (size_t i = 1; i < n; ++i) {
    const double r = e[i] / e[i - 1] - 1.0;
    squares += (r - mean) * (r - mean);
    const double below = std::min(r, 0.0);
    downside += below * below;
  }
  const double perYear = std::sqrt(count / years);
  const double sd = std::sqrt(squares / (count - 1.0));
  const double dsd = std::sqrt(downside / count);
  Set(s, Stat::kSharpe, sd > 0 ? mean / sd * perYear : kNaN);
  Set(s, Stat::kSortino, dsd > 0 ? mean / dsd * perYear : kNaN);
}

void TradeStats(const SimulatedRun& run, Statistics& s) {
  int32_t closed = 0, wins = 0, losses = 0;
  double winReturns = 0, lossReturns = 0, gains = 0, pains = 0, costs = 0, open = 0;
  for (const Trade& t : run.trades) {
    costs += t.costs;
    if (t.reason == ExitReason::kOpen) {
      open = t.shares;
      continue;
    }
    ++closed;
    if (t.profit > 0) {
      ++wins;
      winReturns += t.ret;
      gains += t.profit;
    } else if (t.profit < 0) {
      ++losses;
      lossReturns += t.ret;
      pains -= t.profit;
    }
  }
  Set(s, Stat::kTrades, closed);
  Set(s, Stat::kWinRate, closed > 0 ? static_cast<double>(wins) / closed : kNaN);
  Set(s, Stat::kAvgWin, wins > 0 ? winReturns / wins : kNaN);
  Set(s, Stat::kAvgLoss, losses > 0 ? lossReturns / losses : kNaN);
  Set(s, Stat::kProfitFactor, pains > 0 ? gains / pains : (gains > 0 ? std::numeric_limits<double>::infinity() : kNaN));
  Set(s, Stat::kCosts, costs);
  Set(s, Stat::kOpenShares, open);
}

}  // namespace

const StatSpec& SpecOf(Stat stat) { return kStats[static_cast<size_t>(stat)]; }

Stat FindStat(const std::string& key) {
  for (const StatSpec& s : kStats)
    if (key == s.key) return s.stat;
  return Stat::kCount;
}

Statistics ComputeStatistics(const SimulatedRun& run, const PriceColumns& p) {
  Statistics s;
  s.fill(kNaN);
  Set(s, Stat::kInitialCapital, run.capital);
  Set(s, Stat::kBars, static_cast<double>(run.equity.size()));
  if (run.equity.empty()) return s;
  const double years = Years(p, run.first, run.last);
  const double final = run.equity.back();
  Set(s, Stat::kStart, run.first);
  Set(s, Stat::kEnd, run.last);
  Set(s, Stat::kFinalEquity, final);
  Set(s, Stat::kTotalReturn, final / run.capital - 1.0);
  Set(s, Stat::kAnnualReturn, Annualised(final / run.capital, years));
  const double hold = p.close[run.last] / p.close[run.first];
  Set(s, Stat::kBuyHoldReturn, hold - 1.0);
  Set(s, Stat::kBuyHoldAnnualReturn, Annualised(hold, years));
  Drawdowns(run, p, s);
  Ratios(run, years, s);
  TradeStats(run, s);
  Set(s, Stat::kExposure, static_cast<double>(run.barsInMarket) / static_cast<double>(run.equity.size()));
  Set(s, Stat::kSkippedEntries, run.skippedEntries);
  return s;
}

}  // namespace abacor_backtest
