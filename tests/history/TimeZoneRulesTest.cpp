// The zone rules read by the history against the C library's own local
// time for the same zone: every zone and TZ rule must give the offset
// localtime_r gives, at every instant looked at.

#include "history/TimeZoneRules.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>

#include "history/HistoryRunInfo.h"
#include "tests/support/ScopedTimeZone.h"

namespace sv::history {
namespace {

int LibcOffset(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return static_cast<int>(tm.tm_gmtoff);
}

// Instants to look at: a coarse sweep over 1950-2060, the seconds around
// every change the C library shows in it, and random ones.
std::vector<std::int64_t> Instants() {
  std::vector<std::int64_t> out;
  const std::int64_t from = DaysFromCivil(1950, 1, 1) * 86400;
  const std::int64_t to = DaysFromCivil(2060, 1, 1) * 86400;
  int previous = LibcOffset(from);
  for (std::int64_t t = from; t < to; t += 6 * 3600) {
    out.push_back(t);
    const int now = LibcOffset(t);
    if (now != previous) {
      // Find the change to the second and look on both sides of it.
      std::int64_t lo = t - 6 * 3600, hi = t;
      while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        (LibcOffset(mid) == previous ? lo : hi) = mid;
      }
      for (std::int64_t d = -2; d <= 2; ++d) out.push_back(hi + d);
      previous = now;
    }
  }
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<std::int64_t> any(DaysFromCivil(1900, 1, 1) * 86400,
                                                  DaysFromCivil(2300, 1, 1) * 86400);
  for (int i = 0; i < 2000; ++i) out.push_back(any(rng));
  return out;
}

TEST(TimeZoneRules, AgreesWithTheCLibrary) {
  const char* zones[] = {
      "Europe/Berlin", "America/New_York", "Australia/Sydney", "Australia/Lord_Howe",
      "Asia/Kolkata", "Pacific/Chatham", "America/Sao_Paulo", "Europe/Dublin", "UTC",
      "Africa/Casablanca", ":Europe/Zurich",
      // TZ rules
      "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT", "<+0330>-3:30", "AEST-10AEDT,M10.1.0,M4.1.0/3",
      "IST-2IDT,M3.4.4/26,M10.5.0", "XXX3YYY,J60/2,J300/2", "ABC3DEF,59/2,299/2",
      "NST3:30NDT,M3.2.0/0:01,M11.1.0/0:01", "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1"};
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    test::ScopedTimeZone tz(zone);
    auto rules = TimeZoneRules::Load(zone);
    ASSERT_TRUE(rules) << rules.error();
    int wrong = 0;
    for (const std::int64_t t : Instants()) {
      const OffsetSpan span = rules->SpanAt(t);
      if (span.offset != LibcOffset(t) && ++wrong < 5)
        ADD_FAILURE() << "at " << t << ": " << span.offset << " instead of " << LibcOffset(t);
      ASSERT_LE(span.from, t);
      ASSERT_GT(span.until, t);
      // A span ends where the offset really changes.
      if (span.until < DaysFromCivil(2100, 1, 1) * 86400) {
        EXPECT_EQ(LibcOffset(span.until - 1), span.offset) << t;
        EXPECT_NE(LibcOffset(span.until), span.offset) << t;
      }
    }
  }
}

TEST(TimeZoneRules, TheProcessZoneLoadsAndAgrees) {
  for (const char* zone : {"Europe/Berlin", "America/Los_Angeles", "UTC", "CET-1CEST",
                           "/usr/share/zoneinfo/Asia/Tokyo"}) {
    SCOPED_TRACE(zone);
    test::ScopedTimeZone tz(zone);
    const std::string name = TimeZoneRules::CurrentZoneName();
    auto rules = TimeZoneRules::Load(name);
    ASSERT_TRUE(rules) << name << ": " << rules.error();
    for (std::int64_t t = 1780000000; t < 1800000000; t += 86400 * 7)
      EXPECT_EQ(rules->OffsetAt(t), LibcOffset(t)) << name << " at " << t;
  }
}

TEST(TimeZoneRules, ARunStartingNowRecordsItsZoneAndLocalStart) {
  test::ScopedTimeZone tz("America/New_York");
  HistoryRunInfo info;
  SetStartInThisZone(info, 1780336800);
  EXPECT_EQ(info.timezone, "America/New_York");
  EXPECT_EQ(info.start, "2026-06-01T14:00:00-04:00");
}

TEST(TimeZoneRules, RefusesWhatIsNoZone) {
  for (const char* bad : {"Nowhere/Zone", "../../../etc/passwd", "/etc/passwd", "Europe/../UTC",
                          "abc", "CET-1CEST,M13.1.0,M10.5.0", "CET-99", "<>5", "X"}) {
    SCOPED_TRACE(bad);
    auto rules = TimeZoneRules::Load(bad);
    ASSERT_FALSE(rules);
    EXPECT_NE(rules.error().find(bad), std::string::npos) << rules.error();
  }
}

TEST(TimeZoneRules, FormatsLocalIsoWithTheOffset) {
  struct Case {
    std::int64_t t;
    int offset;
    const char* text;
  } cases[] = {
      {1780336800, 7200, "2026-06-01T20:00:00+02:00"},
      {1780336800, 0, "2026-06-01T18:00:00+00:00"},
      {1780336800, -4 * 3600 - 1800, "2026-06-01T13:30:00-04:30"},
      {0, 3600, "1970-01-01T01:00:00+01:00"},
      {951782400, 0, "2000-02-29T00:00:00+00:00"},
      {1780336800, 3208, "2026-06-01T18:53:28+00:53:28"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatLocalIso(c.t, c.offset), c.text);
}

}  // namespace
}  // namespace sv::history
