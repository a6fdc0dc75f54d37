/*
 * Tests the CSV bar provider that the host reads price bars from. Load reads a file and Parse
 * reads text under a name used in its messages. After either, GetFieldValue, GetFieldColumn,
 * GetBarTime, GetBarIndexByTime and GetPeriod answer from the parsed bars. SetVisibleCount cuts
 * every later read to the first bars. ParseDateTime and FormatDateTime convert between date text
 * and epoch seconds in local time, so the fixture pins TZ before each test.
 */
#include "csv_provider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

using abacor_host::CsvBarProvider;

namespace {

class CsvProviderTest : public ::testing::Test {
 protected:
  // Dates are read as local time, and pinning Asia/Shanghai makes the epoch values the same
  // wherever the tests run. tzset makes the C library take up the new TZ.
  void SetUp() override {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
  }
};

// The sample has 5550 bars. Bar 0 has no earlier close, so field 15 fails there; on bar 1 it reads
// 3.08, bar 0's close. Reading bar n, one past the end, fails. Daily dates give period type 3 with
// multiplier 1.
TEST_F(CsvProviderTest, ReadsTheShippedSample) {
  CsvBarProvider p;
  std::string error;
  ASSERT_TRUE(p.Load(std::string(ABACOR_TEST_DATA) + "/daily-ohlcv.csv", &error)) << error;
  int32_t n = 0;
  ASSERT_TRUE(p.GetBarCount(&n));
  EXPECT_EQ(n, 5550);
  double v = 0;
  // 1985-01-02,3.18,3.18,3.08,3.08,1870906
  ASSERT_TRUE(p.GetFieldValue(2, 0, &v));
  EXPECT_DOUBLE_EQ(v, 3.18);
  ASSERT_TRUE(p.GetFieldValue(3, 0, &v));
  EXPECT_DOUBLE_EQ(v, 3.08);
  ASSERT_TRUE(p.GetFieldValue(6, 0, &v));
  EXPECT_DOUBLE_EQ(v, 1870906);
  EXPECT_FALSE(p.GetFieldValue(5, 0, &v)) << "no amount column";
  EXPECT_FALSE(p.GetFieldValue(15, 0, &v)) << "no previous close on the first bar";
  ASSERT_TRUE(p.GetFieldValue(15, 1, &v));
  EXPECT_DOUBLE_EQ(v, 3.08);
  EXPECT_FALSE(p.GetFieldValue(4, n, &v));
  int32_t type = 0, mult = 0;
  p.GetPeriod(&type, &mult);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(mult, 1);
  int64_t t = 0;
  ASSERT_TRUE(p.GetBarTime(0, &t));
  EXPECT_EQ(abacor_host::FormatDateTime(t, false), "1985-01-02");
}

// Dashes, slashes or eight plain digits are accepted, with an optional time after a blank or T.
// Seconds are read, but the display stops at minutes, as 09:30:15 shows. Impossible days and
// months, day-first order, hour 25 and empty text are refused.
TEST_F(CsvProviderTest, DateFormatsAreLocalTime) {
  struct Case {
    const char* text;
    bool ok;
    const char* shown;
  };
  const Case cases[] = {
      {"2006-12-29", true, "2006-12-29 00:00"},
      {"2006/12/29", true, "2006-12-29 00:00"},
      {"20061229", true, "2006-12-29 00:00"},
      {"2006-12-29 14:35", true, "2006-12-29 14:35"},
      {"2006-12-29T09:30:15", true, "2006-12-29 09:30"},
      {"2006-02-30", false, ""},
      {"2006-13-01", false, ""},
      {"29/12/2006", false, ""},
      {"2006-12-29 25:00", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    int64_t t = 0;
    EXPECT_EQ(abacor_host::ParseDateTime(c.text, &t), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(abacor_host::FormatDateTime(t, true), c.shown) << c.text;
    }
  }
  int64_t t = 0;
  ASSERT_TRUE(abacor_host::ParseDateTime("1970-01-01 08:00", &t));
  EXPECT_EQ(t, 0) << "Asia/Shanghai is UTC+8";
}

TEST_F(CsvProviderTest, BadFilesAreRefusedNamingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"Date,Open,High,Low,Close\n2000-01-03,1,2,0.5,1.5\n", "t.csv:1: missing column \"volume\""},
      {"Date,Open,High,Low,Close,Volume\n2000-01-03,1,2,0.5,x,10\n",
       "t.csv:2: not a number in column \"close\": \"x\""},
      {"Date,Open,High,Low,Close,Volume\n2000-01-04,1,2,0.5,1,10\n2000-01-03,1,2,0.5,1,10\n",
       "t.csv:3: dates are not in ascending order"},
      {"Date,Open,High,Low,Close,Volume\n2000-01-03,1,2,0.5,1\n", "t.csv:2: missing value for column \"volume\""},
      {"Date,Open,High,Low,Close,Volume\n2000-01-03,1,2,nan,1,5\n", "t.csv:2: not a number in column \"low\": \"nan\""},
      {"Date,Open,High,Low,Close,Volume\n", "t.csv:1: no bars"},
      {"Date,Open,High,Low,Close,Volume\n2000-01-33,1,2,1,1,5\n", "t.csv:2: not a date: \"2000-01-33\""},
      {"Date,Open,High,Low,Close,Volume\n2000-01-03,1,2,0.5,1,10\n2000-01-03,1,2,0.5,1,10\n",
       "t.csv:3: repeated date: \"2000-01-03\""},
      {"Date,Open,High,Low,Close,Volume\n2000-01-03 23:59:60,1,2,0.5,1,10\n",
       "t.csv:2: not a date: \"2000-01-03 23:59:60\""},
  };
  for (const Case& c : cases) {
    CsvBarProvider p;
    std::string error;
    EXPECT_FALSE(p.Parse(c.text, "t.csv", &error)) << c.text;
    EXPECT_EQ(error, c.message);
  }
}

