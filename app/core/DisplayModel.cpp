#include "app/core/DisplayModel.h"

#include <charconv>

namespace sv {
namespace {

constexpr double kScale[3] = {1.0, 10.0, 100.0};

int ClampDecimals(int decimals) {
  return decimals < 0 ? 0 : decimals > 2 ? 2 : decimals;
}

bool Valid(double v) {
  return std::isfinite(v);
}
// A level that the fields can show.
bool Showable(double v) {
  return Valid(v) && v >= 0.0 && v <= 200.0;
}

double DbOfRms(double rms, double offset) {
  return Valid(rms) && rms > 0.0 && rms < 5.0 ? 20.0 * std::log10(rms) + offset
                                              : DisplayInputs::kNone;
}

// -1, 0 or 1 as `v` shown with `decimals` lies below, at or above
// `threshold`. A threshold that is a shown value itself (up to the error of
// its own binary form) counts as equal to it.
int CompareShown(double v, int decimals, double threshold) {
  const int d = ClampDecimals(decimals);
  const double units = static_cast<double>(DisplayUnits(v, d)) * (v < 0 ? -1.0 : 1.0);
  double t = threshold * kScale[d];
  const double nearest = std::nearbyint(t);
  if (std::fabs(t - nearest) <= 1e-6) t = nearest;
  return units < t ? -1 : units > t ? 1 : 0;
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

bool ShownAbove(double v, int decimals, double threshold) {
  return CompareShown(v, decimals, threshold) > 0;
}

int ShownLimitState(double level, int decimals, double realWarn, double realLimit) {
  if (!Valid(level)) return -1;
  if (ShownAbove(level, decimals, realLimit)) return 2;
  return ShownAbove(level, decimals, realWarn) ? 1 : 0;
}

std::string DisplayValue::Text(char separator) const {
  if (!shown) return {};
  if (!hasValue) return "---";
  return FormatDisplayNumber(value, decimals, separator) + unit;
}

int DisplayValue::ColorClass(int blinkCounter) const {
  if (!shown || limitState < 0) return 0;
  if (limitState == 1 && flashes && blinkCounter == 0) return 0;
  return limitState + 1;
}

DisplayValue JudgeDisplayValue(int id, const DisplayInputs& in) {
  DisplayValue out;
  out.id = id;
  out.shown = true;
  out.decimals = ClampDecimals(in.decimals);
  // The judged value; -1 is not judged.
  double r = -1.0;
  auto show = [&](double v, const std::string& unit) {
    out.hasValue = true;
    out.value = v;
    out.unit = unit;
  };
  auto level = [&](double v, bool onlyRunning) {
    if ((onlyRunning && !in.running) || !Showable(v)) return;
    show(v, in.unit);
    r = v;
  };
  // The Leq judged while the window is not yet full: only once it reached
  // the warning threshold.
  auto notYetFull = [&](double v) { return v >= in.leqWarnInteger ? v : -1.0; };
  auto distance = [&](double base, bool onlyRunning, double judged) {
    if ((onlyRunning && !in.running) || !Showable(base)) return;
    show(in.realLeqLimit - base, in.unit);
    r = judged;
  };

  switch (id) {
    case 1:
      level(in.leqK, false);
      break;
    case 2:
      level(in.leq, true);
      if (r != -1.0 && !in.fixedRaster && in.leqFactor < 1.0) r = notYetFull(r);
      break;
    case 3:
      if (in.running && Showable(in.leq) && in.limitEnergyPercent > 0.0) {
        show(std::pow(10.0, in.leq / 10.0) / in.limitEnergyPercent, "%");
        r = in.leq;
        if (!in.fixedRaster && in.leqFactor < 1.0) r = notYetFull(r);
      }
      break;
    case 4:
      level(in.expected, true);
      break;
    case 5:
      level(in.expectedK, true);
      break;
    case 6:
      level(in.leqKMax, false);
      break;
    case 7:
      level(in.leqMax, true);
      break;
    case 8:
      distance(in.leq, true, in.leq);
      if (r != -1.0 && in.fixedRaster && in.leqFactor < 1.0) r = notYetFull(r);
      break;
    case 9:
      distance(in.leqK, false, in.leqK);
      break;
    case 10:
      distance(in.expected, true, in.expected);
      if (!out.hasValue)
        r = Valid(in.expected) && in.realLeqWarn <= in.expected ? in.realLeqWarn : -1.0;
      break;
    case 11:
      distance(in.expectedK, true, in.expectedK);
      break;
    case 12:
      level(in.leq120, true);
      break;
    case 13:
    case 14: {
      const double db = DbOfRms(id == 13 ? in.rmsFast : in.rmsSlow, in.rmsOffsetDb);
      if (Showable(db)) {
        show(db, in.unit);
        r = 10.0;
      }
      break;
    }
    case 15:
      level(in.leqFull, true);
      break;
    case 101: {
      const double db = DbOfRms(in.rmsSlowMax, in.rmsOffsetDb);
      if (Showable(db)) {
        show(db, in.unit);
        r = 10.0;
      }
      break;
    }
    case 102:
      if (Valid(in.rmsSlow) && Valid(in.rmsSlowMax) && in.rmsSlow > 0.0 && in.rmsSlowMax > 0.0) {
        const double d = 20.0 * std::log10(in.rmsSlow / in.rmsSlowMax);
        show(d, in.unit);
        r = d < -0.5 ? 1.0 : 200.0;
      }
      break;
    default:
      out.shown = false;  // 0: nothing shown
      break;
  }

  // Nothing is judged without a calibration of the input, nor a value of a
  // short window that is still filling: its number is no level yet.
  if (!in.calibrated) r = -1.0;
  if (in.leqKFilling && (id == 1 || id == 5 || id == 9 || id == 11)) r = -1.0;
  // Judged as shown, against the Leq thresholds.
  if (r != -1.0) {
    out.limitState = ShownLimitState(r, out.decimals, in.realLeqWarn, in.realLeqLimit);
    out.flashes = out.limitState == 1 && in.blinkMode > 0 &&
                  CompareShown(r, out.decimals, in.realLeqLimit - in.blinkMode + 1) >= 0;
  }
  return out;
}

DisplayField FormatDisplayValue(int id, const DisplayInputs& in, int blinkCounter) {
  const DisplayValue v = JudgeDisplayValue(id, in);
  return {v.Text(in.decimalSeparator), v.ColorClass(blinkCounter)};
}

void DisplayModel::Update(const DisplayInputs& in, bool isFindPeak, const CaptionFn& caption,
                          bool blanked) {
  blinkCounter_ = (blinkCounter_ + 1) % 6;
  separator_ = in.decimalSeparator;
  const std::array<int, kFields> ids = ShownIds(isFindPeak);
  for (int slot = 0; slot < kFields; ++slot) {
    DisplayValue v = JudgeDisplayValue(ids[slot], in);
    if (blanked) {
      v = DisplayValue{};
      v.id = ids[slot];
    }
    v.caption = caption ? caption(ids[slot]) : std::string();
    values_[slot] = std::move(v);
  }
}

}  // namespace sv
