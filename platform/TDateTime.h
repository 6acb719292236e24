#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace sv {

// Days since 1899-12-30 00:00; the fraction is the time of day. Whether a
// value is local time or UTC is the caller's to know: scheduling works in
// UTC, everything stored or shown is local time.
using TDateTime = double;

inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr double kMsPerDay = 86400000.0;
// 1970-01-01 as a TDateTime.
inline constexpr TDateTime kUnixEpoch = 25569.0;

struct DateParts {
  int year = 1899;
  int month = 12;
  int day = 30;
};

struct TimeParts {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Current wall-clock time, local and UTC.
TDateTime Now();
TDateTime NowUtc();

// Seconds since 1970 (UTC) <-> TDateTime (UTC).
TDateTime UnixToDateTime(double unixSeconds);
double DateTimeToUnix(TDateTime utc);

// Local time <-> UTC by the operating system's time-zone rules for the date
// in question. A local time inside the skipped spring hour is taken as the
// standard-time reading (it moves forward); a local time inside the repeated
// autumn hour is taken as its first (daylight-saving) occurrence.
TDateTime LocalToUtc(TDateTime local);
TDateTime UtcToLocal(TDateTime utc);
// Offset local - UTC in minutes at the given UTC instant.
int UtcOffsetMinutes(TDateTime utc);

// Whole-millisecond encoding and decoding. Decoding rounds to the nearest
// millisecond so that 12:00:00 stored as 0.4999999999 reads as 12:00:00.000.
bool IsValidDate(int year, int month, int day);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
TDateTime EncodeDateTime(const DateParts& d, const TimeParts& t);
DateParts DecodeDate(TDateTime dt);
TimeParts DecodeTime(TDateTime dt);
// Day of the week, 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime dt);

// Formatting conventions of a locale, as the operating system's regional
// settings give them.
struct FormatSettings {
  std::string shortDateFormat = "dd.MM.yyyy";
  std::string longTimeFormat = "HH:mm:ss";
  std::string shortTimeFormat = "HH:mm";
  char decimalSeparator = ',';
  char thousandSeparator = '.';
  std::string amDesignator;
  std::string pmDesignator;

  // German (Germany) and English (United States) conventions.
  static FormatSettings German();
  static FormatSettings English();
  // Conventions of a POSIX locale name ("de_DE.UTF-8", "en_US", "C", ...):
  // German conventions for German-speaking locales, English (United States)
  // otherwise.
  static FormatSettings ForLocaleName(const std::string& name);
  // Conventions of this process's environment (LC_ALL, LC_TIME, LANG).
  static FormatSettings System();
};

// Formats with a pattern of these tokens: d dd (day), M MM (month), yy yyyy
// (year), H HH (hour 0-23), h hh (hour 1-12), m mm (minute), s ss (second),
// z zzz (milliseconds), tt (AM/PM designator); text in single quotes is
// copied; other characters are copied.
std::string FormatDateTimePattern(const std::string& pattern, TDateTime dt,
                                  const FormatSettings& fs);
std::string FormatShortDate(TDateTime dt, const FormatSettings& fs);
std::string FormatLongTime(TDateTime dt, const FormatSettings& fs);
// Short date, a blank, long time.
std::string FormatDateTime(TDateTime dt, const FormatSettings& fs);

}  // namespace sv
