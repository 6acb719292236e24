#include "history/TimeZoneRules.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace sv::history {
namespace {

namespace fs = std::filesystem;

// Changes of the tail rule are listed up to this year; later times ask the
// rule directly.
constexpr std::int64_t kLastListedYear = 2200;
// A zone given by a TZ rule alone changes from 1970 on and keeps the offset
// of 1970's first day before, as the C library reads such a rule (the
// program's own local times come from it).
constexpr std::int64_t kFirstListedYear = 1970;
// Offsets beyond a day are not a real zone's.
constexpr int kMaxOffset = 26 * 3600;
constexpr std::size_t kMaxZoneFileBytes = 1 << 20;

bool IsLeap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(std::int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t YearOf(std::int64_t t) {
  std::int64_t y = 0;
  int m = 0, d = 0;
  CivilFromDays(FloorDiv(t, 86400), y, m, d);
  return y;
}

// --- POSIX TZ strings -----------------------------------------------------

class PosixParser {
 public:
  explicit PosixParser(std::string_view s) : s_(s) {}

  bool Name() {
    if (More() && s_[i_] == '<') {
      const std::size_t close = s_.find('>', i_);
      if (close == std::string_view::npos || close == i_ + 1) return false;
      for (std::size_t k = i_ + 1; k < close; ++k) {
        const char c = s_[k];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-')) return false;
      }
      i_ = close + 1;
      return true;
    }
    std::size_t n = 0;
    while (More() && std::isalpha(static_cast<unsigned char>(s_[i_]))) {
      ++i_;
      ++n;
    }
    return n >= 3;
  }

  // [+-]h[h][:mm[:ss]], hours up to maxHours.
  bool Time(int maxHours, int& seconds) {
    int sign = 1;
    if (More() && (s_[i_] == '+' || s_[i_] == '-')) {
      if (s_[i_] == '-') sign = -1;
      ++i_;
    }
    int h = 0;
    if (!Number(0, maxHours, 3, h)) return false;
    int m = 0, sec = 0;
    if (More() && s_[i_] == ':') {
      ++i_;
      if (!Number(0, 59, 2, m)) return false;
      if (More() && s_[i_] == ':') {
        ++i_;
        if (!Number(0, 59, 2, sec)) return false;
      }
    }
    seconds = sign * (h * 3600 + m * 60 + sec);
    return true;
  }

  bool Date(TimeZoneRules::PosixRule::Date& d) {
    using Kind = TimeZoneRules::PosixRule::Date::Kind;
    if (More() && s_[i_] == 'J') {
      ++i_;
      d.kind = Kind::Julian1;
      if (!Number(1, 365, 3, d.day)) return false;
    } else if (More() && s_[i_] == 'M') {
      ++i_;
      d.kind = Kind::MonthWeekDay;
      if (!Number(1, 12, 2, d.month) || !Eat('.') || !Number(1, 5, 1, d.week) || !Eat('.') ||
          !Number(0, 6, 1, d.day))
        return false;
    } else {
      d.kind = Kind::Julian0;
      if (!Number(0, 365, 3, d.day)) return false;
    }
    d.time = 7200;
    if (More() && s_[i_] == '/') {
      ++i_;
      if (!Time(167, d.time)) return false;
    }
    return true;
  }

  bool Eat(char c) {
    if (!More() || s_[i_] != c) return false;
    ++i_;
    return true;
  }
  bool Peek(char c) const { return More() && s_[i_] == c; }
  bool More() const { return i_ < s_.size(); }

 private:
  bool Number(int lo, int hi, int maxDigits, int& out) {
    int v = 0, n = 0;
    while (More() && n < maxDigits && s_[i_] >= '0' && s_[i_] <= '9') {
      v = v * 10 + (s_[i_] - '0');
      ++i_;
      ++n;
    }
    if (n == 0 || v < lo || v > hi) return false;
    out = v;
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// UTC time of a rule date in `year`, the date's local time being read with
// `offset` (standard time for the start, daylight time for the end).
std::int64_t RuleInstant(const TimeZoneRules::PosixRule::Date& d, std::int64_t year, int offset) {
  using Kind = TimeZoneRules::PosixRule::Date::Kind;
  std::int64_t days = DaysFromCivil(year, 1, 1);
  switch (d.kind) {
    case Kind::Julian1:
      days += d.day - 1 + ((IsLeap(year) && d.day >= 60) ? 1 : 0);
      break;
    case Kind::Julian0:
      days += d.day;
      break;
    case Kind::MonthWeekDay: {
      const std::int64_t first = DaysFromCivil(year, d.month, 1);
      // 1970-01-01 was a Thursday (4).
      const int weekday = static_cast<int>(((first % 7) + 11) % 7);
      int day = 1 + (d.day - weekday + 7) % 7 + 7 * (d.week - 1);
      while (day > DaysInMonth(year, d.month)) day -= 7;
      days = first + day - 1;
      break;
    }
  }
  return days * 86400 + d.time - offset;
}

struct Change {
  std::int64_t at;
  int offset;
};

// The tail rule's changes in the years [from, to], in time order. At equal
// times daylight time wins, which keeps a rule of "daylight time all year"
// in daylight time.
std::vector<Change> RuleChanges(const TimeZoneRules::PosixRule& r, std::int64_t from,
                                std::int64_t to) {
  std::vector<Change> out;
  if (!r.hasDst || r.dstOffset == r.stdOffset) return out;
  for (std::int64_t y = from; y <= to; ++y) {
    out.push_back({RuleInstant(r.end, y, r.dstOffset), r.stdOffset});
    out.push_back({RuleInstant(r.start, y, r.stdOffset), r.dstOffset});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Change& a, const Change& b) { return a.at < b.at; });
  return out;
}

// --- TZif files -------------------------------------------------------------

struct ZoneFile {
  std::vector<Change> transitions;
  int offsetBefore = 0;
  std::string tail;
};

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::int64_t Be64(const unsigned char* p) {
  return static_cast<std::int64_t>((std::uint64_t{Be32(p)} << 32) | Be32(p + 4));
}

struct TzifHeader {
  char version = 0;
  std::uint32_t isut = 0, isstd = 0, leap = 0, time = 0, type = 0, chars = 0;
};

bool ReadHeader(const std::vector<unsigned char>& b, std::size_t at, TzifHeader& h) {
  if (b.size() < at + 44 || std::memcmp(b.data() + at, "TZif", 4) != 0) return false;
  h.version = static_cast<char>(b[at + 4]);
  const unsigned char* c = b.data() + at + 20;
  h.isut = Be32(c);
  h.isstd = Be32(c + 4);
  h.leap = Be32(c + 8);
  h.time = Be32(c + 12);
  h.type = Be32(c + 16);
  h.chars = Be32(c + 20);
  // The counts of a real file are small; anything else is not one.
  return h.type >= 1 && h.type <= 256 && h.time <= 100000 && h.leap <= 10000 && h.chars <= 100000 &&
         (h.isut == 0 || h.isut == h.type) && (h.isstd == 0 || h.isstd == h.type);
}

std::size_t BlockSize(const TzifHeader& h, std::size_t timeSize) {
  return h.time * timeSize + h.time + h.type * 6 + h.chars + h.leap * (timeSize + 4) + h.isstd +
         h.isut;
}

Result<ZoneFile> ParseZoneFile(const std::vector<unsigned char>& b) {
  TzifHeader h;
  if (!ReadHeader(b, 0, h)) return Result<ZoneFile>::Fail("not a zone file (TZif)");
  std::size_t at = 44;
  std::size_t timeSize = 4;
  if (h.version >= '2') {
    at += BlockSize(h, 4);
    if (!ReadHeader(b, at, h)) return Result<ZoneFile>::Fail("the zone file is damaged");
    at += 44;
    timeSize = 8;
  }
  if (b.size() < at + BlockSize(h, timeSize))
    return Result<ZoneFile>::Fail("the zone file is truncated");
  const unsigned char* times = b.data() + at;
  const unsigned char* idx = times + h.time * timeSize;
  const unsigned char* types = idx + h.time;
  std::vector<int> offsets(h.type);
  for (std::uint32_t k = 0; k < h.type; ++k) {
    const auto off = static_cast<std::int32_t>(Be32(types + 6 * k));
    if (off < -kMaxOffset || off > kMaxOffset)
      return Result<ZoneFile>::Fail("the zone file gives an impossible offset");
    offsets[k] = off;
  }
  ZoneFile z;
  z.offsetBefore = offsets[0];
  for (std::uint32_t k = 0; k < h.time; ++k) {
    const std::int64_t t =
        timeSize == 8 ? Be64(times + 8 * k) : static_cast<std::int32_t>(Be32(times + 4 * k));
    if (idx[k] >= h.type) return Result<ZoneFile>::Fail("the zone file is damaged");
    if (!z.transitions.empty() && t <= z.transitions.back().at)
      return Result<ZoneFile>::Fail("the zone file's changes are out of order");
    z.transitions.push_back({t, offsets[idx[k]]});
  }
  if (timeSize == 8) {
    std::size_t footer = at + BlockSize(h, 8);
    if (footer < b.size() && b[footer] == '\n') {
      const auto end = std::find(b.begin() + static_cast<std::ptrdiff_t>(footer) + 1, b.end(),
                                 static_cast<unsigned char>('\n'));
      if (end != b.end()) z.tail.assign(b.begin() + static_cast<std::ptrdiff_t>(footer) + 1, end);
    }
  }
  return z;
}

std::optional<std::vector<unsigned char>> ReadSmallFile(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  const auto size = fs::file_size(p, ec);
  if (ec || size > kMaxZoneFileBytes) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  return bytes;
}

fs::path ZoneFolder() {
  const char* dir = std::getenv("TZDIR");
  return dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::path("/usr/share/zoneinfo");
}

// A name that stays inside the zone folder.
bool IsZoneName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.size() > 200) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (const char c : part) {
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '+' ||
            c == '.'))
        return false;
    }
    start = end + 1;
  }
  return true;
}

