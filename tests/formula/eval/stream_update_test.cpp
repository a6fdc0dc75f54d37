// A live chart: bars are appended one at a time and the newest bar is
// replaced by ticks before the next one comes. With a window period that is
// computed from the data, the newest bar's period changes with its ticks;
// every bar must then hold what one calculation over the final bars gives.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "abacor/index_calculator.h"
#include "abacor/index_obj_creator.h"
#include "abacor/index_parser.h"
#include "formula/eval/value.h"
#include "support/owned_objects.h"
#include "support/series_harness.h"
#include "support/test_data_provider.h"

namespace {

constexpr int32_t kSlots = 64;

ParserPtr Compiled(const std::string& text) {
  ParserPtr parser(IndexObjCreator::CreateIndexParserObj());
  EXPECT_TRUE(parser->Compile(text, {}, {})) << text;
  return parser;
}

CalcPtr NewCalculator(IIndexParser* parser, IIndexDataProvider* provider) {
  CalcPtr calc(IndexObjCreator::CreateIndexCalculatorObj());
  calc->SetIndexParser(parser);
  calc->SetDataProvider(provider);
  return calc;
}

std::vector<double> Output(IIndexCalculator& calc, int32_t bars) {
  EXPECT_TRUE(calc.PublishResults());
  std::vector<double> values(static_cast<size_t>(bars));
  std::unique_ptr<bool[]> valid(new bool[static_cast<size_t>(bars)]);
  if (!calc.GetOutputValues(0, 0, bars - 1, values.data(), valid.get())) return {};
  for (int32_t i = 0; i < bars; ++i) {
    if (!valid[i]) values[static_cast<size_t>(i)] = INVALID_VALUE;
  }
  return values;
}

std::string FirstDifference(const std::vector<double>& got, const std::vector<double>& want) {
  if (got.size() != want.size()) return "sizes differ";
  for (size_t i = 0; i < got.size(); ++i) {
    const bool vg = HasValue(got[i]);
    if (vg == HasValue(want[i]) && (!vg || std::memcmp(&got[i], &want[i], sizeof(double)) == 0)) continue;
    return "bar " + std::to_string(i) + ": " + std::to_string(got[i]) + " streamed, " + std::to_string(want[i]) +
           " calculated";
  }
  return "";
}

// The report's case: closes 1, 2, 5 streamed with bar 1 first 9, then 2.
// SUM(C, IF(C>4,3,1)) on bar 2 is 1 + 2 + 5 = 8, not 1 + 9 + 5.
TEST(StreamUpdate, AComputedPeriodFollowsTheUpdatedNewestBar) {
  TestDataProvider provider;
  provider.barCount = kSlots;
  std::vector<double>& close = provider.fields[harness::CLOSE];
  close = {1.0, 9.0, 5.0};
  ParserPtr parser = Compiled("X:SUM(C,IF(C>4,3,1));");
  CalcPtr calc = NewCalculator(parser.get(), &provider);
  provider.totalBarCount = 1;
  ASSERT_TRUE(calc->Calculate(0, 0, false));
  provider.totalBarCount = 2;
  ASSERT_TRUE(calc->Calculate(1, 1, false));
  close[1] = 2.0;
  ASSERT_TRUE(calc->Calculate(1, 1, true));
  provider.totalBarCount = 3;
  ASSERT_TRUE(calc->Calculate(2, 2, false));
  const std::vector<double> x = Output(*calc, 3);
  EXPECT_EQ(x[0], 1.0);
  EXPECT_EQ(x[1], 2.0);
  EXPECT_EQ(x[2], 8.0);
}

class StreamUpdateFormulas : public ::testing::TestWithParam<const char*> {};

// Calculates bar b as a stream does: a formula whose values depend on later
// bars (the parser asks for a whole recalculation) gets every bar again.
bool Recalculate(IIndexParser& parser, IIndexCalculator& calc, int32_t b, bool force) {
  bool whole = false;
  if (parser.GetRecalcAll(&whole) && whole) return calc.Calculate(0, b, true);
  return calc.Calculate(b, b, force);
}

// Random closes streamed with random ticks; the periods jump between 0, 1 and
// larger values as the newest close moves.
TEST_P(StreamUpdateFormulas, EveryBarMatchesOneCalculation) {
  const std::string formula = GetParam();
  const ParserPtr parser = Compiled(formula);
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> cents(100, 900);
    std::uniform_int_distribution<int32_t> ticks(0, 3);
    TestDataProvider provider;
    provider.barCount = kSlots;
    std::vector<double>& open = provider.fields[harness::OPEN];
    std::vector<double>& close = provider.fields[harness::CLOSE];
    open.assign(kSlots, 5.0);
    close.assign(kSlots, 5.0);
    for (double& c : close) c = cents(rng) / 100.0;
    CalcPtr calc = NewCalculator(parser.get(), &provider);
    const int32_t bars = 40;
    for (int32_t b = 0; b < bars; ++b) {
      provider.totalBarCount = b + 1;
      ASSERT_TRUE(Recalculate(*parser, *calc, b, false));
      for (int32_t t = ticks(rng); t > 0; --t) {
        close[static_cast<size_t>(b)] = cents(rng) / 100.0;
        ASSERT_TRUE(Recalculate(*parser, *calc, b, true));
      }
    }
    const std::vector<double> streamed = Output(*calc, bars);
    CalcPtr whole = NewCalculator(parser.get(), &provider);
    ASSERT_TRUE(whole->Calculate(0, bars - 1, false));
    EXPECT_EQ(FirstDifference(streamed, Output(*whole, bars)), "") << formula << " seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, StreamUpdateFormulas,
                         ::testing::Values("X:SUM(C,IF(C>4,3,1));", "X:MA(C,MIN((C-O)*11,2));", "X:MA(C,ABS(C-O)*90);",
                                           "X:SUM(C,MOD(C*3,2)+1);", "X:WMA(C,IF(C>4,4,1));", "X:MULAR(C,IF(C>4,3,1));",
                                           "X:SMMA(C,IF(C>4,3,1));", "X:STD(C,IF(C>4,3,1));", "X:STDP(C,IF(C>4,3,0));",
                                           "X:VAR(C,IF(C>4,4,2));", "X:VARP(C,IF(C>6,3,1));",
                                           "X:AVEDEV(C,IF(C>4,3,1));", "X:DEVSQ(C,IF(C>4,3,0));",
                                           "X:COVAR(C,O,IF(C>4,3,1));", "X:RELATE(C,O,IF(C>4,3,2));",
                                           "X:VOLAT(C,IF(C>4,3,1));", "X:COUNT(C>5,IF(C>4,3,1));",
                                           "X:HHV(C,IF(C>4,3,1));", "X:LLVBARS(C,IF(C>4,3,1));",
                                           "X:BARSSINCEN(C>5,IF(C>4,3,1));", "X:XMA(C,IF(C>4,3,1));"));

}  // namespace
