// Hand-worked backtests on small fixtures: each case gives the bars, the
// signals, the options and the trades and final equity worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "simulator.h"
#include "statistics.h"

namespace abacor_backtest {
namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

struct BarRow {
  double open, high, low, close;
};

struct WantTrade {
  int32_t entryBar;
  double entryPrice;
  int32_t exitBar;
  double exitPrice;
  double shares;
  ExitReason reason;
  double costs;
};

struct Case {
  const char* name;
  std::vector<BarRow> bars;
  std::vector<int32_t> buys, sells;  // bars where the signal fires
  std::function<void(Options&)> set;
  std::vector<WantTrade> trades;
  double finalEquity;
  std::vector<double> buyPrices = {};  // per bar, NaN: none (empty: no price output)
  int32_t skipped = 0;
};

// Four bars that rise after a flat first bar.
const std::vector<BarRow> kRise = {
    {10, 10, 10, 10}, {10, 11, 9.5, 10.5}, {11, 11.5, 10.8, 11.2}, {11.4, 11.6, 11, 11.5}};
// An entry at 10 that falls into a 5 % stop within bar 2, and one that gaps through it.
const std::vector<BarRow> kStopInside = {{10, 10, 10, 10}, {10, 10.2, 9.9, 10.1}, {9.8, 9.9, 9.3, 9.6}};
const std::vector<BarRow> kStopGap = {{10, 10, 10, 10}, {10, 10.2, 9.9, 10.1}, {9.0, 9.2, 8.8, 9.1}};
// A rise to 12 within bar 1, then a fall to 11.3.
const std::vector<BarRow> kPeak = {
    {10, 10, 10, 10}, {10, 12, 10, 11.8}, {11.8, 11.9, 11.3, 11.5}, {11.5, 11.6, 11.4, 11.5}};

void Capital10000(Options& o) { o.capital = 10000; }

const Case kCases[] = {
    {"one trade with a fee per side and a minimum fee, in lots",
     kRise,
     {0},
     {2},
     [](Options& o) { o.capital = 10000, o.feeBps = 10, o.minFee = 5, o.lot = 100; },
     // 9 lots at 10: 9000 + fee 9 (not the minimum 5); 10 lots would need 10010. Cash left 991.
     // Sold at 11.4: 10260 - fee 10.26. Equity 991 + 10249.74.
     {{1, 10, 3, 11.4, 900, ExitReason::kSignal, 9 + 10.26}},
     11240.74},
    {"the minimum fee when the fee in basis points is smaller",
     kRise,
     {0},
     {2},
     [](Options& o) { o.capital = 10000, o.feeBps = 1, o.minFee = 20, o.lot = 100; },
     // 9 lots: 9000 + 20 <= 10000. Sold for 10260 - 20.
     {{1, 10, 3, 11.4, 900, ExitReason::kSignal, 40}},
     10000 - 9020 + 10240},
    {"slippage moves both fills against the trade",
     kRise,
     {0},
     {2},
     [](Options& o) { o.capital = 10000, o.slippageBps = 10; },
     // Bought at 10.01: 999 shares (9999.99). Sold at 11.4 * 0.999 = 11.3886.
     {{1, 10, 3, 11.4, 999, ExitReason::kSignal, 999 * 0.01 + 999 * 11.4 * 0.001}},
     10000 - 9999.99 + 999 * 11.3886},
    {"a stop-loss hit inside the bar fills at the stop",
     kStopInside,
     {0},
     {},
     [](Options& o) { o.capital = 10000, o.stopLoss = 5; },
     {{1, 10, 2, 9.5, 1000, ExitReason::kStopLoss, 0}},
     9500},
    {"a gap through the stop fills at the open",
     kStopGap,
     {0},
     {},
     [](Options& o) { o.capital = 10000, o.stopLoss = 5; },
     {{1, 10, 2, 9.0, 1000, ExitReason::kStopLoss, 0}},
     9000},
    {"a take-profit inside the entry bar",
     kPeak,
     {0},
     {},
     [](Options& o) { o.capital = 10000, o.takeProfit = 10; },
     {{1, 10, 1, 11, 1000, ExitReason::kTakeProfit, 0}},
     11000},
    {"a trailing stop below the highest high, above the stop-loss",
     kPeak,
     {0},
     {},
     [](Options& o) { o.capital = 10000, o.trailing = 5, o.stopLoss = 5; },
     // The high of 12 in bar 1 lifts the trailing stop to 11.4; bar 2's low of 11.3 reaches it.
     {{1, 10, 2, 11.4, 1000, ExitReason::kTrailing, 0}},
     11400},
    {"no stop within the minimum holding; then the open beyond the take-profit",
     kPeak,
     {0},
     {},
     [](Options& o) { o.capital = 10000, o.takeProfit = 10, o.minHold = 1; },
     {{1, 10, 2, 11.8, 1000, ExitReason::kTakeProfit, 0}},
     11800},
    {"an order price never reached",
     kStopInside,
     {1},
     {},
     [](Options& o) { o.capital = 10000, o.buyPrice = "p"; },
     {},
     10000,
     {kNone, 10.5, kNone}},
    {"an order price reached within the signal bar",
     kRise,
     {1},
     {},
     [](Options& o) { o.capital = 10000, o.buyPrice = "p"; },
     // 10.8 is above the close before (10): reached from below, the bar trades through it.
     {{1, 10.8, 3, 11.5, 925, ExitReason::kOpen, 0}},
     10000 - 925 * 10.8 + 925 * 11.5,
     {kNone, 10.8, kNone, kNone}},
    {"a bar that opens beyond the order price fills at the open",
     kRise,
     {2},
     {},
     [](Options& o) { o.capital = 10000, o.buyPrice = "p"; },
     // 10.9 is above the close before (10.5); bar 2 opens at 11, beyond it.
     {{2, 11, 3, 11.5, 909, ExitReason::kOpen, 0}},
     10000 - 909 * 11 + 909 * 11.5,
     {kNone, kNone, 10.9, kNone}},
    {"a sell within the minimum holding waits for the first open it allows",
     {{10, 10, 10, 10}, {10, 10, 10, 10}, {11, 11, 11, 11}, {12, 12, 12, 12}, {13, 13, 13, 13}},
     {0},
     {1},
     [](Options& o) { o.capital = 10000, o.minHold = 2; },
     // Entered at bar 1's open; the sell of bar 1's close may not fill at bar 2 (held 1 bar), but at bar 3.
     {{1, 10, 3, 12, 1000, ExitReason::kSignal, 0}},
     12000},
    {"cash that does not buy one lot",
     kRise,
     {0},
     {2},
     [](Options& o) { o.capital = 900, o.lot = 100; },
     {},
     900,
     {},
     1},
    {"a fraction of the cash, in lots",
     kRise,
     {0},
     {},
     [](Options& o) { o.capital = 10000, o.lot = 100, o.size = 0.5; },
     // 5000 buys 5 lots at 10; 5000 stay in cash.
     {{1, 10, 3, 11.5, 500, ExitReason::kOpen, 0}},
     5000 + 500 * 11.5},
    {"both signals while flat: the sell is ignored, the buy fills",
     kRise,
     {0},
     {0},
     Capital10000,
     {{1, 10, 3, 11.5, 1000, ExitReason::kOpen, 0}},
     11500},
    {"both signals while long: the exit first, then the entry at the same open",
     kRise,
     {0, 1},
     {1},
     Capital10000,
     // Out at 11 (11000 cash), back in at 11 with 1000 shares.
     {{1, 10, 2, 11, 1000, ExitReason::kSignal, 0}, {2, 11, 3, 11.5, 1000, ExitReason::kOpen, 0}},
     11500},
    {"a buy while long is ignored",
     kRise,
     {0, 1, 2},
     {},
     Capital10000,
     {{1, 10, 3, 11.5, 1000, ExitReason::kOpen, 0}},
     11500},
    {"a signal on the last bar has no next open", kRise, {3}, {}, Capital10000, {}, 10000},
    {"fills at the signal bar's close",
     kRise,
     {0},
     {2},
     [](Options& o) { o.capital = 10000, o.fill = Fill::kClose; },
     {{0, 10, 2, 11.2, 1000, ExitReason::kSignal, 0}},
     11200},
    {"a position still open at the end is valued at the last close",
     kRise,
     {0},
     {},
     Capital10000,
     {{1, 10, 3, 11.5, 1000, ExitReason::kOpen, 0}},
     11500},
};

PriceColumns Columns(const std::vector<BarRow>& bars, std::vector<double>* store, std::vector<int64_t>* times) {
  const size_t n = bars.size();
  store->resize(4 * n);
  times->resize(n);
  for (size_t i = 0; i < n; ++i) {
    (*store)[i] = bars[i].open;
    (*store)[n + i] = bars[i].high;
    (*store)[2 * n + i] = bars[i].low;
    (*store)[3 * n + i] = bars[i].close;
    (*times)[i] = 1577836800 + static_cast<int64_t>(i) * 86400;  // 2020-01-01 on
  }
  return PriceColumns{store->data(),         store->data() + n, store->data() + 2 * n,
                      store->data() + 3 * n, times->data(),     static_cast<int32_t>(n)};
}

Signals SignalsOf(const Case& c) {
  Signals s;
  s.buy.assign(c.bars.size(), 0);
  s.sell.assign(c.bars.size(), 0);
  for (int32_t b : c.buys) s.buy[b] = 1;
  for (int32_t b : c.sells) s.sell[b] = 1;
  s.buyPrice = c.buyPrices;
  return s;
}

void ExpectNear(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << what;
}

TEST(SimulatorCases, HandWorked) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> store;
    std::vector<int64_t> times;
    const PriceColumns prices = Columns(c.bars, &store, &times);
    Options options;
    c.set(options);
    const SimulatedRun run = Simulate(prices, SignalsOf(c), options, 0, prices.count - 1);
    ASSERT_EQ(run.trades.size(), c.trades.size());
    for (size_t i = 0; i < c.trades.size(); ++i) {
      const Trade& t = run.trades[i];
      const WantTrade& w = c.trades[i];
      EXPECT_EQ(t.entryBar, w.entryBar);
      ExpectNear(t.entryPrice, w.entryPrice, "entry price");
      EXPECT_EQ(t.exitBar, w.exitBar);
      ExpectNear(t.exitPrice, w.exitPrice, "exit price");
      EXPECT_EQ(t.shares, w.shares);
      EXPECT_EQ(t.reason, w.reason);
      EXPECT_EQ(t.barsHeld, w.exitBar - w.entryBar);
      ExpectNear(t.costs, w.costs, "costs");
    }
    ExpectNear(run.equity.back(), c.finalEquity, "final equity");
    EXPECT_EQ(run.skippedEntries, c.skipped);
    // Profit is what the cash gained: closed trades sum to the final cash.
    double profits = 0;
    for (const Trade& t : run.trades) profits += t.profit;
    ExpectNear(options.capital + profits, run.equity.back(), "capital + profits");
  }
}

