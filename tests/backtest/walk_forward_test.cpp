// Walk-forward: a formula that looks at later bars is judged by the signals a
// live chart showed on each day, and a formula that does not gets the same
// signals either way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "backtester.h"
#include "look_ahead.h"
#include "support/rough_bars.h"

namespace abacor_backtest {
namespace {

// A zigzag with bounces smaller than 10 %: down from 100 to 70 with a bounce
// at bars 4 and 8, up to 98 with a dip at 15 and 19, and down again.
const double kZigzag[] = {100, 96, 92, 88, 90, 86, 82, 78, 80, 76, 72, 70, 74, 78, 82,
                          80,  84, 88, 92, 90, 94, 98, 94, 90, 86, 88, 84, 80, 76};
// Z is the zigzag ZIG(3,10). BUY fires on bar t when Z[t] > Z[t-1] and Z[t-1] < Z[t-2], so it
// fires one bar after a trough of Z. SELL mirrors this one bar after a peak. For example, the
// hindsight trough at bar 11 gives BUY on bar 12, and the trade enters at bar 13's open of 74.
const char kTurns[] = "Z:=ZIG(3,10); BUY:Z>REF(Z,1) AND REF(Z,1)<REF(Z,2); SELL:Z<REF(Z,1) AND REF(Z,1)>REF(Z,2);";

// Bars whose open is the close before, from 2020-01-01 on.
BarSet BarsOf(const double* closes, size_t n) {
  std::vector<abacor_host::Bar> bars(n);
  // Seeding with the first close makes bar 0 open at its own close. closes must hold n values and
  // n must be at least one, because closes[0] is read before the loop runs.
  double before = closes[0];
  for (size_t i = 0; i < n; ++i) {
    abacor_host::Bar& b = bars[i];
    // Bars are exactly one day of seconds apart, counted from a fixed Unix time.
    b.time = 1577836800 + static_cast<int64_t>(i) * 86400;
    b.open = before;
    b.close = closes[i];
    // High and low span only the open and the close, so bars have no wicks. For example, bar 4
    // opens at 88 and closes at 90, giving a high of 90 and a low of 88.
    b.high = std::max(b.open, b.close);
    b.low = std::min(b.open, b.close);
    b.volume = 1000;
    before = closes[i];
  }
  BarSet set;
  std::string error;
  // This is EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
  // returning void. A failed Set still returns the set, and the test goes on.
  EXPECT_TRUE(set.Set("zigzag", std::move(bars), &error)) << error;
  return set;
}

// One expected trade: the bar index and price at entry and at exit, and why the trade closed.
struct Leg {
  int32_t entryBar;
  double entryPrice;
  int32_t exitBar;
  double exitPrice;
  ExitReason reason;
};

// The size check is fatal, so the loop never indexes past either vector. Prices are compared
// exactly because every expected price is a bar open copied unchanged from kZigzag.
void ExpectTrades(const SimulatedRun& run, const std::vector<Leg>& want) {
  ASSERT_EQ(run.trades.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(run.trades[i].entryBar, want[i].entryBar) << i;
    EXPECT_EQ(run.trades[i].entryPrice, want[i].entryPrice) << i;
    EXPECT_EQ(run.trades[i].exitBar, want[i].exitBar) << i;
    EXPECT_EQ(run.trades[i].exitPrice, want[i].exitPrice) << i;
    EXPECT_EQ(run.trades[i].reason, want[i].reason) << i;
  }
}

TEST(WalkForward, ZigzagInHindsightIsNotWhatTheChartShowed) {
  BarSet bars = BarsOf(kZigzag, std::size(kZigzag));
  Options options;
  options.capital = 10000;
  Backtester tester;
  abacor_host::CompileError compileError;
  std::string error;
  ASSERT_TRUE(tester.Prepare(kTurns, {}, options, &compileError, &error)) << error;
  Report report;
  ASSERT_TRUE(tester.Run(bars, 0, bars.Count() - 1, &report, &error)) << error;
  // The options never set walkForward. The report must still run walk-forward and keep a hindsight
  // result once ZIG is found among the look-ahead functions.
  EXPECT_EQ(report.lookAhead, std::vector<std::string>{"ZIG"});
  ASSERT_TRUE(report.walkForward);
  ASSERT_TRUE(report.hasHindsight);
  // In hindsight the zigzag knows the true trough (70, bar 11) and peak (98, bar 21): in at the
  // open after the turn showed (bar 13, 74), out likewise (bar 23, 94).
  ExpectTrades(report.hindsight.run, {{13, 74, 23, 94, ExitReason::kSignal}});
  // On each day the chart's last leg ran to that day's extreme: the bounce at bar 4 looked like
  // a trough (in at 90), the dip at 15 like a peak (out at 80), the bounce at 25 like a trough.
  ExpectTrades(report.result.run, {{5, 90, 16, 80, ExitReason::kSignal}, {26, 88, 28, 76, ExitReason::kOpen}});
  // Worked numbers: the single hindsight trade 74→94 gains 20/74 ≈ 27 %. The walk-forward trades
  // 90→80 (−11.1 %) and 88→76 (−13.6 %) compound to about 0.889 × 0.864 ≈ 0.768, a loss near 23 %,
  // with the whole capital in each trade.
  EXPECT_GT(Get(report.hindsight.stats, Stat::kTotalReturn), 0.25);
  EXPECT_LT(Get(report.result.stats, Stat::kTotalReturn), -0.2);
}

TEST(WalkForward, LookAheadFunctionsAreNamedFromTheFunctionTable) {
  // Names come back upper-case, in order of first appearance, whatever case they were written in.
  // REFX inside braces, BACKSET inside quotes and an output merely named zigzag are not reported.
  EXPECT_EQ(LookAheadFunctions("Z:ZIG(3,10); {REFX(C,1)} T:DRAWTEXT(C>O,H,'BACKSET'); N:currbarscount; "
                               "zigzag:MA(C,5); P:peak(3,5,1);"),
            (std::vector<std::string>{"ZIG", "CURRBARSCOUNT", "PEAK"}));
  // CROSS, MA and REF only read the current and earlier bars, so nothing is reported.
  EXPECT_TRUE(LookAheadFunctions("BUY:CROSS(MA(C,5),MA(C,20)); SELL:REF(C,1)>C;").empty());
}

// Random signal formulas of functions that do not look at later bars.
class FormulaMaker {
 public:
  // A given seed always yields the same formulas. The generator is shared by every call, so the
  // order of calls decides each text.
  explicit FormulaMaker(uint32_t seed) : rng_(seed) {}

