#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "report/ShownLevel.h"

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
  // Without a valid calibration of the input a level in dB SPL is shown but
  // judged by nothing: every field stays neutral.
  bool calibrated = true;
  // The short window is still filling (after a reset of the calculation):
  // `leqK` is the Leq of the values it holds, shown neutral, and so are the
  // values taken from it (IDs 5, 9, 11).
  bool leqKFilling = false;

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

// The judging of a level as shown (DisplayUnits, FormatDisplayNumber,
// ShownAbove, ShownLimitState) lives in report/ShownLevel.h.

// One displayed quantity as the model holds it: a number with its unit and
// decimals, or no value, its limit state and its caption. The window and
// the web page both render from it.
struct DisplayValue {
  int id = 0;             // display value ID; 0 shows nothing
  bool shown = false;     // false: the field is empty (ID 0, or the display is blanked)
  bool hasValue = false;  // false: "---"
  double value = 0;       // the number, before the display's rounding
  int decimals = 1;
  std::string unit;  // "dB(A)", "%" ...
  // -1 not judged, 0 normal, 1 warning, 2 over the limit.
  int limitState = -1;
  bool flashes = false;  // a warning close enough to the limit to flash
  std::string caption;

  // The text of the field: "" when not shown, "---" without a value.
  std::string Text(char separator) const;
  // 0 neutral, 1 normal, 2 warning, 3 over; a flashing field is neutral
  // while `blinkCounter` is 0.
  int ColorClass(int blinkCounter) const;
};

// The value, limit state and flashing of one field (caption and `shown`
// left to the caller).
DisplayValue JudgeDisplayValue(int id, const DisplayInputs& in);

// The text and colour class (0 neutral, 1 normal, 2 warning, 3 over) of one
// field. `blinkCounter` is the flashing counter (0..5): a flashing field is
// neutral while it is 0.
struct DisplayField {
  std::string text;
  int colorClass = 0;
};
DisplayField FormatDisplayValue(int id, const DisplayInputs& in, int blinkCounter);

// The four value fields of the main display: the common source of the
// window and of the web page (app/core/WebFieldAdapter fills the web
// server's field table from it). Qt-free, so that the main window and
// headless programs share it; the painting code only draws what it holds.
// Used on one thread.
class DisplayModel {
 public:
  using CaptionFn = std::function<std::string(int id)>;
  static constexpr int kFields = 4;
  static constexpr std::array<int, kFields> kFindPeakIds{14, 13, 101, 102};

  // Display value IDs of the fields "Oben", "Mitte", "UntenL", "UntenR".
  void SetAssignment(const std::array<int, kFields>& ids) { ids_ = ids; }
  const std::array<int, kFields>& Assignment() const { return ids_; }
  // The IDs the four fields show now.
  std::array<int, kFields> ShownIds(bool isFindPeak) const {
    return isFindPeak ? kFindPeakIds : ids_;
  }

  // One repaint: advances the flashing counter and computes the four fields
  // with their captions. A blanked display shows no values.
  void Update(const DisplayInputs& in, bool isFindPeak, const CaptionFn& caption,
              bool blanked = false);

  const DisplayValue& Value(int slot) const { return values_[slot]; }
  // The field as drawn now: its text and colour class.
  DisplayField Field(int slot) const {
    return {values_[slot].Text(separator_), values_[slot].ColorClass(blinkCounter_)};
  }
  const std::string& Caption(int slot) const { return values_[slot].caption; }
  char DecimalSeparator() const { return separator_; }
  int BlinkCounter() const { return blinkCounter_; }

 private:
  std::array<int, kFields> ids_{2, 1, 3, 4};
  std::array<DisplayValue, kFields> values_{};
  char separator_ = '.';
  int blinkCounter_ = 0;
};

}  // namespace sv