// The part of `p` after its last "zoneinfo/" folder, when that is a zone name.
std::optional<std::string> NameBelowZoneinfo(const std::string& p) {
  const std::size_t at = p.rfind("zoneinfo/");
  if (at == std::string::npos) return std::nullopt;
  std::string name = p.substr(at + 9);
  if (name.rfind("posix/", 0) == 0) name = name.substr(6);
  if (!IsZoneName(name)) return std::nullopt;
  return name;
}

}  // namespace

std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

std::string FormatLocalIso(std::int64_t t, int offset) {
  const std::int64_t local = t + offset;
  const std::int64_t days = FloorDiv(local, 86400);
  const std::int64_t secs = local - days * 86400;
  std::int64_t y = 0;
  int mo = 0, d = 0;
  CivilFromDays(days, y, mo, d);
  const int a = offset < 0 ? -offset : offset;
  std::string zone = fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', a / 3600, a / 60 % 60);
  if (a % 60 != 0) zone += fmt::format(":{:02}", a % 60);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", y, mo, d, secs / 3600, secs / 60 % 60,
                     secs % 60, zone);
}

Result<TimeZoneRules::PosixRule> TimeZoneRules::ParsePosixRule(std::string_view text) {
  using R = Result<PosixRule>;
  PosixParser p(text);
  PosixRule r;
  int posixStd = 0;
  if (!p.Name() || !p.Time(24, posixStd)) return R::Fail("not a TZ rule");
  r.stdOffset = -posixStd;
  if (!p.More()) return r;
  if (!p.Name()) return R::Fail("not a TZ rule");
  r.hasDst = true;
  r.dstOffset = r.stdOffset + 3600;
  if (p.More() && !p.Peek(',')) {
    int posixDst = 0;
    if (!p.Time(24, posixDst)) return R::Fail("not a TZ rule");
    r.dstOffset = -posixDst;
  }
  // A daylight time without dates follows the C library's default dates.
  r.start = {PosixRule::Date::Kind::MonthWeekDay, 0, 3, 2, 7200};
  r.end = {PosixRule::Date::Kind::MonthWeekDay, 0, 11, 1, 7200};
  if (p.More()) {
    if (!p.Eat(',') || !p.Date(r.start) || !p.Eat(',') || !p.Date(r.end) || p.More())
      return R::Fail("not a TZ rule");
  }
  if (r.stdOffset < -kMaxOffset || r.stdOffset > kMaxOffset || r.dstOffset < -kMaxOffset ||
      r.dstOffset > kMaxOffset)
    return R::Fail("not a TZ rule");
  return r;
}

