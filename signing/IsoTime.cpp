#include "signing/IsoTime.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace sv::signing {
namespace {

bool Digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::string FormatIsoLocal(TDateTime local) {
  if (!std::isfinite(local) || local < -693593.0 || local >= 2958466.0) return {};
  const TDateTime whole = std::round(local * kSecondsPerDay) / kSecondsPerDay;
  const DateParts d = DecodeDate(whole);
  const TimeParts t = DecodeTime(whole);
  const int offset = UtcOffsetMinutes(LocalToUtc(whole));
  const int a = std::abs(offset);
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}{}{:02d}:{:02d}", d.year, d.month,
                     d.day, t.hour, t.minute, t.second, offset < 0 ? '-' : '+', a / 60, a % 60);
}

std::optional<TDateTime> ParseIsoUtc(std::string_view s) {
  int y, mo, d, h, mi, se, oh, om;
  if (s.size() != 25 || !Digits(s, 0, 4, y) || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || s[10] != 'T' || !Digits(s, 11, 2, h) || s[13] != ':' ||
      !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, se) ||
      (s[19] != '+' && s[19] != '-') || !Digits(s, 20, 2, oh) || s[22] != ':' ||
      !Digits(s, 23, 2, om))
    return std::nullopt;
  if (!IsValidDate(y, mo, d) || h > 23 || mi > 59 || se > 59 || oh > 23 || om > 59)
    return std::nullopt;
  const int offset = (s[19] == '-' ? -1 : 1) * (oh * 60 + om);
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, se) - offset / 1440.0;
}

std::string FormatSpan(double seconds) {
  const bool negative = seconds < 0;
  const long long total = std::llround(std::fabs(seconds));
  const long long days = total / 86400;
  const long long h = total % 86400 / 3600;
  const long long m = total % 3600 / 60;
  const long long s = total % 60;
  std::string out;
  if (days > 0)
    out = fmt::format("{} d {:02d} h {:02d} min {:02d} s", days, h, m, s);
  else if (h > 0)
    out = fmt::format("{} h {:02d} min {:02d} s", h, m, s);
  else if (m > 0)
    out = fmt::format("{} min {:02d} s", m, s);
  else
    out = fmt::format("{} s", s);
  return negative ? "-" + out : out;
}

}  // namespace sv::signing
