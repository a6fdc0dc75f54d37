// abacor backtest as a user runs it: what bad options and bad files get, and
// the shape of what good ones print.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "cli_support.h"

namespace {

using cli_support::Result;
using cli_support::Sample;
using cli_support::WriteTemp;

// Every call here runs the backtest subcommand; Result carries the exit code and the printed text
// that the tests search.
Result Cli(const std::string& args) { return cli_support::Cli("backtest " + args); }

// The signal formula used throughout. Its only parameter is N, so any other --param is rejected as
// unused, and the single quotes keep it one shell argument.
const char kGolden[] = "'BUY:CROSS(MA(C,N),MA(C,20)); SELL:CROSS(MA(C,20),MA(C,N));'";

TEST(CliBacktest, HostileInputGetsAMessageAndAnExitCode) {
  // Bar 1 has an open and a low of 0, and the file's name lets the message cite "zero".
  const std::string zero = WriteTemp("zero.csv",
                                     "date,open,high,low,close,volume\n2000-01-03,1,2,0.5,1,10\n"
                                     "2000-01-04,0,2,0,1,10\n");
  // A bar whose high, 0.5, is below its low, 2.
  const std::string inverted = WriteTemp("inverted.csv", "date,open,high,low,close,volume\n2000-01-03,1,0.5,2,1,10\n");
  // Shared tail for the option cases, the formula with N=5, so that each case fails only on its
  // one bad option.
  const std::string golden = std::string(" --formula ") + kGolden + " --param N=5";
  struct Case {
    std::string args;
    int code;
    const char* says;
  };
  // Exit code 2 marks bad options and files, and 1 a formula that does not compile. says is
  // matched as a substring, so some entries give only the start of the message; bars in messages
  // count from 0, and files are named without directory or ".csv".
  const Case cases[] = {
      {"--formula 'BUY:1;SELL:0;'", 2, "backtest needs --bars FILE... and --formula"},
      {"--bars " + Sample() + golden + " --fee-bps -1", 2,
       "--fee-bps takes a number from 0 and below 10000, not \"-1\""},
      {"--bars " + Sample() + golden + " --lot 0", 2, "--lot takes a number above 0 up to 1e+09"},
      {"--bars " + Sample() + golden + " --stop-loss 100", 2, "--stop-loss takes a number from 0 and below 100"},
      {"--bars " + Sample() + golden + " --capital 1e400", 2, "--capital takes a number above 0"},
      {"--bars " + Sample() + golden + " --min-hold 1.5", 2, "--min-hold takes a whole number"},
      {"--bars " + Sample() + golden + " --fill open", 2, "--fill is next-open or close, not \"open\""},
      {"--bars " + Sample() + golden + " --split 1", 2, "--split takes the in-sample fraction"},
      {"--bars " + Sample() + golden + " --threads 0", 2, "--threads takes a whole number from 1 to 256"},
      {"--bars " + Sample() + golden + " --format xml", 2, "--format is table, csv or json"},
      {"--bars " + Sample() + golden + " --bogus 1", 2, "unknown option: --bogus"},
      {"--bars " + Sample() + " --formula " + kGolden + " --param N=9:5:1", 2, "the step must be positive, the stop"},
      {"--bars " + Sample() + " --formula " + kGolden + " --param N=1:1e9:1", 2, "at most 100000 values"},
      {"--bars " + Sample() + " --formula " + kGolden + " --param N=a:b", 2, "--param takes name=number"},
      {"--bars " + Sample() + " --formula " + kGolden + " --param N=5 --param K=1:3:1", 2,
       "--param K: no output of the formula uses this parameter"},
      {"--bars " + Sample() + " --formula " + kGolden + " --param N=5:10:5 --sort nonsense", 2,
       "--sort takes a statistic"},
      {"--bars " + Sample() + " --formula " + kGolden + " --param N=5:10:5 --svg x.svg", 2,
       "--svg draws a heat map of two swept parameters"},
      {"--bars " + Sample() + " " + Sample() + golden + " --trades t.csv", 2, "--trades takes one --bars file"},
      {"--bars " + Sample() + " --formula 'UP:C>O; DOWN:C<O;'", 2,
       "no output named BUY or ENTERLONG for the buy signal (name the signals, e.g. BUY:CROSS(MA(C,5),MA(C,20)); "
       "SELL:CROSS(MA(C,20),MA(C,5)); or choose the outputs with the buy and sell options); its outputs are UP, DOWN"},
      {"--bars " + Sample() + " --formula 'BUY:C>O; SELL:C<O;' --sell-price NOPE", 2,
       "the formula has no output named \"NOPE\" for the sell price"},
      {"--bars " + Sample() + " --formula 'BUY:MA(C,5; SELL:0;'", 1, "error 21 at line 1"},
      {"--bars /nonexistent.csv" + golden, 2, "/nonexistent.csv: cannot open the file"},
      {"--bars '/nonexistent/*.csv'" + golden, 2, "--bars /nonexistent/*.csv: no file matches"},
      {"--bars " + zero + golden, 2, "zero: bar 1 (2000-01-04) has prices no trade can happen at"},
      {"--bars " + inverted + golden, 2, "inverted: bar 0 (2000-01-03) has prices no trade can happen at"},
  };
  // Both code and text are checked for each case, and the arguments and output are printed on
  // failure.
  for (const Case& c : cases) {
    const Result r = Cli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

TEST(CliBacktest, ManyFilesGiveARowEachAndABadFileFailsOnlyItsOwn) {
  const std::string bad = WriteTemp("bad.csv", "not,a,bar,file\n");
  // The bad file sits between two good copies of the sample, so its failure must not stop the file
  // after it.
  const Result r =
      Cli("--bars " + Sample() + " " + bad + " " + Sample() + " --formula " + kGolden + " --param N=5 --format csv");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.rfind("symbol,bars,initial_capital,final_equity,total_return,", 0), 0u) << r.out;
  // The bad file still gets its row, with empty cells after its name.
  EXPECT_NE(r.out.find("\nbad,,,"), std::string::npos) << r.out;
  // The error is written as one CSV cell, so the quotes inside it are doubled.
  EXPECT_NE(r.out.find("bad.csv:1: missing column \"\"date\"\"\"\n"), std::string::npos)
      << "quoted as a csv cell: " << r.out;
  // The mean and median rows count only the two files that ran, both of 5550 bars.
  EXPECT_NE(r.out.find("\nmean (2 of 3),5550,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nmedian (2 of 3),5550,"), std::string::npos) << r.out;
}

std::string ReadFile(const std::string& path) {
  // Reads the whole file as bytes; a missing file yields an empty string, so the checks below fail
  // on its contents.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CliBacktest, PicturesOfARunAndOfAGrid) {
  const std::string run = testing::TempDir() + "run.svg", grid = testing::TempDir() + "grid.svg";
  // --from 5300 starts the run at bar 5300; the picture must hold the statistics table, the entry
  // marks and the shaded drawdowns.
  Result r = Cli("--bars " + Sample() + " --formula " + kGolden + " --param N=5 --from 5300 --svg " + run);
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string svg = ReadFile(run);
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find(">statistics</text>"), std::string::npos);
  EXPECT_NE(svg.find(">19.24%</text>"), std::string::npos) << "the total return of the table";
  EXPECT_NE(svg.find("fill=\"#ffb43f\""), std::string::npos) << "entry marks";
  EXPECT_NE(svg.find("fill-opacity=\"0.22\""), std::string::npos) << "drawdowns shaded";
  // M does not appear in kGolden, so sweeping it is refused with code 2.
  r = Cli("--bars " + Sample() + " --formula " + kGolden + " --param N=5:15:5 --param M=1:2:1 --svg " + grid);
  EXPECT_EQ(r.code, 2) << "M is not used: " << r.out;
  // Two swept parameters, N over 5, 10, 15 and M over 20, 30, 40, give a three-by-three grid;
  // --split 0.7 gives the in-sample fraction, and the rest is tested out of sample.
  r = Cli("--bars " + Sample() +
          " --formula 'BUY:CROSS(MA(C,N),MA(C,M)); SELL:CROSS(MA(C,M),MA(C,N));' "
          "--param N=5:15:5 --param M=20:40:10 --split 0.7 --svg " +
          grid);
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string map = ReadFile(grid);
  EXPECT_NE(map.find(">Sharpe ratio by N and M</text>"), std::string::npos);
  EXPECT_NE(map.find(">out-of-sample</text>"), std::string::npos);
  // The table opens with its header, and its rows are sorted by in-sample Sharpe ratio, best
  // first.
  EXPECT_EQ(r.out.find("N    M  is return  is sharpe"), 0u) << r.out;
  EXPECT_NE(r.out.find("\n10  40    317.50%      0.651"), std::string::npos)
      << "the best in-sample Sharpe first: " << r.out;
}

TEST(CliBacktest, JsonCarriesStatisticsAndTrades) {
  // Starting at bar 5000 of 5550 leaves 550 bars, the figure the stats report.
  const Result r = Cli("--bars " + Sample() + " --formula " + kGolden + " --param N=5 --from 5000 --format json");
  ASSERT_EQ(r.code, 0) << r.out;
  // rfind at position 0 checks that the output starts with this exact text: the file name without
  // ".csv", no look-ahead outputs, no walk-forward, and numbers written with a decimal point.
  EXPECT_EQ(r.out.rfind("{\"bars\":\"daily-ohlcv\",\"look_ahead\":[],\"walk_forward\":false,\"stats\":{\"start\":"
                        "\"2004-10-26\",\"end\":\"2006-12-29\",\"bars\":550.0,\"initial_capital\":1000000.0,",
                        0),
            0u)
      << r.out;
  // hindsight is null and trades follows it in the same object.
  EXPECT_NE(r.out.find("\"hindsight\":null,\"trades\":[{\"entry_date\":"), std::string::npos) << r.out;
}

}  // namespace
