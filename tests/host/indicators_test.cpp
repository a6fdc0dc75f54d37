// The standard indicators: each compiles with its usual parameters, names
// every parameter in its formula, and calculates values on the sample; the
// table reads the same by name and as JSON.
#include "indicators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <string>

#include "csv_provider.h"
#include "formula_runner.h"

namespace {

using abacor_host::Indicator;
using abacor_host::kIndicators;

// Each table entry is checked in turn. Names must be unique and all capital letters. Every named
// parameter must appear in the formula between characters that cannot belong to a name, so SHORT
// is not found inside a longer word, and its default must lie within min and max. The formula then
// compiles with the defaults and must give finite values on each of the sample's last 100 bars.
TEST(IndicatorsTest, EachCompilesAndCalculatesWithItsUsualParameters) {
  abacor_host::CsvBarProvider bars;
  std::string error;
  ASSERT_TRUE(bars.Load(std::string(ABACOR_TEST_DATA) + "/daily-ohlcv.csv", &error)) << error;
  const int32_t last = static_cast<int32_t>(bars.Bars().size()) - 1;
  std::set<std::string> names;
  for (const Indicator& indicator : kIndicators) {
    SCOPED_TRACE(indicator.name);
    EXPECT_TRUE(names.insert(indicator.name).second) << "one entry per name";
    EXPECT_TRUE(std::regex_match(indicator.name, std::regex("[A-Z]+")));
    for (const auto& p : indicator.params) {
      // A parameter entry with a null name is skipped and takes no part in the checks.
      if (!p.name) continue;
      EXPECT_TRUE(std::regex_search(indicator.formula, std::regex("[^A-Z0-9_]" + std::string(p.name) + "[^A-Z0-9_]")))
          << p.name << " is not in the formula";
      EXPECT_LE(p.min, p.value);
      EXPECT_LE(p.value, p.max);
    }
    abacor_host::FormulaRunner runner;
    abacor_host::CompileError compileError;
    ASSERT_TRUE(runner.Compile(indicator.formula, abacor_host::IndicatorDefaults(indicator), &compileError))
        << compileError.message;
    ASSERT_TRUE(runner.Calculate(&bars, 0, last));
    for (const auto& output : runner.ReadOutputs(last - 99, last)) {
      int values = 0;
      for (double v : output.values) values += std::isfinite(v) ? 1 : 0;
      EXPECT_EQ(values, 100) << output.name << " has a value on each of the last 100 bars";
    }
  }
}

// Lookup ignores case and refuses an empty name. IndicatorDefaults gives name and default pairs in
// table order, and MACD's first is SHORT at 12. The JSON keeps the table's order, so entry 3 is
// KDJ, and each parameter carries name, value, min, max and description.
TEST(IndicatorsTest, FoundByNameInAnyCaseAndListedAsJson) {
  ASSERT_NE(abacor_host::FindIndicator("macd"), nullptr);
  EXPECT_STREQ(abacor_host::FindIndicator("Macd")->name, "MACD");
  EXPECT_EQ(abacor_host::FindIndicator("MACDX"), nullptr);
  EXPECT_EQ(abacor_host::FindIndicator(""), nullptr);
  const auto defaults = abacor_host::IndicatorDefaults(*abacor_host::FindIndicator("MACD"));
  ASSERT_EQ(defaults.size(), 3u);
  EXPECT_EQ(defaults[0], (std::pair<std::string, float>{"SHORT", 12}));
  const nlohmann::json all = abacor_host::IndicatorsJson();
  ASSERT_EQ(all.size(), sizeof(kIndicators) / sizeof(kIndicators[0]));
  const nlohmann::json& kdj = all[3];
  EXPECT_EQ(kdj["name"], "KDJ");
  EXPECT_EQ(kdj["formula"], kIndicators[3].formula);
  ASSERT_EQ(kdj["params"].size(), 3u);
  EXPECT_EQ(
      kdj["params"][0],
      nlohmann::json({{"name", "N"}, {"value", 9.0}, {"min", 1.0}, {"max", 100.0}, {"description", "range period"}}));
}

}  // namespace
