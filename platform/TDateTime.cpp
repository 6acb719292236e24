/*
 * Converts between fractional day numbers, Unix seconds, calendar fields and text. Decoding and
 * zone shifts first round to whole milliseconds in ToMs and then work in integers, so the date and
 * the time of one value cannot disagree through rounding. Zone offsets are looked up for the
 * instant concerned, because they change with daylight saving. The formatting functions decode a
 * value once and then walk a pattern with the result.
 */
#include "platform/TDateTime.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

namespace sv {
namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  // An era is 400 years or 146097 days; subtracting 399 makes the division round down for negative
  // years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March is month 0 here: 1 March gives day 0 and 1 April gives (153 + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4 and doe is 135080; 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Undoes DaysFromCivil with the same eras and the same years that begin in March.
DateParts CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing, which keeps the year within 0 to 399: the last day,
  // 146096, gives (146096 - 100 + 4 - 1) / 365 = 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp 0 to 9 are March to December; 10 and 11 are January and February, which belong to the next
  // civil year, hence the addition below.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return DateParts{static_cast<int>(y + (m <= 2)), static_cast<int>(m),
                   static_cast<int>(d)};
}

// Whole milliseconds since 1899-12-30, rounded to the nearest.
// Values from damaged files may be NaN or far outside the calendar; they are
// clamped to 0001-01-01 .. 9999-12-31 so that no arithmetic overflows.
std::int64_t ToMs(TDateTime dt) {
  constexpr double kFirst = -693593.0;  // 0001-01-01
  constexpr double kLast = 2958466.0;   // 10000-01-01
  // Has to precede the clamping, since every comparison with NaN is false and would let it through
  // to llround.
  if (std::isnan(dt)) return 0;
  if (dt < kFirst) dt = kFirst;
  if (dt > kLast) dt = kLast;
  return std::llround(dt * kMsPerDay);
}

// C++ division cuts towards zero, but times before an epoch must round down: -1 ms lies in second
// -1, not in second 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Seconds to add to UTC to get local time, daylight saving included: 3600 for UTC+1.
long OffsetSecondsAt(std::int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}

std::string Pad(int v, int width) { return fmt::format("{:0{}d}", v, width); }

}  // namespace

TDateTime UnixToDateTime(double unixSeconds) {
  return kUnixEpoch + unixSeconds / kSecondsPerDay;
}

double DateTimeToUnix(TDateTime utc) { return (utc - kUnixEpoch) * kSecondsPerDay; }

TDateTime NowUtc() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const double us =
      static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  return UnixToDateTime(us / 1e6);
}

TDateTime Now() { return UtcToLocal(NowUtc()); }

int UtcOffsetMinutes(TDateTime utc) {
  // Subtracting the epoch first makes ToMs count from 1970, as the offset lookup expects.
  const std::int64_t ms = ToMs(utc - kUnixEpoch);
  return static_cast<int>(OffsetSecondsAt(FloorDiv(ms, 1000)) / 60);
}

TDateTime UtcToLocal(TDateTime utc) {
  const std::int64_t ms = ToMs(utc - kUnixEpoch);
  const long off = OffsetSecondsAt(FloorDiv(ms, 1000));
  return kUnixEpoch + static_cast<double>(ms + off * 1000LL) / kMsPerDay;
}

TDateTime LocalToUtc(TDateTime local) {
  const std::int64_t localMs = ToMs(local - kUnixEpoch);
  const std::int64_t localSec = FloorDiv(localMs, 1000);
  // The offsets in force a day either side bracket any transition.
  const long before = OffsetSecondsAt(localSec - 86400);
  const long after = OffsetSecondsAt(localSec + 86400);
  const long candidates[2] = {before, after};
  bool found = false;
  std::int64_t best = 0;
  for (long off : candidates) {
    const std::int64_t u = localSec - off;
    // A candidate holds only if the zone really has that offset at the instant it leads to.
    if (OffsetSecondsAt(u) == off) {
      // Both valid: the repeated hour; keep the earlier instant.
      if (!found || u < best) best = u;
      found = true;
    }
  }
  // If clocks jump from 02:00 to 03:00 with the offset going from 1 h to 2 h, 02:30 fits neither.
  // It is read as 01:30 UTC, which shows as 03:30 local time.
  if (!found) {
    // Inside a skipped hour: read it with the offset in force before.
    best = localSec - before;
  }
  // Puts the milliseconds back; they are 0 to 999 even before 1970 because localSec was rounded
  // down.
  const std::int64_t utcMs = best * 1000 + (localMs - localSec * 1000);
  return kUnixEpoch + static_cast<double>(utcMs) / kMsPerDay;
}

bool IsValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int dim = kDays[month - 1];
  // So 2000 is a leap year and 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && leap) dim = 29;
  return day <= dim;
}

// Checks nothing, so the caller passes a date that IsValidDate accepts. The result is midnight of
// that day.
TDateTime EncodeDate(int year, int month, int day) {
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                           static_cast<unsigned>(day))) +
         kUnixEpoch;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  // 6:00 gives 0.25. Multiplying by 60.0 keeps the sum in floating point.
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMsPerDay;
}

TDateTime EncodeDateTime(const DateParts& d, const TimeParts& t) {
  return EncodeDate(d.year, d.month, d.day) +
         EncodeTime(t.hour, t.minute, t.second, t.millisecond);
}

