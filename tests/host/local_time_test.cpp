// LocalClock against mktime, the conversion it replaces: every quarter hour
// of the days around every change of offset from 1900 to 2040, and random
// times in random order, in zones with summer time, half-hour steps, changes
// at midnight, a skipped day and winter time as the daylight-saving one.
#include "local_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

using abacor_host::CivilFromDays;
using abacor_host::DaysFromCivil;
using abacor_host::FloorDiv;
using abacor_host::kSecondsPerDay;
using abacor_host::LocalClock;

namespace {

class ZoneTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("TZ");
    saved_ = saved ? saved : "";
    hadTz_ = saved != nullptr;
    setenv("TZ", GetParam(), 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_;
  bool hadTz_ = false;
};

// The zone's offset at an instant, from localtime_r.
int64_t OffsetAt(int64_t instant) {
  const std::time_t t = static_cast<std::time_t>(instant);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) * kSecondsPerDay + tm.tm_hour * 3600 +
         tm.tm_min * 60 + tm.tm_sec - instant;
}

// mktime after a time six hours earlier, as in a file of dates in order.
bool MktimeInOrder(int64_t wall, int64_t* epoch) {
  int64_t earlier = 0;
  LocalClock::Once(wall - 6 * 3600, &earlier);
  return LocalClock::Once(wall, epoch);
}

std::string Show(int64_t wall) {
  int64_t y = 0;
  int32_t m = 0, d = 0;
  CivilFromDays(FloorDiv(wall, kSecondsPerDay), &y, &m, &d);
  const int64_t tod = wall - FloorDiv(wall, kSecondsPerDay) * kSecondsPerDay;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d %02lld:%02lld", static_cast<long long>(y), m, d,
                static_cast<long long>(tod / 3600), static_cast<long long>(tod / 60 % 60));
  return buf;
}

// The clock gives what mktime gives, except that a skipped time is always
// read with the offset before the change (mktime follows the zone's
// daylight-saving flag there, which some zones set in winter).
void ExpectLikeMktime(LocalClock* clock, int64_t wall) {
  int64_t ours = 0, theirs = 0;
  const bool ok = clock->ToEpoch(wall, &ours);
  const bool mkOk = MktimeInOrder(wall, &theirs);
  ASSERT_EQ(ok, mkOk) << Show(wall);
  if (!ok) return;
  if (theirs + OffsetAt(theirs) == wall) {
    EXPECT_EQ(ours, theirs) << Show(wall);
    return;
  }
  // Skipped: the offset of two hours before, and on the same day.
  EXPECT_EQ(ours, wall - OffsetAt(ours - 2 * 3600)) << "skipped " << Show(wall);
  EXPECT_EQ(FloorDiv(ours + OffsetAt(ours), kSecondsPerDay), FloorDiv(wall, kSecondsPerDay)) << Show(wall);
}

TEST_P(ZoneTest, AgreesWithMktimeAroundEveryChange) {
  std::vector<int64_t> walls;
  int64_t previous = OffsetAt(DaysFromCivil(1900, 1, 2) * kSecondsPerDay);
  for (int64_t t = DaysFromCivil(1900, 1, 2) * kSecondsPerDay; t < DaysFromCivil(2040, 1, 1) * kSecondsPerDay;
       t += 3 * 3600) {
    const int64_t offset = OffsetAt(t);
    if (offset == previous) continue;
    const int64_t day = FloorDiv(t + offset, kSecondsPerDay);
    for (int64_t w = (day - 2) * kSecondsPerDay; w < (day + 2) * kSecondsPerDay; w += 900) walls.push_back(w);
    previous = offset;
  }
  LocalClock clock;
  for (const int64_t w : walls) ExpectLikeMktime(&clock, w);
}

TEST_P(ZoneTest, AgreesWithMktimeInAnyOrder) {
  std::mt19937_64 random(7);
  const int64_t from = DaysFromCivil(1899, 12, 25) * kSecondsPerDay;
  const int64_t span = DaysFromCivil(2100, 1, 1) * kSecondsPerDay - from;
  LocalClock clock;
  for (int i = 0; i < 4000; ++i) ExpectLikeMktime(&clock, from + static_cast<int64_t>(random() % span));
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneTest,
                         ::testing::Values("UTC", "America/New_York", "Australia/Lord_Howe", "America/Sao_Paulo",
                                           "Pacific/Apia", "Europe/Dublin", "Asia/Shanghai"));

TEST(CivilDaysTest, RoundTripsAndKnownDays) {
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
  EXPECT_EQ(DaysFromCivil(1900, 1, 1), -25567);
  for (int64_t days = -800000; days < 3000000; days += 997) {
    int64_t y = 0;
    int32_t m = 0, d = 0;
    CivilFromDays(days, &y, &m, &d);
    ASSERT_TRUE(abacor_host::ValidDate(y, m, d)) << days;
    ASSERT_EQ(DaysFromCivil(y, m, d), days);
  }
  EXPECT_TRUE(abacor_host::ValidDate(2000, 2, 29));
  EXPECT_FALSE(abacor_host::ValidDate(1900, 2, 29));
  EXPECT_FALSE(abacor_host::ValidDate(2023, 4, 31));
  EXPECT_FALSE(abacor_host::ValidDate(2023, 13, 1));
}

}  // namespace