TEST(SimulatorCases, EquityPerBarAndStatistics) {
  // kRise, one trade with fees: the equity at each close and the statistics it gives.
  std::vector<double> store;
  std::vector<int64_t> times;
  const PriceColumns prices = Columns(kRise, &store, &times);
  Options o;
  o.capital = 10000, o.feeBps = 10, o.minFee = 5, o.lot = 100;
  Signals s;
  s.buy = {1, 0, 0, 0};
  s.sell = {0, 0, 1, 0};
  const SimulatedRun run = Simulate(prices, s, o, 0, 3);
  const std::vector<double> want = {10000, 991 + 900 * 10.5, 991 + 900 * 11.2, 11240.74};
  for (size_t i = 0; i < want.size(); ++i) ExpectNear(run.equity[i], want[i], "equity " + std::to_string(i));
  const Statistics st = ComputeStatistics(run, prices);
  ExpectNear(Get(st, Stat::kTotalReturn), 0.124074, "total return");
  ExpectNear(Get(st, Stat::kBuyHoldReturn), 0.15, "buy and hold");
  EXPECT_EQ(Get(st, Stat::kTrades), 1);
  EXPECT_EQ(Get(st, Stat::kWinRate), 1);
  EXPECT_EQ(Get(st, Stat::kMaxDrawdown), 0);
  EXPECT_TRUE(std::isnan(Get(st, Stat::kMaxDrawdownPeak)));
  ExpectNear(Get(st, Stat::kExposure), 0.5, "exposure: held at the closes of bars 1 and 2");
  ExpectNear(Get(st, Stat::kCosts), 19.26, "costs");
  // Three bar returns r: their mean over their sample deviation, times sqrt(3 returns per 3/365.25 years).
  const double r[] = {want[1] / want[0] - 1, want[2] / want[1] - 1, want[3] / want[2] - 1};
  const double mean = (r[0] + r[1] + r[2]) / 3;
  const double var =
      ((r[0] - mean) * (r[0] - mean) + (r[1] - mean) * (r[1] - mean) + (r[2] - mean) * (r[2] - mean)) / 2;
  ExpectNear(Get(st, Stat::kSharpe), mean / std::sqrt(var) * std::sqrt(365.25), "sharpe");
  EXPECT_TRUE(std::isnan(Get(st, Stat::kSortino))) << "no bar lost";
}