Result<TimeZoneRules> TimeZoneRules::Load(std::string_view name) {
  using R = Result<TimeZoneRules>;
  std::string_view n = name;
  if (!n.empty() && n.front() == ':') n.remove_prefix(1);
  const std::string shown(name);
  if (n.empty()) n = "UTC";
  TimeZoneRules z;
  z.name_ = std::string(name);
  std::optional<ZoneFile> file;
  if (IsZoneName(n)) {
    if (auto bytes = ReadSmallFile(ZoneFolder() / std::string(n))) {
      auto parsed = ParseZoneFile(*bytes);
      if (!parsed) return R::Fail(fmt::format("time zone \"{}\": {}", shown, parsed.error()));
      file = std::move(*parsed);
    }
  }
  std::vector<Change> changes;
  std::string tailText;
  if (file) {
    changes = std::move(file->transitions);
    z.offsetBefore_ = file->offsetBefore;
    tailText = file->tail;
  } else {
    tailText = std::string(n);
  }
  if (!tailText.empty()) {
    auto rule = ParsePosixRule(tailText);
    if (!rule) {
      if (file)
        return R::Fail(
            fmt::format("time zone \"{}\": its zone file ends with a rule that cannot "
                        "be read",
                        shown));
      return R::Fail(fmt::format(
          "unknown time zone \"{}\": neither a zone of the zone database nor a TZ rule", shown));
    }
    z.hasTail_ = true;
    z.tail_ = *rule;
    const std::int64_t from = changes.empty() ? kFirstListedYear : YearOf(changes.back().at);
    const std::int64_t after = changes.empty() ? INT64_MIN : changes.back().at;
    if (!file) z.offsetBefore_ = z.PosixSpan(DaysFromCivil(kFirstListedYear, 1, 1) * 86400).offset;
    for (const Change& c : RuleChanges(z.tail_, from, kLastListedYear)) {
      if (c.at > after) changes.push_back(c);
    }
  }
  // Keep only real changes of the offset.
  int previous = z.offsetBefore_;
  for (const Change& c : changes) {
    if (c.offset == previous) continue;
    z.at_.push_back(c.at);
    z.offsetFrom_.push_back(c.offset);
    previous = c.offset;
  }
  return z;
}

