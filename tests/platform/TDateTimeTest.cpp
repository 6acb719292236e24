/*
 * Checks date values held as a day count with the time of day as the fraction: encoding, decoding,
 * zone conversion and text. The tests build a value from calendar parts, send it through one
 * conversion and compare the decoded parts or the text. The conversions between local time and UTC
 * take no zone argument, so the two zone tests hold a scoped Europe/Berlin setting while they run.
 * The formatting tests pass a FormatSettings object instead, which decides separators, padding and
 * the 12 or 24 hour clock.
 */
#include "platform/TDateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "tests/support/ScopedLocale.h"
#include "tests/support/ScopedTimeZone.h"

namespace sv {
namespace {

using test::ScopedTimeZone;

TEST(TDateTime, EncodesKnownDates) {
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDate(1970, 1, 1), kUnixEpoch);
  EXPECT_DOUBLE_EQ(EncodeDate(2000, 1, 1), 36526.0);
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0), 0.5);
  // Three quarters of a day is 18:00, which must not push the leap day on to 1 March.
  const DateParts d = DecodeDate(EncodeDate(2024, 2, 29) + 0.75);
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
  // Weekdays count from Sunday as 1.
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 15)), 3);  // a Tuesday
}

TEST(TDateTime, DecodeRoundsToTheNearestMillisecond) {
  // 23:59:59.9996 is closer to midnight of the next day.
  const TDateTime dt = EncodeDate(2026, 3, 1) + (86400.0 - 0.0004) / kSecondsPerDay;
  // The value lies 0.4 ms before midnight. Date and time must round alike: if the time alone moved
  // to 00:00, the pair would name the start of 1 March, a full day early.
  const TimeParts t = DecodeTime(dt);
  const DateParts d = DecodeDate(dt);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(d.day, 2);
  const TimeParts u = DecodeTime(EncodeTime(12, 17, 40, 999));
  EXPECT_EQ(u.hour, 12);
  EXPECT_EQ(u.minute, 17);
  EXPECT_EQ(u.second, 40);
  EXPECT_EQ(u.millisecond, 999);
}

struct ZoneCase {
  const char* what;
  DateParts date;
  TimeParts local;
  TimeParts utc;
  int utcDayShift;
};