// Columns are found by header name in any order, with vol in place of volume, time in place of
// date and an unknown extra column ignored. CRLF line ends are accepted. Bar 1's amount reads 520
// and bar 0's high reads 11. Bars one minute apart give period type 1.
TEST_F(CsvProviderTest, ColumnsByNameWithAmountAndExtras) {
  CsvBarProvider p;
  std::string error;
  ASSERT_TRUE(
      p.Parse("close,extra,vol,low,high,open,amount,time\r\n"
              "10,x,100,9,11,9.5,1000,2020-03-02 09:31\r\n"
              "10.5,y,50,10,10.6,10,520,2020-03-02 09:32\r\n"
              "10.4,z,40,10.1,10.7,10.5,410,2020-03-02 09:33\r\n",
              "m.csv", &error))
      << error;
  double v = 0;
  ASSERT_TRUE(p.GetFieldValue(5, 1, &v));
  EXPECT_DOUBLE_EQ(v, 520);
  ASSERT_TRUE(p.GetFieldValue(1, 0, &v));
  EXPECT_DOUBLE_EQ(v, 11);
  int32_t type = 0, mult = 0;
  p.GetPeriod(&type, &mult);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(mult, 1);
  int32_t bar = -7;
  int64_t t = 0;
  ASSERT_TRUE(p.GetBarTime(1, &t));
  // A time 30 seconds into bar 1 maps to bar 1. An hour before bar 1 lies before bar 0, so that
  // lookup fails and sets the bar to -1.
  EXPECT_TRUE(p.GetBarIndexByTime(t + 30, &bar));
  EXPECT_EQ(bar, 1);
  EXPECT_FALSE(p.GetBarIndexByTime(t - 3600, &bar));
  EXPECT_EQ(bar, -1);
}

TEST_F(CsvProviderTest, VisibleCountLimitsEveryRead) {
  CsvBarProvider p;
  std::string error;
  // Text without a header line is accepted.
  ASSERT_TRUE(p.Parse("2000-01-03,1,2,0.5,1,10\n2000-01-04,1,2,0.5,1,10\n2000-01-05,1,2,0.5,1,10\n", "p.csv", &error))
      << error;
  // After SetVisibleCount(2) the total count is 2: bar 1 reads and bar 2 fails. GetTimeOfDate
  // takes the date as one yyyymmdd number and finds bar 1 for the second date, while month 13
  // fails.
  p.SetVisibleCount(2);
  int32_t n = 0;
  p.GetTotalBarCount(&n);
  EXPECT_EQ(n, 2);
  double v = 0;
  EXPECT_TRUE(p.GetFieldValue(4, 1, &v));
  EXPECT_FALSE(p.GetFieldValue(4, 2, &v));
  int64_t t = 0;
  ASSERT_TRUE(p.GetTimeOfDate(20000104, &t));
  int32_t bar = 0;
  p.GetBarIndexByTime(t, &bar);
  EXPECT_EQ(bar, 1);
  EXPECT_FALSE(p.GetTimeOfDate(20001304, &t));
}

