// Which functions look at later bars is a fact of the function table (its
// flags), and the language reference and the calculator's whole
// recalculation both follow it. Here it is measured: every function's
// example runs on the first m of 40 daily bars for every m, and a value on a
// bar that changes when later bars arrive must belong to a function the
// table marks as looking at later bars or at the whole range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "abacor/data_provider.h"
#include "abacor/index_calculator.h"
#include "abacor/index_obj_creator.h"
#include "abacor/index_parser.h"
#include "reference_data.h"

namespace {

constexpr int32_t kBars = 40;
constexpr int64_t kDay = 86400;
constexpr int64_t kFirstTime = 1078099200;  // 2004-03-01 00:00 UTC

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Daily bars from 1 March 2004, of which the first `total` exist. A date
// finds the last bar at or before it, as the reference host does.
class DailyBars : public IIndexDataProvider {
 public:
  explicit DailyBars(int32_t total) : total_(total) {}
  bool GetBarCount(int32_t* count) override {
    *count = kBars;
    return true;
  }
  bool GetTotalBarCount(int32_t* count) override {
    *count = total_;
    return true;
  }
  bool GetFieldValue(int32_t field, int32_t bar, double* v) override {
    if (bar < 0 || bar >= total_ || field < 1 || field > 6) return false;
    // A walk that turns often, so that zigzags and peaks have turning points.
    const double close = 20.0 + 3.0 * ((bar * 7) % 11) - 0.5 * ((bar * 5) % 7) + 0.25 * bar;
    switch (field) {
      case 1: *v = close + 1.0; break;                    // HIGH
      case 2: *v = close - 0.5 + 0.1 * (bar % 3); break;  // OPEN
      case 3: *v = close - 1.5; break;                    // LOW
      case 4: *v = close; break;                          // CLOSE
      case 5: *v = close * 1000.0; break;                 // AMOUNT
      default: *v = 100.0 + 10.0 * (bar % 5); break;      // VOL
    }
    return true;
  }
  bool GetScalarValue(int32_t, double*) override { return false; }
  bool GetAnchorBar(int32_t, int32_t, int32_t*) override { return true; }
  bool GetPeriod(int32_t* type, int32_t* mult) override {
    *type = 3;
    *mult = 1;
    return true;
  }
  bool GetBarTime(int32_t bar, int64_t* time) override {
    if (bar < 0 || bar >= total_) return false;
    *time = kFirstTime + kDay * bar;
    return true;
  }
  bool GetBarIndexByTime(int64_t time, int32_t* bar) override {
    const int64_t at = (time - kFirstTime) / kDay;
    if (time < kFirstTime) return false;
    *bar = static_cast<int32_t>(std::min<int64_t>(at, total_ - 1));
    return true;
  }
  bool GetTimeOfDate(int64_t date, int64_t* time) override {
    *time = DaysFromCivil(date / 10000, date / 100 % 100, date % 100) * kDay;
    return true;
  }

 private:
  int32_t total_;
};

// Every output of `text` on bars 0..m-1 of an instrument of m bars, no value
// as a NaN of its own.
std::vector<std::vector<double>> Outputs(IIndexParser* parser, int32_t m) {
  DailyBars bars(m);
  IIndexCalculator* calc = IndexObjCreator::CreateIndexCalculatorObj();
  calc->SetIndexParser(parser);
  calc->SetDataProvider(&bars);
  std::vector<std::vector<double>> out;
  int32_t outputs = 0;
  parser->GetOutputCount(&outputs);
  if (calc->Calculate(0, m - 1, false) && calc->PublishResults()) {
    for (int32_t k = 0; k < outputs; ++k) {
      std::vector<double> v(static_cast<size_t>(m));
      std::unique_ptr<bool[]> valid(new bool[static_cast<size_t>(m)]);
      if (!calc->GetOutputValues(k, 0, m - 1, v.data(), valid.get())) continue;
      for (int32_t i = 0; i < m; ++i) {
        if (!valid[i]) v[static_cast<size_t>(i)] = -12345.678;  // a marker no output gives
      }
      out.push_back(v);
    }
  }
  IndexObjCreator::ReleaseIndexCalculatorObj(&calc);
  return out;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first bar below m whose value differs between the run on m bars and
// the run on all bars; -1 when none does.
int32_t FirstChange(const std::vector<std::vector<double>>& prefix, const std::vector<std::vector<double>>& all,
                    int32_t m) {
  for (size_t k = 0; k < prefix.size() && k < all.size(); ++k) {
    for (int32_t i = 0; i < m; ++i) {
      if (!SameBits(prefix[k][static_cast<size_t>(i)], all[k][static_cast<size_t>(i)])) return i;
    }
  }
  return -1;
}

TEST(LookAhead, EveryFunctionWhoseValuesWaitForLaterBarsIsMarkedInTheTable) {
  std::ifstream in(std::string(ABACOR_SOURCE_DIR) + "/docs/reference/language.txt");
  std::stringstream text;
  text << in.rdbuf();
  reference::Reference ref;
  std::string error;
  ASSERT_TRUE(reference::ParseReference(text.str(), &ref, &error)) << error;
  int32_t measured = 0;
  for (const reference::Entry& e : ref.entries) {
    reference::KeywordFacts f;
    if (e.example.empty() || !reference::FindKeyword(e.names[0], &f)) continue;
    if (f.kind != reference::KeywordKind::Function) continue;
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    if (parser->Compile(e.example, {}, {})) {
      const auto all = Outputs(parser, kBars);
      // A function whose values differ from run to run (RND) tells nothing.
      if (!all.empty() && FirstChange(Outputs(parser, kBars), all, kBars) < 0) {
        ++measured;
        for (int32_t m = 1; m < kBars; ++m) {
          const int32_t bar = FirstChange(Outputs(parser, m), all, m);
          if (bar < 0) continue;
          EXPECT_TRUE(f.looksAhead || f.wholeRange)
              << e.names[0] << ": `" << e.example << "` on bar " << bar << " changes when bar " << m
              << " arrives, but the function table does not mark it as looking at later bars";
          break;
        }
      }
    }
    IndexObjCreator::ReleaseIndexParserObj(&parser);
  }
  EXPECT_GT(measured, 100);
}

}  // namespace
