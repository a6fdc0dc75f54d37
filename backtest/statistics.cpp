/*
 * Turns a simulated run into a fixed array of statistics indexed by Stat, with a table that gives
 * each statistic's key, labels, kind and direction. EquityWalk takes the equity curve in one pass,
 * possibly over several Add calls, keeping a running mean and sum of squared deviations of the
 * per-bar returns alongside its drawdown state. StatisticsOf then reads the walk together with the
 * run's trades and the price columns. ComputeStatistics is the one-call form that walks the whole
 * curve first. Every slot starts as NaN, so a statistic left unset reads as having no value.
 */
#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace abacor_backtest {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSecondsPerYear = 365.25 * 86400.0;

// Rows must stay in the order of Stat, since SpecOf indexes this array by the enum's value; the
// static_assert below checks only the number of rows, not their order.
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

// Calendar years between two bar indexes of the price columns; NaN when there is no time column,
// which later makes the annualised returns and both ratios NaN.
double Years(const PriceColumns& p, int32_t first, int32_t last) {
  return p.time ? static_cast<double>(p.time[last] - p.time[first]) / kSecondsPerYear : kNaN;
}

// Compound annual rate: a growth of 1.21 over 2 years gives 1.21^0.5 - 1 = 0.10. Years that are
// zero, negative or NaN, or a growth that is negative or NaN, give NaN.
double Annualised(double growth, double years) {
  if (!(years > 0) || !(growth >= 0)) return kNaN;
  return std::pow(growth, 1.0 / years) - 1.0;
}

void Set(Statistics& s, Stat stat, double v) { s[static_cast<size_t>(stat)] = v; }

}  // namespace

// Two doubles as one SIMD value (a GCC and Clang vector extension): the
// moments of two bars' returns are summed at once, each lane in bar order.
typedef double Pair __attribute__((vector_size(16)));

void EquityWalk::Add(const double* e, int32_t count) {
  int32_t i = 0;
  // The first value ever added has no return: it only seeds the peak, threshold and last value, so
  // a first call of one bar adds a bar and no return.
  if (bars_ == 0 && count > 0) {
    peak_ = threshold_ = last_ = e[0];
    i = 1;
  }
  const int32_t base = bars_;  // the bar number of e[0]
  bars_ += count;
  // Nothing more to do when the stretch holds no return: count zero, or a single first bar.
  if (i >= count) return;
  // Returns r = e[k] / e[k - 1] - 1, centred on this stretch's first so that the sums stay small.
  const double before = i > 0 ? e[i - 1] : last_;
  // shift is the stretch's first return. Later the stretch mean is shift + total / n, and the sum
  // of squared deviations does not depend on the shift.
  const double shift = e[i] / before - 1.0;
  const Pair one = {1.0, 1.0}, zero = {0.0, 0.0}, centre = {shift, shift};
  Pair sum = zero, squares = zero, losses = zero;
  // n counts this stretch's returns, one fewer than its bars on the first call.
  const double n = count - i;
  // The drawdown state in locals, so the loop keeps it in registers.
  double peak = peak_, threshold = threshold_;
  bool below = below_;
  // A value at or above the peak hands the current below flag to NewPeak, which reads below_, then
  // reloads the new peak and its threshold. A value below the peak but at or above the threshold
  // cannot beat the worst drawdown. Below the threshold it does: with peak 100 and worst 0.10 the
  // threshold is 90, and a value of 85 makes worst 0.15, records the peak and trough bars, clears
  // the recovery and moves the threshold to 85.
  auto drawdown = [&](int32_t k) {
    const double v = e[k];
    if (v >= peak) {
      below_ = below;
      NewPeak(base + k, v);
      peak = v, threshold = threshold_, below = false;
      return;
    }
    below = true;
    if (v >= threshold) return;
    const double dd = 1.0 - v / peak;
    if (dd > worst_) {
      worst_ = dd, worstPeak_ = peakBar_, worstTrough_ = base + k, recovery_ = -1;
      threshold = peak * (1.0 - dd);
    }
  };
  // Lanes is 1.0 for a live lane and 0.0 for one to ignore, so an unused lane adds nothing to the
  // centred sum, its square, or the squared negative returns, which are not centred.
  auto moments = [&](Pair r, Pair lanes) {
    const Pair d = (r - centre) * lanes;
    const Pair loss = (r < zero ? r : zero) * lanes;
    sum += d, squares += d * d, losses += loss * loss;
  };
  const Pair firstLane = {1.0, 0.0};
  // The first return divides by `before`, which is last_ when this call continues an earlier one;
  // the second lane holds a dummy that firstLane masks out.
  moments(Pair{e[i] / before, 1.0} - one, firstLane);
  drawdown(i++);
  // Two bars per iteration, each return against its own previous value: e[i] / e[i - 1] and e[i +
  // 1] / e[i].
  for (; i + 1 < count; i += 2) {
    moments(Pair{e[i], e[i + 1]} / Pair{e[i - 1], e[i]} - one, one);
    // Both bars below the peak and at or above the threshold change nothing but `below`.
    if (e[i] < peak && e[i + 1] < peak && e[i] >= threshold && e[i + 1] >= threshold) {
      below = true;
      continue;
    }
    drawdown(i);
    drawdown(i + 1);
  }
  // An odd bar left over goes through alone.
  if (i < count) {
    moments(Pair{e[i] / e[i - 1], 1.0} - one, firstLane);
    drawdown(i);
  }
  peak_ = peak, threshold_ = threshold, below_ = below;
  last_ = e[count - 1];
  // Merged with the returns before: the pairwise update of a mean and a sum of squared deviations.
  const double total = sum[0] + sum[1];
  const double mean = shift + total / n;
  // With returns 0.01 and 0.03: shift 0.01, total 0.02, mean 0.02, and m2 = 0.0004 - 0.0004 / 2 =
  // 0.0002, the squared deviations of both around 0.02.
  const double m2 = squares[0] + squares[1] - total * total / n;
  const double all = returns_ + n;
  const double delta = mean - mean_;
  // When no returns came before, returns_ is 0, so mean_ becomes this stretch's mean and the delta
  // term adds nothing to m2_.
  mean_ += delta * n / all;
  m2_ += m2 + delta * delta * returns_ * n / all;
  returns_ = all;
  downside_ += losses[0] + losses[1];
}

