// Periods at the edges of what a formula can write: none, one bar, exactly
// the bars there are, one more, the largest int32_t and the largest float.
// Every kernel gives the per-bar path's bits with them, through a whole
// range, a long stretch of new bars, appends and a tick, and a calculation
// with such a period succeeds as it does bar by bar.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "abacor/index_obj_creator.h"
#include "abacor/index_parser.h"
#include "support/executor_compare.h"
#include "support/owned_objects.h"
#include "support/rough_bars.h"

namespace {

constexpr int32_t kBars = 400;
constexpr int32_t kForward = 100;
constexpr int32_t kAppends = 3;
// The instrument's bars when the whole range is first calculated.
constexpr int32_t kFirstTotal = kBars - kForward - kAppends;

// One formula per kernel; N is the period under test.
const char* const kKernelFormulas[] = {
    "X:MA(C,N);",
    "X:SUM(C,N);",
    "X:STD(C,N);",
    "X:HHV(H,N);",
    "X:LLV(L,N);",
    "X:REF(C,N);",
    "X:EMA(C,N);",
    "X:EXPMA(C,N);",
    "X:SMA(C,N,1);",
    "X:MAX(C,MA(C,N));",
    "X:MIN(C,SUM(C,N));",
    "X:ABS(C-EMA(C,N));",
    "X:IF(C>O,SUM(C,N),HHV(H,N));",
    "X:IFN(C>O,STD(C,N),LLV(L,N));",
    "X:CROSS(C,REF(C,N));",
    "A:=MA(C,N);B:=SUM(C,N);X:CROSS(A,B);Y:REF(A,N);",
};

struct Period {
  const char* name;
  float value;
};

const Period kPeriods[] = {
    {"0", 0.0f},
    {"1", 1.0f},
    {"the first bar count", static_cast<float>(kFirstTotal)},
    {"the first bar count + 1", static_cast<float>(kFirstTotal + 1)},
    {"all the bars", static_cast<float>(kBars)},
    {"all the bars + 1", static_cast<float>(kBars + 1)},
    {"INT32_MAX", static_cast<float>(INT32_MAX)},
    {"the largest float", FLT_MAX},
};

TEST(ColumnPeriodLimits, EveryKernelGivesTheSameBitsWithThePeriodAtItsEdges) {
  ColumnExecutorSetting restore;
  const RoughBars bars = MakeRoughBars({0x5EED0030, kBars, true});
  ChartSteps steps;
  steps.forward = kForward;
  steps.appends = kAppends;
  for (const char* formula : kKernelFormulas) {
    for (const Period& p : kPeriods) {
      ParserPtr parser(IndexObjCreator::CreateIndexParserObj());
      ASSERT_TRUE(parser->Compile(formula, {"N"}, {p.value})) << formula;
      const ExecutorComparison c = CompareExecutor(*parser, bars, true, steps);
      EXPECT_EQ(c.agreement, Agreement::kSame) << formula << " with N = " << p.name << ": " << c.difference;
    }
  }
}

// A period written as a number beyond every integer type, and one at the
// int32_t limit, in the text itself.
TEST(ColumnPeriodLimits, LiteralPeriodsBeyondTheIntegerRange) {
  ColumnExecutorSetting restore;
  const RoughBars bars = MakeRoughBars({0x5EED0031, kBars, false});
  const char* const formulas[] = {
      "MA10:MA(CLOSE,22222222222222222222222222210);",
      "S:SUM(CLOSE,2147483647);",
      "S:STD(CLOSE,2147483648);",
      "R:REF(CLOSE,99999999999999999999);",
  };
  for (const char* formula : formulas) {
    ParserPtr parser(IndexObjCreator::CreateIndexParserObj());
    ASSERT_TRUE(parser->Compile(formula, {}, {})) << formula;
    for (const bool on : {false, true}) {
      SetColumnExecutor(on);
      RoughBarsProvider provider(bars, kBars, true);
      CalcPtr calc(IndexObjCreator::CreateIndexCalculatorObj());
      calc->SetIndexParser(parser.get());
      calc->SetDataProvider(&provider);
      EXPECT_TRUE(calc->Calculate(0, kBars - 1, false)) << formula << " with the executor " << (on ? "on" : "off");
    }
    const ExecutorComparison c = CompareExecutor(*parser, bars, true, ChartSteps{});
    EXPECT_EQ(c.agreement, Agreement::kSame) << formula << ": " << c.difference;
  }
}

}  // namespace