OffsetSpan TimeZoneRules::PosixSpan(std::int64_t t) const {
  if (!tail_.hasDst || tail_.dstOffset == tail_.stdOffset) return {tail_.stdOffset};
  const std::int64_t y = YearOf(t);
  const std::vector<Change> c = RuleChanges(tail_, y - 1, y + 1);
  OffsetSpan s;
  s.offset = tail_.stdOffset;
  for (std::size_t k = 0; k < c.size(); ++k) {
    if (c[k].at <= t) {
      s.offset = c[k].offset;
      s.from = c[k].at;
    } else {
      s.until = c[k].at;
      break;
    }
  }
  return s;
}

OffsetSpan TimeZoneRules::SpanAt(std::int64_t t) const {
  if (at_.empty()) return hasTail_ ? PosixSpan(t) : OffsetSpan{offsetBefore_};
  const auto it = std::upper_bound(at_.begin(), at_.end(), t);
  if (it == at_.begin()) return {offsetBefore_, INT64_MIN, at_.front()};
  const std::size_t k = static_cast<std::size_t>(it - at_.begin()) - 1;
  if (it == at_.end() && hasTail_ && YearOf(t) > kLastListedYear) {
    OffsetSpan s = PosixSpan(t);
    s.from = std::max(s.from, at_[k]);
    return s;
  }
  return {offsetFrom_[k], at_[k], it == at_.end() ? INT64_MAX : *it};
}

std::string TimeZoneRules::CurrentZoneName() {
  const char* tz = std::getenv("TZ");
  std::string localtimeFile = "/etc/localtime";
  if (tz != nullptr) {
    std::string_view v = tz;
    if (!v.empty() && v.front() == ':') v.remove_prefix(1);
    if (v.empty()) return "UTC";
    if (v.front() != '/') return std::string(v);
    localtimeFile = std::string(v);
  }
  std::error_code ec;
  const fs::path target = fs::canonical(localtimeFile, ec);
  if (!ec) {
    if (auto name = NameBelowZoneinfo(target.string())) {
      if (Load(*name)) return *name;
    }
  }
  if (tz == nullptr) {
    if (auto bytes = ReadSmallFile("/etc/timezone")) {
      std::string name(bytes->begin(), bytes->end());
      while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
      if (IsZoneName(name) && Load(name)) return name;
    }
  }
  if (auto bytes = ReadSmallFile(localtimeFile)) {
    if (auto parsed = ParseZoneFile(*bytes); parsed && !parsed->tail.empty()) return parsed->tail;
  }
  return "UTC";
}

}  // namespace sv::history
