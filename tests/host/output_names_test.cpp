// The names a host shows for outputs: as the formula wrote them, readable
// ones for outputs without a name, never two alike.
#include "csv_provider.h"
#include "formula_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using abacor_host::CompileError;
using abacor_host::FormulaRunner;

struct NameCase {
  const char* formula;
  std::vector<std::string> names;
  std::vector<bool> named;
};

const NameCase kCases[] = {
    {"MA5:MA(CLOSE,5);Up:C>O;", {"MA5", "Up"}, {true, true}},
    {"ma5 : ma(close,5);  dIf:C-O;", {"ma5", "dIf"}, {true, true}},
    // Assignments make no output; comments and blank lines are no statements.
    {"{a note; with: colons}\nX:=C*2;\n\nY:X+1;", {"Y"}, {true}},
    // An unnamed output is named by its expression, without its attributes.
    {"C;  C > O,COLORRED;REF(C,1),LINETHICK2;", {"C", "C > O", "REF(C,1)"}, {false, false, false}},
    // Two alike get a number; a long expression gets its place.
    {"C;C;(HIGH+LOW+CLOSE+OPEN)/4-MA(CLOSE,20)*1.5;", {"C", "C_2", "OUT3"}, {false, false, false}},
    // Drawing functions are named by the function.
    {"A:C;STICKLINE(C>O,O,C,2,0);drawtext(c>o,l,'a,b:c');", {"A", "STICKLINE", "DRAWTEXT"}, {true, false, false}},
    // Line breaks end statements as a `;` does.
    {"A:C\nB:O\nH-L", {"A", "B", "H-L"}, {true, true, false}},
    // Names in Chinese come back in UTF-8 as written.
    {"\xE5\x9D\x87\xE7\xBA\xBF:MA(C,5);", {"\xE5\x9D\x87\xE7\xBA\xBF"}, {true}},
};

TEST(OutputNames, AsWrittenAndReadable) {
  for (const NameCase& c : kCases) {
    FormulaRunner runner;
    CompileError error;
    ASSERT_TRUE(runner.Compile(c.formula, {}, &error)) << c.formula << ": " << error.message;
    std::vector<std::string> names;
    std::vector<bool> named;
    for (const auto& n : runner.OutputNames()) {
      names.push_back(n.text);
      named.push_back(n.named);
    }
    EXPECT_EQ(names, c.names) << c.formula;
    EXPECT_EQ(named, c.named) << c.formula;
  }
}

TEST(OutputNames, ReadOutputsCarriesThemAndAFailedCompileDropsThem) {
  abacor_host::CsvBarProvider bars;
  std::string loadError;
  ASSERT_TRUE(bars.Load(std::string(ABACOR_TEST_DATA) + "/daily-ohlcv.csv", &loadError)) << loadError;
  FormulaRunner runner;
  CompileError error;
  ASSERT_TRUE(runner.Compile("Fast:MA(C,5);C>O;", {}, &error)) << error.message;
  ASSERT_TRUE(runner.Calculate(&bars, 0, 9));
  const auto outputs = runner.ReadOutputs(0, 9);
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].name, "Fast");
  EXPECT_TRUE(outputs[0].named);
  EXPECT_EQ(outputs[1].name, "C>O");
  EXPECT_FALSE(outputs[1].named);
  EXPECT_FALSE(runner.Compile("X:MA(C,5", {}, &error));
  EXPECT_TRUE(runner.OutputNames().empty());
}

}  // namespace