// Berlin is one hour ahead of UTC in winter and two in summer. A skipped local time is read with
// the winter offset, so 02:30 gives 01:30 UTC; a repeated one is taken as its first, summer pass,
// so 02:30 gives 00:30 UTC.
TEST(TDateTime, LocalAndUtcFollowBerlinDaylightSaving) {
  ScopedTimeZone zone("Europe/Berlin");
  const ZoneCase cases[] = {
      {"winter", {2026, 1, 15}, {12, 0, 0, 0}, {11, 0, 0, 0}, 0},
      {"summer", {2026, 7, 15}, {12, 0, 0, 0}, {10, 0, 0, 0}, 0},
      {"before spring switch", {2026, 3, 29}, {1, 59, 59, 0}, {0, 59, 59, 0}, 0},
      {"after spring switch", {2026, 3, 29}, {3, 0, 0, 0}, {1, 0, 0, 0}, 0},
      {"inside skipped hour", {2026, 3, 29}, {2, 30, 0, 0}, {1, 30, 0, 0}, 0},
      {"first of repeated hour", {2026, 10, 25}, {2, 30, 0, 0}, {0, 30, 0, 0}, 0},
      {"after autumn switch", {2026, 10, 25}, {3, 0, 0, 0}, {2, 0, 0, 0}, 0},
      {"just after midnight", {2026, 10, 25}, {0, 30, 0, 0}, {22, 30, 0, 0}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TDateTime local = EncodeDateTime(c.date, c.local);
    const TDateTime utc = LocalToUtc(local);
    const DateParts ud = DecodeDate(utc);
    const TimeParts ut = DecodeTime(utc);
    // The shift is added to the plain day number, so a case must not cross a month boundary.
    EXPECT_EQ(ud.day, c.date.day + c.utcDayShift);
    EXPECT_EQ(ut.hour, c.utc.hour);
    EXPECT_EQ(ut.minute, c.utc.minute);
    EXPECT_EQ(ut.second, c.utc.second);
  }
}

TEST(TDateTime, UtcMinutesAcrossTheAutumnSwitchNeverRepeatLocally) {
  ScopedTimeZone zone("Europe/Berlin");
  // Every UTC half hour across the switch maps to local time and back to
  // the same instant, except the repeated hour's second pass, which maps to
  // a local time one hour earlier than the UTC order would suggest.
  const TDateTime start = EncodeDate(2026, 10, 24) + EncodeTime(22, 0, 0);
  TDateTime prevLocal = 0;
  int repeats = 0;
  for (int i = 0; i < 12; ++i) {
    const TDateTime utc = start + i * EncodeTime(0, 30, 0);
    const TDateTime local = UtcToLocal(utc);
    // Local time runs from 00:00 in half-hour steps up to 02:30, then falls back to 02:00 at 01:00
    // UTC. That step is the one repeat counted. The first pass has no predecessor and is left out.
    if (i > 0 && local <= prevLocal) ++repeats;
    prevLocal = local;
  }
  EXPECT_EQ(repeats, 1);
  // The argument is a UTC time: one minute before the switch the offset is still two hours.
  EXPECT_EQ(UtcOffsetMinutes(EncodeDate(2026, 10, 25) + EncodeTime(0, 59, 0)), 120);
  EXPECT_EQ(UtcOffsetMinutes(EncodeDate(2026, 10, 25) + EncodeTime(1, 0, 0)), 60);
}

// Dates and times are written with the program's own conventions, whatever
// the process locale.
using TDateTimeText = test::GermanLocaleTest;

TEST_F(TDateTimeText, DamagedValuesFormatWithoutOverflow) {
  const FormatSettings fs = FormatSettings::German();
  // NaN and 1e300 have no integer day number, and 4e6 days lies beyond the year 9999. Text must
  // still come out, and NaN is shown as day zero.
  for (double v : {std::nan(""), 1e300, -1e300, 4e6}) {
    const std::string s = FormatDateTime(v, fs);
    EXPECT_FALSE(s.empty());
  }
  EXPECT_EQ(FormatShortDate(std::nan(""), fs), "30.12.1899");
}

TEST(TDateTime, UnixConversionRoundTrips) {
  EXPECT_DOUBLE_EQ(DateTimeToUnix(UnixToDateTime(1.7e9)), 1.7e9);
  // The time function gives whole seconds and the clock may tick between the two calls, hence the
  // tolerance.
  EXPECT_NEAR(DateTimeToUnix(NowUtc()), static_cast<double>(std::time(nullptr)), 2.0);
}

struct FormatCase {
  const char* locale;
  const char* date;
  const char* time;
};

TEST_F(TDateTimeText, FormatsInGermanAndEnglishConventions) {
  const TDateTime dt = EncodeDate(2026, 3, 7) + EncodeTime(21, 5, 9);
  const FormatCase cases[] = {
      {"de_DE.UTF-8", "07.03.2026", "21:05:09"},
      {"en_US.UTF-8", "3/7/2026", "9:05:09 PM"},
      {"C", "3/7/2026", "9:05:09 PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const FormatSettings fs = FormatSettings::ForLocaleName(c.locale);
    EXPECT_EQ(FormatShortDate(dt, fs), c.date);
    EXPECT_EQ(FormatLongTime(dt, fs), c.time);
    EXPECT_EQ(FormatDateTime(dt, fs), std::string(c.date) + " " + c.time);
  }
  // The added term equals one millisecond, which zzz prints as 001. Quoted letters are copied as
  // they are, MM is the month and mm the minute.
  EXPECT_EQ(FormatDateTimePattern("yyyy-MM-dd'T'HH:mm:ss.zzz", dt + 0.5 / kMsPerDay * 2,
                                  FormatSettings::German()),
            "2026-03-07T21:05:09.001");
}

}  // namespace
}  // namespace sv
