// A window aggregate is a function of the values in its window: loading
// older history in front of the bars (every bar renumbered), starting the
// calculation anywhere, stepping forward in random strides and reticking the
// newest bar leave the 64 bits of every window that lies inside the common
// bars unchanged. On rough data (NaN, infinities, zeros, failed reads,
// exact ties), bar by bar and column by column.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "abacor/index_calculator.h"
#include "abacor/index_obj_creator.h"
#include "abacor/index_parser.h"
#include "formula/eval/index_calculator.h"
#include "formula/eval/value.h"
#include "support/owned_objects.h"
#include "support/rough_bars.h"

namespace {

constexpr int32_t kShrink = ABACOR_SANITIZED_BUILD ? 3 : 1;
constexpr int32_t kClose = 4;  // field ids of the rough bars
constexpr int32_t kHigh = 1;
constexpr int32_t kLow = 3;

// Every window aggregate, alone, nested and with a period that changes from
// bar to bar. Each reads at most kReach bars back.
constexpr int32_t kReach = 40;
const char* const kFormulas[] = {
    "A:SUM(C,7);",
    "A:SUM(C,IF(C>O,3,9));",
    "A:MA(C,5);",
    "A:MA(C,20);",
    "A:MA(C,IF(C>O,1,6));",
    "A:WMA(C,6);",
    "A:WMA(H,IF(C>O,2,5));",
    "A:MULAR(C/O,4);",
    "A:MULAR(C,3);",
    "A:SMMA(C,5);",
    "A:STD(C,2);",
    "A:STD(C,8);",
    "A:STDP(C,IF(C>O,2,7));",
    "A:VAR(C,3);",
    "A:VARP(C,8);",
    "A:DEVSQ(C,8);",
    "A:AVEDEV(C,8);",
    "A:COVAR(C,O,8);",
    "A:RELATE(C,H,8);",
    "A:VOLAT(C,8);",
    "A:XMA(C,5);",
    "A:STD(SUM(C,3),6)+WMA(MA(C,4),5)+AVEDEV(STD(C,4),3);",
    "M:=MA(C,4);A:SUM(M,9)+STD(M,5)+COVAR(M,C,6)+MULAR(M/C,3);",
};

ParserPtr Compiled(const std::string& text) {
  ParserPtr parser(IndexObjCreator::CreateIndexParserObj());
  EXPECT_TRUE(parser->Compile(text, {}, {})) << text;
  return parser;
}

CalcPtr NewCalculator(IIndexParser* parser, IIndexDataProvider* provider, bool columns) {
  CalcPtr calc(IndexObjCreator::CreateIndexCalculatorObj());
  calc->SetIndexParser(parser);
  calc->SetDataProvider(provider);
  static_cast<CIndexCalculator*>(calc.get())->SetColumnExecutor(columns);
  return calc;
}

// Output 0, published; no value as INVALID_VALUE.
std::vector<double> Output(IIndexCalculator& calc, int32_t bars) {
  EXPECT_TRUE(calc.PublishResults());
  std::vector<double> values(bars);
  std::unique_ptr<bool[]> valid(new bool[bars]);
  if (!calc.GetOutputValues(0, 0, bars - 1, values.data(), valid.get())) return {};
  for (int32_t i = 0; i < bars; ++i) {
    if (!valid[i]) values[i] = INVALID_VALUE;
  }
  return values;
}

// Bars from..size-1 of `shorter` against the same bars of `longer`, which
// has `shift` bars more in front: the same bits, or no value in both.
::testing::AssertionResult SameBits(const std::vector<double>& shorter, const std::vector<double>& longer,
                                    int32_t shift, int32_t from) {
  for (size_t i = static_cast<size_t>(from); i < shorter.size(); ++i) {
    const double a = shorter[i];
    const double b = longer[i + static_cast<size_t>(shift)];
    if (HasValue(a) == HasValue(b) && (!HasValue(a) || std::memcmp(&a, &b, sizeof a) == 0)) continue;
    return ::testing::AssertionFailure() << "bar " << i << ": " << a << " without the history, " << b << " with it";
  }
  return ::testing::AssertionSuccess();
}

// The bars from `first` on.
RoughBars Tail(const RoughBars& all, int32_t first) {
  RoughBars tail;
  tail.bars = all.bars - first;
  for (size_t f = 0; f < all.values.size(); ++f) {
    if (all.values[f].empty()) continue;
    tail.values[f].assign(all.values[f].begin() + first, all.values[f].end());
    tail.fails[f].assign(all.fails[f].begin() + first, all.fails[f].end());
  }
  tail.timeFails.assign(all.timeFails.begin() + first, all.timeFails.end());
  return tail;
}

// Calculates bars first..last as a stream does: a formula whose values
// depend on later bars (the parser asks for a whole recalculation) gets
// every bar again.
bool Recalculate(IIndexParser& parser, IIndexCalculator& calc, int32_t first, int32_t last, bool force) {
  bool whole = false;
  if (parser.GetRecalcAll(&whole) && whole) return calc.Calculate(0, last, true);
  return calc.Calculate(first, last, force);
}

// A tick on the newest of `total` bars, as RoughBarsProvider::Retick makes it.
void Retick(RoughBars* bars, int32_t total, double delta) {
  const size_t last = static_cast<size_t>(total - 1);
  double& close = bars->values[kClose][last];
  close += delta;
  bars->values[kHigh][last] = std::max(bars->values[kHigh][last], close);
  bars->values[kLow][last] = std::min(bars->values[kLow][last], close);
}

class WindowHistory : public ::testing::TestWithParam<const char*> {};

// The chart first shows `shown` bars; then history of a random length is
// loaded in front, and the calculation over all bars runs from a random
// start in random strides, appending bars and reticking the newest one.
TEST_P(WindowHistory, PrependedHistoryKeepsTheBitsOfEveryWindow) {
  const std::string formula = GetParam();
  const ParserPtr parser = Compiled(formula);
  const int32_t shown = 240 / kShrink;
  for (uint64_t trial = 0; trial < 6; ++trial) {
    std::mt19937_64 rng(0xC0FFEE + trial * 7919);
    const int32_t history = 1 + static_cast<int32_t>(rng() % (300 / kShrink));
    const bool columns = (trial % 2) == 0;
    RoughBars all = MakeRoughBars({0xA11CE + trial, history + shown, true});

    // The calculation over history and shown bars, as a stream would run it.
    RoughBarsProvider withHistory(all, 0, columns);
    const CalcPtr calc = NewCalculator(parser.get(), &withHistory, columns);
    const int32_t start = static_cast<int32_t>(rng() % static_cast<uint64_t>(history + shown / 2));
    int32_t total = start + 1 + static_cast<int32_t>(rng() % 40);
    total = std::min(total, all.bars);
    withHistory.SetTotal(total);
    ASSERT_TRUE(calc->Calculate(start, total - 1, false));
    while (total < all.bars) {
      if (rng() % 3 == 0) {
        const double delta = 0.01 * static_cast<double>(1 + rng() % 4);
        withHistory.Retick(delta);
        Retick(&all, total, delta);
        ASSERT_TRUE(Recalculate(*parser, *calc, total - 1, total - 1, true));
      }
      const int32_t next = std::min(all.bars, total + 1 + static_cast<int32_t>(rng() % 12));
      withHistory.SetTotal(next);
      ASSERT_TRUE(Recalculate(*parser, *calc, total - static_cast<int32_t>(rng() % 2), next - 1, false));
      total = next;
    }
    const std::vector<double> longer = Output(*calc, all.bars);

    // The shown bars alone, calculated from their first bar.
    RoughBarsProvider withoutHistory(Tail(all, history), shown, columns);
    const CalcPtr alone = NewCalculator(parser.get(), &withoutHistory, columns);
    ASSERT_TRUE(alone->Calculate(0, shown - 1, false));
    const std::vector<double> shorter = Output(*alone, shown);

    const int32_t from = std::max(kReach, start - history);
    EXPECT_TRUE(SameBits(shorter, longer, history, from))
        << formula << " trial " << trial << ", " << history << " bars of history, start " << start
        << (columns ? ", columns" : ", bar by bar");
    const auto valued = std::count_if(shorter.begin() + from, shorter.end(), [](double v) { return HasValue(v); });
    EXPECT_GT(valued, 0) << formula << " trial " << trial << " has no value to compare";
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowHistory, ::testing::ValuesIn(kFormulas));

}  // namespace