  // Recursion stops at depth 0, or with a one-in-three chance at each level, by returning an atom.
  // n is a period from 1 to 12. Both a and n are drawn before the switch, so the generator
  // advances even when n goes unused.
  std::string Series(int depth) {
    static const char* const kAtoms[] = {"C", "O", "H", "L", "VOL", "(C+O)/2", "AMOUNT"};
    if (depth <= 0 || Pick(3) == 0) return kAtoms[Pick(std::size(kAtoms))];
    const std::string a = Series(depth - 1), n = std::to_string(1 + Pick(12));
    // Pick(13) yields 0 to 12; 12 falls to the default case, COUNT.
    switch (Pick(13)) {
      case 0: return "MA(" + a + "," + n + ")";
      case 1: return "EMA(" + a + "," + n + ")";
      case 2: return "SMA(" + a + "," + n + ",1)";
      case 3: return "HHV(" + a + "," + n + ")";
      case 4: return "LLV(" + a + "," + n + ")";
      case 5: return "REF(" + a + "," + n + ")";
      case 6: return "SUM(" + a + "," + n + ")";
      case 7: return "STD(" + a + "," + n + ")";
      case 8: return "MAX(" + a + "," + Series(depth - 1) + ")";
      case 9: return "ABS(" + a + "-" + Series(depth - 1) + ")";
      case 10: return "IF(" + Condition(depth - 1) + "," + a + "," + Series(depth - 1) + ")";
      case 11: return "BARSLAST(" + Condition(depth - 1) + ")";
      default: return "COUNT(" + Condition(depth - 1) + "," + n + ")";
    }
  }

  // At depth 0 only the three plain comparisons can be picked. So AND, OR, EVERY and EXIST always
  // recurse with depth-1 ≥ 0 and never go negative. a and b are built first even when the chosen
  // case discards them.
  std::string Condition(int depth) {
    const std::string a = Series(depth), b = Series(depth);
    switch (depth <= 0 ? Pick(3) : Pick(7)) {
      case 0: return a + ">" + b;
      case 1: return a + "<" + b;
      case 2: return "CROSS(" + a + "," + b + ")";
      case 3: return Condition(depth - 1) + " AND " + Condition(depth - 1);
      case 4: return Condition(depth - 1) + " OR " + Condition(depth - 1);
      // The EVERY and EXIST window is 1 to 5 bars.
      case 5: return "EVERY(" + Condition(depth - 1) + "," + std::to_string(1 + Pick(5)) + ")";
      default: return "EXIST(" + Condition(depth - 1) + "," + std::to_string(1 + Pick(5)) + ")";
    }
  }