// Numbers are read as strtod reads a whole field: signs, exponents, hexadecimal
// and blanks inside quotes; nothing infinite, out of range or subnormal.
TEST_F(CsvProviderTest, NumbersAsStrtodReadsThem) {
  struct Case {
    const char* field;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"1.5", true, 1.5},
      {"+1.5", true, 1.5},
      {"-0.25", true, -0.25},
      {"1e3", true, 1000},
      {"\" 2.5\"", true, 2.5},
      {"0x10", true, 16},
      {".5", true, 0.5},
      {"5.", true, 5},
      {"0.1", true, 0.1},
      {"1e-310", false, 0},
      {"1e400", false, 0},
      {"inf", false, 0},
      {"1.5x", false, 0},
      {"\"1,5\"", false, 0},
      {"\" 1.5 \"", false, 0},
      {"--1", false, 0},
      {"123456789012345678901234567890", true, 123456789012345678901234567890.0},
  };
  for (const Case& c : cases) {
    CsvBarProvider p;
    std::string error;
    // Each field goes in the close column of a one-bar file. A leading blank inside quotes passes
    // but a trailing one fails, so the whole field must be read. 1e-310 is subnormal and 1e400
    // overflows, and both are refused. The 30-digit integer is kept as its nearest double.
    const std::string text = std::string("Date,Open,High,Low,Close,Volume\n2000-01-03,1,2,0.5,") + c.field + ",10\n";
    ASSERT_EQ(p.Parse(text, "n.csv", &error), c.ok) << c.field << " " << error;
    if (c.ok) {
      double v = 0;
      ASSERT_TRUE(p.GetFieldValue(4, 0, &v));
      EXPECT_EQ(v, c.value) << c.field;
    }
  }
}

// The columns hold what GetFieldValue answers for every bar (NaN where it
// fails); fields without a column, and more bars than are visible, get none.
TEST_F(CsvProviderTest, ColumnsMatchPerBarReads) {
  // The first text has a header naming vol and amount columns and the second has no header; both
  // hold three bars.
  const char* texts[] = {
      "time,open,high,low,close,vol,amount\n2020-03-02,9.5,11,9,10,100,1000\n2020-03-03,10,10.6,10,10.5,50,520\n"
      "2020-03-04,10.5,10.7,10.1,10.4,40,410\n",
      "2000-01-03,1,2,0.5,1.5,10\n2000-01-04,1.5,2.5,1,2,11\n2000-01-05,2,3,1.5,2.5,12\n",
  };
  for (const char* text : texts) {
    CsvBarProvider p;
    std::string error;
    ASSERT_TRUE(p.Parse(text, "c.csv", &error)) << error;
    for (int32_t field : {1, 2, 3, 4, 5, 6, 15}) {
      const double* column = p.GetFieldColumn(field, 3);
      ASSERT_NE(column, nullptr) << field;
      for (int32_t bar = 0; bar < 3; ++bar) {
        double v = -1;
        // Where GetFieldValue fails, such as field 15 on bar 0, the column must hold NaN. It is
        // checked with isnan since NaN never equals itself.
        if (p.GetFieldValue(field, bar, &v)) {
          EXPECT_EQ(column[bar], v) << field << " " << bar;
        } else {
          EXPECT_TRUE(std::isnan(column[bar])) << field << " " << bar;
        }
      }
    }
    // Field 7 has no column. Asking for 4 bars out of 3, or for 3 once only 2 are visible, gives
    // nullptr, while a request for 2 bars still gets a column.
    EXPECT_EQ(p.GetFieldColumn(7, 3), nullptr);
    EXPECT_EQ(p.GetFieldColumn(4, 4), nullptr);
    p.SetVisibleCount(2);
    EXPECT_EQ(p.GetFieldColumn(4, 3), nullptr);
    EXPECT_NE(p.GetFieldColumn(4, 2), nullptr);
  }
}

}  // namespace
