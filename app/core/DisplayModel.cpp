#include "app/core/DisplayModel.h"

namespace sv {
namespace {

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

// An RMS of 0 or below has no logarithm; that and one of 5 or more give NaN, which Showable
// rejects. With offset 100, an RMS of 0.1 gives -20 + 100 = 80.
double DbOfRms(double rms, double offset) {
  return Valid(rms) && rms > 0.0 && rms < 5.0 ? 20.0 * std::log10(rms) + offset
                                              : DisplayInputs::kNone;
}

}  // namespace

std::string DisplayValue::Text(char separator) const {
  if (!shown) return {};
  if (!hasValue) return "---";
  return FormatDisplayNumber(value, decimals, separator) + unit;
}

int DisplayValue::ColorClass(int blinkCounter) const {
  if (!shown || limitState < 0) return 0;
  // Update counts through six values, so a flashing warning is neutral for one repaint in six.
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
    // Blanking resets the value but keeps its ID, and the caption is still filled in below.
    if (blanked) {
      v = DisplayValue{};
      v.id = ids[slot];
    }
    // Calling an empty std::function would throw, so a missing callback gives an empty caption.
    v.caption = caption ? caption(ids[slot]) : std::string();
    values_[slot] = std::move(v);
  }
}

}  // namespace sv