DateParts DecodeDate(TDateTime dt) {
  // Rounding comes before the split, here and in DecodeTime, so half a millisecond or less before
  // midnight decodes as 00:00 of the next day in both.
  const std::int64_t ms = ToMs(dt);
  const std::int64_t days = FloorDiv(ms, 86400000LL);
  return CivilFromDays(days - static_cast<std::int64_t>(kUnixEpoch));
}

TimeParts DecodeTime(TDateTime dt) {
  const std::int64_t ms = ToMs(dt);
  // Rounding down keeps this at 0 or more for negative values: -0.25 is 18:00 on 1899-12-29.
  std::int64_t inDay = ms - FloorDiv(ms, 86400000LL) * 86400000LL;
  TimeParts t;
  t.millisecond = static_cast<int>(inDay % 1000);
  inDay /= 1000;
  t.second = static_cast<int>(inDay % 60);
  inDay /= 60;
  t.minute = static_cast<int>(inDay % 60);
  t.hour = static_cast<int>(inDay / 60);
  return t;
}

int DayOfWeek(TDateTime dt) {
  const std::int64_t days = FloorDiv(ToMs(dt), 86400000LL);
  // 1899-12-30 was a Saturday (7).
  const std::int64_t r = ((days % 7) + 7) % 7;
  // Sunday is 1 and Saturday 7: day 0 gives 6 + 1 = 7, and day 1 gives 0 + 1 = 1.
  return static_cast<int>((r + 6) % 7) + 1;
}

FormatSettings FormatSettings::German() { return FormatSettings{}; }

FormatSettings FormatSettings::English() {
  FormatSettings fs;
  fs.shortDateFormat = "M/d/yyyy";
  fs.longTimeFormat = "h:mm:ss tt";
  fs.shortTimeFormat = "h:mm tt";
  fs.decimalSeparator = '.';
  fs.thousandSeparator = ',';
  fs.amDesignator = "AM";
  fs.pmDesignator = "PM";
  return fs;
}

FormatSettings FormatSettings::ForLocaleName(const std::string& name) {
  // Just the first two letters count: "de_AT.UTF-8" gets the German formats, while "fr_FR" and "C"
  // get the English ones.
  const std::string lang = name.substr(0, 2);
  if (lang == "de") return German();
  return English();
}

FormatSettings FormatSettings::System() {
  // The first variable that is set and not empty decides.
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') return ForLocaleName(v);
  }
  return English();
}

std::string FormatDateTimePattern(const std::string& pattern, TDateTime dt,
                                  const FormatSettings& fs) {
  const DateParts d = DecodeDate(dt);
  const TimeParts t = DecodeTime(dt);
  std::string out;
  std::size_t i = 0;
  auto run = [&](char c) {
    std::size_t n = 0;
    while (i + n < pattern.size() && pattern[i + n] == c) ++n;
    return n;
  };
  while (i < pattern.size()) {
    const char c = pattern[i];
    // Quoted text is copied as it stands, without the quotes; if the closing quote is missing, it
    // runs to the end of the pattern.
    if (c == '\'') {
      const std::size_t end = pattern.find('\'', i + 1);
      const std::size_t stop = end == std::string::npos ? pattern.size() : end;
      out.append(pattern, i + 1, stop - i - 1);
      i = stop == pattern.size() ? stop : stop + 1;
      continue;
    }
    // The length of a run of equal letters picks the form: "d" gives 5, "dd" gives 05. It is at
    // least 1, as c matches itself, so the loop always advances.
    const std::size_t n = run(c);
    switch (c) {
      case 'd': out += n >= 2 ? Pad(d.day, 2) : std::to_string(d.day); break;
      case 'M': out += n >= 2 ? Pad(d.month, 2) : std::to_string(d.month); break;
      case 'y': out += n >= 3 ? Pad(d.year, 4) : Pad(d.year % 100, 2); break;
      case 'H': out += n >= 2 ? Pad(t.hour, 2) : std::to_string(t.hour); break;
      case 'h': {
        // On the 12-hour clock, hours 0 and 12 both show as 12, and 13 shows as 1.
        const int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
        out += n >= 2 ? Pad(h12, 2) : std::to_string(h12);
        break;
      }
      case 'm': out += n >= 2 ? Pad(t.minute, 2) : std::to_string(t.minute); break;
      case 's': out += n >= 2 ? Pad(t.second, 2) : std::to_string(t.second); break;
      case 'z': out += n >= 2 ? Pad(t.millisecond, 3) : std::to_string(t.millisecond); break;
      case 't': out += t.hour < 12 ? fs.amDesignator : fs.pmDesignator; break;
      default: out.append(n, c); break;
    }
    i += n;
  }
  // A format without designators must not leave a trailing blank behind.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string FormatShortDate(TDateTime dt, const FormatSettings& fs) {
  return FormatDateTimePattern(fs.shortDateFormat, dt, fs);
}

std::string FormatLongTime(TDateTime dt, const FormatSettings& fs) {
  return FormatDateTimePattern(fs.longTimeFormat, dt, fs);
}

std::string FormatDateTime(TDateTime dt, const FormatSettings& fs) {
  return FormatShortDate(dt, fs) + " " + FormatLongTime(dt, fs);
}

}  // namespace sv
