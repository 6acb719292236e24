#pragma once

// The wall clock of one time zone, independent of the process's own zone: a
// history records the zone its run was measured in, and its clock windows
// are judged on that zone's local time wherever the file is read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace sv::history {

// The offset (local - UTC) in force over [from, until) of Unix time.
struct OffsetSpan {
  int offset = 0;
  std::int64_t from = INT64_MIN;
  std::int64_t until = INT64_MAX;
};

// One zone's UTC offsets, read from the operating system's zone database
// (TZif files under $TZDIR or /usr/share/zoneinfo, as the C library reads
// them) or from a POSIX TZ string. Immutable once loaded, so any thread may
// ask it.
class TimeZoneRules {
 public:
  // `name`: a zone database name ("Europe/Berlin", "UTC"; a leading ':' is
  // dropped) or a POSIX TZ string ("CET-1CEST,M3.5.0,M10.5.0/3"). A name is
  // looked up only below the zone folder (no absolute path elsewhere, no
  // ".."). Fails with a message naming the zone when it is neither.
  static Result<TimeZoneRules> Load(std::string_view name);
  // The zone this process's local time follows, as a name Load() accepts:
  // TZ when set, else the zone /etc/localtime links to, else
  // /etc/timezone, else the rule string inside /etc/localtime, else "UTC".
  static std::string CurrentZoneName();

  // Offset local - UTC in seconds at Unix time `t`.
  int OffsetAt(std::int64_t t) const { return SpanAt(t).offset; }
  // The offset at `t` and the longest stretch around `t` it holds for
  // (changes that keep the offset, such as a new zone abbreviation, do not
  // end a span).
  OffsetSpan SpanAt(std::int64_t t) const;
  const std::string& Name() const { return name_; }

  // A POSIX TZ rule (also the tail of a TZif file, for times after its last
  // transition). Public for the tests.
  struct PosixRule {
    struct Date {
      enum class Kind { Julian1, Julian0, MonthWeekDay } kind = Kind::MonthWeekDay;
      int day = 0;      // Jn: 1..365; n: 0..365; M: day of week 0..6 (Sunday 0)
      int month = 0;    // M only
      int week = 0;     // M only, 1..5 (5 = the last)
      int time = 7200;  // seconds after local midnight, may be negative or past 24 h
    };
    int stdOffset = 0;  // local - UTC, seconds
    bool hasDst = false;
    int dstOffset = 0;
    Date start, end;
  };
  static Result<PosixRule> ParsePosixRule(std::string_view text);

 private:
  OffsetSpan PosixSpan(std::int64_t t) const;

  std::string name_;
  // Times at which the offset changes, and the offset from each on.
  std::vector<std::int64_t> at_;
  std::vector<int> offsetFrom_;
  int offsetBefore_ = 0;
  bool hasTail_ = false;
  PosixRule tail_;
};

// Unix time as local ISO 8601 with the given offset,
// "2026-06-01T20:00:00+02:00" (an offset with seconds adds ":SS").
std::string FormatLocalIso(std::int64_t t, int offsetSeconds);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day);

}  // namespace sv::history
