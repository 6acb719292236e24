#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/core/MainDisplayLayout.h"
#include "report/CalibrationDrift.h"
#include "platform/TDateTime.h"

namespace sv {

// The state and rules of the end-of-measurement window: whether the
// calibration after the run is required, done, skipped, and what the window
// shows. The window paints from it; its buttons post codes 270 ("Done"),
// 271 ("Calibrate") and 269 with 1 ("Edit Hints").
class EndOfMeasurement {
 public:
  enum class Symbol { None, Information, Warning };

  // The calibration after the run is required (`kalNach`).
  void SetForceKal(bool needToKal);
  // The calibration after the run gave `pegelDiff` dB of difference at
  // `kalTime`; ignored when the time is not above 0 or the difference is
  // -200 or less.
  void SetKalDone(double pegelDiff, TDateTime kalTime);
  // The verdict on the drift between the calibrations before and after
  // the run, and per language (German, English) what the less favourable
  // calibration would change; shown under the difference.
  void SetDrift(const CalibrationDrift& drift, std::vector<std::string> lessFavourableGerman,
                std::vector<std::string> lessFavourableEnglish);
  const std::optional<CalibrationDrift>& Drift() const { return drift_; }
  // The operator ticks or clears "I want to skip calibration after
  // measurement"; only while the box is enabled.
  void SetSkipChecked(bool checked);

  bool noForceKal() const { return noForceKal_; }
  bool calDone() const { return calDone_; }
  double cnd() const { return cnd_; }
  TDateTime cnt() const { return cnt_; }

  bool SkipChecked() const { return skipChecked_; }
  bool SkipEnabled() const { return !noForceKal_ && !calDone_; }
  bool DoneVisible() const { return skipChecked_ || noForceKal_ || calDone_; }
  bool CalibrateEnabled() const { return !calDone_; }
  // The green square at the right end of "Calibrate" once calibrated.
  bool CalibrateMarked() const { return calDone_; }
  Symbol symbol() const;
  // The drawn symbol's kind: 0 information, 2 warning, -1 none.
  int SymbolKind() const;
  // Where the green square goes on a "Calibrate" button of width x height:
  // from x = width - height to width - height + 0.6 x height, from
  // y = 0.2 x height to 0.8 x height, rounded.
  static IRect CalibrateMark(int width, int height);
  // The information area's text in the current language; empty when the
  // calibration is neither required nor done. Once done it ends with the
  // drift verdict.
  std::string InfoText(const FormatSettings& fs) const;

 private:
  bool noForceKal_ = true;
  bool calDone_ = false;
  bool skipChecked_ = true;
  double cnd_ = 0;
  TDateTime cnt_ = 0;
  std::optional<CalibrationDrift> drift_;
  std::array<std::vector<std::string>, 2> lessFavourable_;  // German, English
};

}  // namespace sv