TEST(SimulatorCases, DrawdownDatesAndRecovery) {
  // Equity through the closes (fill at the close, all in): 10, 12 (peak), 9 (trough), 11, 12.5 (recovered).
  const std::vector<BarRow> bars = {
      {10, 10, 10, 10}, {12, 12, 12, 12}, {9, 9, 9, 9}, {11, 11, 11, 11}, {12.5, 12.5, 12.5, 12.5}};
  std::vector<double> store;
  std::vector<int64_t> times;
  const PriceColumns prices = Columns(bars, &store, &times);
  Options o;
  o.capital = 1000, o.fill = Fill::kClose;
  Signals s;
  s.buy = {1, 0, 0, 0, 0};
  s.sell = {0, 0, 0, 0, 0};
  const Statistics st = ComputeStatistics(Simulate(prices, s, o, 0, 4), prices);
  ExpectNear(Get(st, Stat::kMaxDrawdown), 0.25, "12 to 9");
  EXPECT_EQ(Get(st, Stat::kMaxDrawdownPeak), 1);
  EXPECT_EQ(Get(st, Stat::kMaxDrawdownTrough), 2);
  EXPECT_EQ(Get(st, Stat::kMaxDrawdownRecovery), 4);
  EXPECT_EQ(Get(st, Stat::kLongestDrawdownBars), 3);
  EXPECT_EQ(Get(st, Stat::kLongestDrawdownDays), 3);
  EXPECT_EQ(Get(st, Stat::kOpenShares), 100);
  EXPECT_EQ(Get(st, Stat::kTrades), 0) << "the open position is no closed trade";
}

TEST(SimulatorCases, OrderFillRule) {
  struct Fill {
    double price, reference, open, high, low;
    bool fills;
    double at;
  };
  const Fill fills[] = {
      {11, 10, 10.2, 11.5, 10, true, 11},      // above the close before: traded through
      {11, 10, 11.3, 11.5, 11.1, true, 11.3},  // opened beyond it
      {11, 10, 10.2, 10.9, 10, false, 0},      // never reached
      {9, 10, 9.8, 10.2, 8.5, true, 9},        // below: reached from above
      {9, 10, 8.7, 9.2, 8.5, true, 8.7},       // opened below it
      {9, 10, 9.8, 10.2, 9.1, false, 0},       // never came down to it
  };
  for (const Fill& f : fills) {
    double at = -1;
    EXPECT_EQ(OrderFill(f.price, f.reference, f.open, f.high, f.low, &at), f.fills) << f.price << " " << f.open;
    if (f.fills) {
      EXPECT_EQ(at, f.at);
    }
  }
}

}  // namespace
}  // namespace abacor_backtest
