#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "remote/TWebDisplayFeed.h"

namespace sv {

// What the four value fields of the main display are computed from: the
// preset's rules and the live values. A value that is not available is NaN.
struct DisplayInputs {
  static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

  int decimals = 1;            // the preset's decimals, 0..2
  std::string unit = "dB(A)";  // Leq unit label of the preset
  char decimalSeparator = '.';
  bool running = false;        // a measurement run records
  bool fixedRaster = false;    // the run's Leq uses clock-aligned windows
  double leqFactor = 1.0;      // elapsed fraction of the current window
  double realLeqLimit = 99.5;  // stored limit + half a unit of the last digit
  double realLeqWarn = 95.5;
  double leqWarnInteger = 95.0;     // the stored (integer) warning threshold
  double limitEnergyPercent = 0.0;  // energy of the limit / 100
  int blinkMode = 0;                // 0..5

  double leqK = kNone;       // short-term Leq (ID 1)
  double leq = kNone;        // Leq (ID 2)
  double expected = kNone;   // expected Leq at the end of the window (ID 4)
  double expectedK = kNone;  // expectation based on the short-term Leq (ID 5)
  double leqKMax = kNone;    // highest short-term Leq (ID 6)
  double leqMax = kNone;     // highest Leq (ID 7)
  double leq120 = kNone;     // Leq over 120 minutes (ID 12)
  double leqFull = kNone;    // Leq over the whole run (ID 15)
  double rmsFast = kNone;    // linear RMS (IDs 13, 14, 101, 102)
  double rmsSlow = kNone;
  double rmsSlowMax = kNone;
  double rmsOffsetDb = 0.0;
};

// The text and colour class (0 neutral, 1 normal, 2 warning, 3 over) of one
// field. `blinkCounter` is the flashing counter (0..5): a flashing field is
// neutral while it is 0.
struct DisplayField {
  std::string text;
  int colorClass = 0;
};
DisplayField FormatDisplayValue(int id, const DisplayInputs& in, int blinkCounter);

// The display values shown in the four fields and mirrored into the web
// field table. Qt-free, so that the main window and headless programs share
// it; the painting code only draws what it computes. Used on one thread.
class DisplayModel {
 public:
  using CaptionFn = std::function<std::string(int id)>;
  static constexpr std::array<int, 4> kFindPeakIds{14, 13, 101, 102};

  // Display value IDs of the fields "Oben", "Mitte", "UntenL", "UntenR".
  void SetAssignment(const std::array<int, 4>& ids) { ids_ = ids; }
  const std::array<int, 4>& Assignment() const { return ids_; }
  // The IDs the four fields show now.
  std::array<int, 4> ShownIds(bool isFindPeak) const { return isFindPeak ? kFindPeakIds : ids_; }

  // One repaint: advances the flashing counter, computes the four fields and
  // their captions and updates the web field table. A blanked display shows
  // no values.
  void Update(const DisplayInputs& in, bool isFindPeak, const CaptionFn& caption,
              bool blanked = false);

  const DisplayField& Field(int slot) const { return fields_[slot]; }
  const std::string& Caption(int slot) const { return captions_[slot]; }
  const TWebFieldTable& WebFields() const { return table_; }
  // Copies the web field table into the server's feed.
  void PublishTo(TWebDisplayFeed& feed) const {
    feed.Update([this](TWebDisplayState& s) { s.fields = table_; });
  }

 private:
  void SetSlot(int slot, const DisplayField& f, const std::string& caption);

  std::array<int, 4> ids_{2, 1, 3, 4};
  std::array<DisplayField, 4> fields_{};
  std::array<std::string, 4> captions_{};
  TWebFieldTable table_;
  int blinkCounter_ = 0;
};

}  // namespace sv
