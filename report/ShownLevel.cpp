#include "report/ShownLevel.h"

#include <charconv>
#include <cmath>

namespace sv {
namespace {

constexpr double kScale[3] = {1.0, 10.0, 100.0};

int ClampDecimals(int decimals) {
  return decimals < 0 ? 0 : decimals > 2 ? 2 : decimals;
}

bool Valid(double v) {
  return std::isfinite(v);
}

}  // namespace

std::int64_t DisplayUnits(double v, int decimals) {
  if (!Valid(v)) return 0;
  const double s = kScale[ClampDecimals(decimals)];
  const double a = std::fabs(v);
  const double hi = a * s;
  if (hi >= 9.0e18) return INT64_MAX;
  // a * s = hi + lo exactly; the fraction of hi is a multiple of its last
  // place, so only an exact half of hi needs lo to decide.
  const double lo = std::fma(a, s, -hi);
  double k = std::floor(hi);
  const double frac = hi - k;
  if (frac > 0.5 || (frac == 0.5 && (lo > 0 || (lo == 0 && std::fmod(k, 2.0) != 0)))) k += 1;
  return static_cast<std::int64_t>(k);
}

std::string FormatDisplayNumber(double v, int decimals, char separator) {
  const int d = ClampDecimals(decimals);
  const std::int64_t units = DisplayUnits(v, d);
  const auto s = static_cast<std::int64_t>(kScale[d]);
  char buf[32];
  std::string out;
  if (v < 0) out += '-';
  auto r = std::to_chars(buf, buf + sizeof buf, units / s);
  out.append(buf, r.ptr);
  if (d > 0) {
    out += separator;
    const std::int64_t frac = units % s;
    if (d == 2 && frac < 10) out += '0';
    r = std::to_chars(buf, buf + sizeof buf, frac);
    out.append(buf, r.ptr);
  }
  return out;
}

int CompareShown(double v, int decimals, double threshold) {
  const int d = ClampDecimals(decimals);
  const double units = static_cast<double>(DisplayUnits(v, d)) * (v < 0 ? -1.0 : 1.0);
  double t = threshold * kScale[d];
  const double nearest = std::nearbyint(t);
  if (std::fabs(t - nearest) <= 1e-6) t = nearest;
  return units < t ? -1 : units > t ? 1 : 0;
}

bool ShownAbove(double v, int decimals, double threshold) {
  return CompareShown(v, decimals, threshold) > 0;
}

int ShownLimitState(double level, int decimals, double realWarn, double realLimit) {
  if (!Valid(level)) return -1;
  if (ShownAbove(level, decimals, realLimit)) return 2;
  return ShownAbove(level, decimals, realWarn) ? 1 : 0;
}

}  // namespace sv
