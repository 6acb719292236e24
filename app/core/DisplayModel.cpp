#include "app/core/DisplayModel.h"

#include <fmt/format.h>

namespace sv {
namespace {

bool Valid(double v) {
  return std::isfinite(v);
}
// A level that the fields can show.
bool Showable(double v) {
  return Valid(v) && v >= 0.0 && v <= 200.0;
}

std::string Number(double v, const DisplayInputs& in) {
  std::string s = fmt::format("{:.{}f}", v, in.decimals);
  if (in.decimalSeparator != '.')
    for (char& c : s)
      if (c == '.') c = in.decimalSeparator;
  return s;
}

// The judged value after the rounding of the display.
double Rounded(double r, int decimals) {
  if (r == -1.0) return r;
  return std::stod(fmt::format("{:.{}f}", r, decimals));
}

double DbOfRms(double rms, double offset) {
  return Valid(rms) && rms > 0.0 && rms < 5.0 ? 20.0 * std::log10(rms) + offset
                                              : DisplayInputs::kNone;
}

}  // namespace

DisplayField FormatDisplayValue(int id, const DisplayInputs& in, int blinkCounter) {
  const std::string none = "---";
  std::string text = none;
  double r = -1.0;
  auto level = [&](double v, bool onlyRunning) {
    if ((onlyRunning && !in.running) || !Showable(v)) return;
    text = Number(v, in) + in.unit;
    r = v;
  };
  // The Leq judged while the window is not yet full: only once it reached
  // the warning threshold.
  auto notYetFull = [&](double v) { return v >= in.leqWarnInteger ? v : -1.0; };
  auto distance = [&](double base, bool onlyRunning, double judged) {
    if ((onlyRunning && !in.running) || !Showable(base)) return;
    text = Number(in.realLeqLimit - base, in) + in.unit;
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
        text = Number(std::pow(10.0, in.leq / 10.0) / in.limitEnergyPercent, in) + "%";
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
      if (text == none)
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
        text = Number(db, in) + in.unit;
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
        text = Number(db, in) + in.unit;
        r = 10.0;
      }
      break;
    }
    case 102:
      if (Valid(in.rmsSlow) && Valid(in.rmsSlowMax) && in.rmsSlow > 0.0 && in.rmsSlowMax > 0.0) {
        const double d = 20.0 * std::log10(in.rmsSlow / in.rmsSlowMax);
        text = Number(d, in) + in.unit;
        r = d < -0.5 ? 1.0 : 200.0;
      }
      break;
    default:
      text.clear();
      break;  // 0: nothing shown
  }

  DisplayField f;
  f.text = text;
  r = Rounded(r, in.decimals);
  if (r > in.realLeqLimit) {
    f.colorClass = 3;
  } else if (r > in.realLeqWarn) {
    const bool flashes = in.blinkMode > 0 && r >= in.realLeqLimit - in.blinkMode + 1;
    f.colorClass = flashes && blinkCounter == 0 ? 0 : 2;
  } else if (r != -1.0) {
    f.colorClass = 1;
  }
  return f;
}

void DisplayModel::Update(const DisplayInputs& in, bool isFindPeak, const CaptionFn& caption,
                          bool blanked) {
  blinkCounter_ = (blinkCounter_ + 1) % 6;
  const std::array<int, 4> ids = ShownIds(isFindPeak);
  int shortTermSlot = -1;
  for (int slot = 0; slot < 4; ++slot) {
    DisplayField f = FormatDisplayValue(ids[slot], in, blinkCounter_);
    if (blanked) f = DisplayField{};
    const std::string cap = caption ? caption(ids[slot]) : std::string();
    fields_[slot] = f;
    captions_[slot] = cap;
    SetSlot(slot, f, cap);
    if (ids[slot] == 1 && shortTermSlot < 0) shortTermSlot = slot;
  }
  // Slot 7 follows whichever field shows the short-term Leq.
  if (shortTermSlot >= 0) {
    if (table_.aFeldWert[7] != table_.aFeldWert[shortTermSlot]) {
      table_.aFeldWert[7] = table_.aFeldWert[shortTermSlot];
      table_.aStatusColor[7] = table_.aStatusColor[shortTermSlot];
      ++table_.aStatusWert[7];
    }
    if (table_.aFeldLabel[7] != table_.aFeldLabel[shortTermSlot]) {
      table_.aFeldLabel[7] = table_.aFeldLabel[shortTermSlot];
      ++table_.aStatusLabel[7];
    }
  }
}

void DisplayModel::SetSlot(int slot, const DisplayField& f, const std::string& caption) {
  // A field without a value has no status.
  const int status = f.text.empty() ? 0 : f.colorClass;
  const bool textChanged = table_.aFeldWert[slot] != f.text;
  const bool captionChanged = table_.aFeldLabel[slot] != caption;
  const bool statusChanged = table_.aStatusColor[slot] != status;
  if (textChanged || (slot <= 1 && (captionChanged || statusChanged))) ++table_.aStatusWert[slot];
  if (captionChanged) ++table_.aStatusLabel[slot];
  table_.aFeldWert[slot] = f.text;
  table_.aFeldLabel[slot] = caption;
  table_.aStatusColor[slot] = status;
}

}  // namespace sv