 private:
  // Reduces the generator's output modulo n into 0..n-1.
  uint32_t Pick(size_t n) { return static_cast<uint32_t>(rng_() % n); }
  std::mt19937 rng_;
};

template <class Vector>
bool SameBits(const Vector& a, const Vector& b) {
  // Compares raw bytes, so NaNs with the same bit pattern match where == would call them unequal.
  // It also tells −0 from +0. The element type must be double-sized.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

TEST(WalkForward, WithoutLookAheadTheWholeHistoryGivesTheSameSignals) {
  FormulaMaker make(20261213);
  int compared = 0;
  size_t fired = 0, priced = 0;
  // There are two bar sets of 260 bars with 40 formulas each, giving 80 comparisons. make is not
  // reset between them, so the second bar set gets fresh formulas.
  for (uint64_t seed : {3u, 11u}) {
    RoughBarsSpec spec;
    spec.seed = seed;
    spec.bars = 260;
    for (int f = 0; f < 40; ++f) {
      const std::string text =
          "BUY:" + make.Condition(2) + "; SELL:" + make.Condition(2) + "; P:" + make.Series(2) + ";";
      SCOPED_TRACE(text);
      // Bars read one by one and as columns.
      RoughBarsProvider bars(MakeRoughBars(spec), spec.bars, f % 2 == 0);
      abacor_host::FormulaRunner runner;
      abacor_host::CompileError compileError;
      ASSERT_TRUE(runner.Compile(text, {}, &compileError)) << compileError.message;
      // The generated text must not be flagged as looking ahead; only then must hindsight and
      // walk-forward agree.
      ASSERT_TRUE(LookAheadFunctions(text).empty());
      Options options;
      // Naming output P as the buy price makes P's series part of the comparison, bit for bit.
      options.buyPrice = "P";
      SignalOutputs outputs;
      std::string error;
      ASSERT_TRUE(FindSignalOutputs(runner, options, &outputs, &error)) << error;
      Signals whole, walked;
      // Both signal sets come from the same runner and bars. One uses the whole history, the other
      // as the chart saw it bar by bar. For formulas that only look back, every buy, sell and
      // price must match.
      ASSERT_TRUE(HindsightSignals(&runner, &bars, outputs, &whole));
      ASSERT_TRUE(WalkForwardSignals(&runner, &bars, outputs, &walked));
      EXPECT_EQ(whole.buy, walked.buy);
      EXPECT_EQ(whole.sell, walked.sell);
      EXPECT_TRUE(SameBits(whole.buyPrice, walked.buyPrice));
      ++compared;
      // fired adds both signals per bar, and priced counts bars where P has a value.
      for (size_t b = 0; b < whole.buy.size(); ++b) {
        fired += whole.buy[b] + whole.sell[b];
        priced += !std::isnan(whole.buyPrice[b]);
      }
    }
  }
  EXPECT_EQ(compared, 80);
  // The comparison means something only if signals fire and prices have values.
  EXPECT_GT(fired, 1000u);
  EXPECT_GT(priced, 4000u);
}

TEST(WalkForward, ForcedOnAFormulaWithoutLookAheadChangesNothing) {
  std::vector<double> closes;
  std::mt19937 rng(7);
  double c = 50;
  // Each step moves the close by −1.00 to +1.00 in 0.01 steps, since rng() % 201 is 0..200. The
  // close is floored at 1.0, so prices stay positive.
  for (int i = 0; i < 400; ++i) closes.push_back(c = std::max(1.0, c + (static_cast<int>(rng() % 201) - 100) / 100.0));
  BarSet bars = BarsOf(closes.data(), closes.size());
  Options options;
  // Walk-forward is forced on a formula with no look-ahead. The stop loss adds exits that are not
  // signals to both runs.
  options.walkForward = true;
  options.stopLoss = 4;
  Backtester tester;
  abacor_host::CompileError compileError;
  std::string error;
  ASSERT_TRUE(
      tester.Prepare("BUY:CROSS(MA(C,5),MA(C,20)); SELL:CROSS(MA(C,20),MA(C,5));", {}, options, &compileError, &error));
  Report report;
  ASSERT_TRUE(tester.Run(bars, 0, bars.Count() - 1, &report, &error));
  ASSERT_TRUE(report.walkForward && report.hasHindsight);
  EXPECT_TRUE(report.lookAhead.empty());
  // More than three trades ensures the equal equity curves compare real trading, not two flat
  // lines.
  EXPECT_GT(report.result.run.trades.size(), 3u);
  // Bitwise equality requires every equity value to match, NaNs included.
  EXPECT_TRUE(SameBits(report.result.run.equity, report.hindsight.run.equity));
}

TEST(Signals, MissingOutputsAreNamed) {
  struct Case {
    const char* formula;
    const char* buy;
    const char* want;
  };
  // An empty buy leaves the default names. "up" finds output UP whatever its case, so the error
  // moves on to the sell signal. "nope" matches nothing, and the message lists the outputs.
  // EnterLong/ExitLong match the default names in mixed case.
  const Case cases[] = {
      {"UP:C>O; DOWN:C<O;", "", "no output named BUY or ENTERLONG for the buy signal"},
      {"UP:C>O; DOWN:C<O;", "up", "no output named SELL or EXITLONG for the sell signal"},
      {"BUY:C>O; SELL:C<O;", "nope",
       "the formula has no output named \"nope\" for the buy signal; its outputs are BUY, SELL"},
      {"EnterLong:C>O; ExitLong:C<O;", "", ""},
  };
  for (const Case& c : cases) {
    Backtester tester;
    Options options;
    options.buy = c.buy;
    abacor_host::CompileError compileError;
    std::string error;
    const bool ok = tester.Prepare(c.formula, {}, options, &compileError, &error);
    // An empty want means Prepare must succeed. find("") returns 0, so the next check then passes
    // whatever error holds.
    EXPECT_EQ(ok, c.want[0] == '\0') << c.formula;
    EXPECT_NE(error.find(c.want), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace abacor_backtest