// A bar at or above the peak: it ends a stretch below the peak (and may be the
// worst drawdown's recovery) and is the new peak.
void EquityWalk::NewPeak(int32_t bar, double value) {
  // The stretch runs from the peak bar to this bar; a bar equal to the peak also ends it. Only the
  // drawdown whose peak is this peak, and whose recovery is still unset, takes this bar as its
  // recovery.
  if (below_) {
    if (bar - peakBar_ > longest_) longest_ = bar - peakBar_, longestFrom_ = peakBar_, longestTo_ = bar;
    if (worstPeak_ == peakBar_ && recovery_ < 0) recovery_ = bar;
  }
  below_ = false;
  peak_ = value;
  peakBar_ = bar;
  // The value a later bar must fall below to make a deeper drawdown than worst_.
  threshold_ = value * (1.0 - worst_);
}

int32_t EquityWalk::LongestBars(int32_t* from, int32_t* to) const {
  // A stretch still below its peak lasts to the last bar.
  if (below_ && bars_ - 1 - peakBar_ > longest_) {
    *from = peakBar_, *to = bars_ - 1;
    return bars_ - 1 - peakBar_;
  }
  *from = longestFrom_, *to = longestTo_;
  return longest_;
}

namespace {

// The walk's bar indexes count from the curve's first bar, so each is offset by run.first, and -1
// becomes NaN. Days of the longest stretch come from the time column, and are 0 without one or
// without any stretch.
void Drawdowns(const SimulatedRun& run, const PriceColumns& p, const EquityWalk& w, Statistics& s) {
  auto bar = [&](int32_t i) { return i >= 0 ? static_cast<double>(run.first + i) : kNaN; };
  Set(s, Stat::kMaxDrawdown, w.Worst());
  Set(s, Stat::kMaxDrawdownPeak, bar(w.WorstPeak()));
  Set(s, Stat::kMaxDrawdownTrough, bar(w.WorstTrough()));
  Set(s, Stat::kMaxDrawdownRecovery, bar(w.Recovery()));
  int32_t from = 0, to = 0;
  const int32_t longest = w.LongestBars(&from, &to);
  Set(s, Stat::kLongestDrawdownBars, longest);
  Set(s, Stat::kLongestDrawdownDays,
      p.time && longest > 0 ? static_cast<double>(p.time[run.first + to] - p.time[run.first + from]) / 86400.0 : 0.0);
}

// Sharpe and Sortino ratios of the per-bar returns, annualised.
void Ratios(const EquityWalk& w, double years, Statistics& s) {
  Set(s, Stat::kSharpe, kNaN);
  Set(s, Stat::kSortino, kNaN);
  const double count = w.Returns();
  // Fewer than two returns, or no positive span of years, leave both ratios NaN, as does a zero
  // deviation below.
  if (count < 2 || !(years > 0)) return;
  // Sample variance of the returns (n - 1); the downside deviation divides the squared negative
  // returns by all n returns, not by the number of losses.
  const double variance = w.SquaredDeviations() / (count - 1.0);
  // Scales per-bar ratios to a year: 252 returns over one year gives sqrt(252), about 15.9, so a
  // mean of 0.001 with a deviation of 0.01 gives a Sharpe of about 1.59. No risk-free rate is
  // subtracted.
  const double perYear = std::sqrt(count / years);
  const double sd = variance > 0 ? std::sqrt(variance) : 0.0;
  const double dsd = std::sqrt(w.SquaredLosses() / count);
  if (sd > 0) Set(s, Stat::kSharpe, w.Mean() / sd * perYear);
  if (dsd > 0) Set(s, Stat::kSortino, w.Mean() / dsd * perYear);
}

void TradeStats(const SimulatedRun& run, Statistics& s) {
  int32_t closed = 0, wins = 0, losses = 0;
  double winReturns = 0, lossReturns = 0, gains = 0, pains = 0, costs = 0, open = 0;
  for (const Trade& t : run.trades) {
    // Costs include those of the open trade; the open shares are the last open trade's, not a sum.
    costs += t.costs;
    if (t.reason == ExitReason::kOpen) {
      open = t.shares;
      continue;
    }
    ++closed;
    // A trade of zero profit counts as closed but as neither win nor loss, so it lowers the win
    // rate.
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
  // With no losing profit, gains alone give infinity; no gains and no losses give NaN.
  Set(s, Stat::kProfitFactor, pains > 0 ? gains / pains : (gains > 0 ? std::numeric_limits<double>::infinity() : kNaN));
  Set(s, Stat::kCosts, costs);
  Set(s, Stat::kOpenShares, open);
}

}  // namespace

const StatSpec& SpecOf(Stat stat) { return kStats[static_cast<size_t>(stat)]; }

// Linear search over the table by key; an unknown key gives Stat::kCount, one past the last
// statistic.
Stat FindStat(const std::string& key) {
  for (const StatSpec& s : kStats)
    if (key == s.key) return s.stat;
  return Stat::kCount;
}

Statistics ComputeStatistics(const SimulatedRun& run, const PriceColumns& p) {
  EquityWalk walk;
  walk.Add(run.equity.data(), static_cast<int32_t>(run.equity.size()));
  return StatisticsOf(run, p, walk);
}

Statistics StatisticsOf(const SimulatedRun& run, const PriceColumns& p, const EquityWalk& walk) {
  Statistics s;
  s.fill(kNaN);
  Set(s, Stat::kInitialCapital, run.capital);
  Set(s, Stat::kBars, static_cast<double>(run.equity.size()));
  // Initial capital and the bar count are set first, so an empty curve still reports them while
  // everything else stays NaN.
  if (run.equity.empty()) return s;
  const double years = Years(p, run.first, run.last);
  const double final = run.equity.back();
  Set(s, Stat::kStart, run.first);
  Set(s, Stat::kEnd, run.last);
  Set(s, Stat::kFinalEquity, final);
  Set(s, Stat::kTotalReturn, final / run.capital - 1.0);
  Set(s, Stat::kAnnualReturn, Annualised(final / run.capital, years));
  // Buy and hold compares the closes at the run's first and last bars, annualised over the same
  // span of years.
  const double hold = p.close[run.last] / p.close[run.first];
  Set(s, Stat::kBuyHoldReturn, hold - 1.0);
  Set(s, Stat::kBuyHoldAnnualReturn, Annualised(hold, years));
  Drawdowns(run, p, walk, s);
  Ratios(walk, years, s);
  TradeStats(run, s);
  // Exposure is the share of the curve's bars spent in the market.
  Set(s, Stat::kExposure, static_cast<double>(run.barsInMarket) / static_cast<double>(run.equity.size()));
  Set(s, Stat::kSkippedEntries, run.skippedEntries);
  return s;
}

}  // namespace abacor_backtest
