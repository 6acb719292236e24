#pragma once

#include <array>
#include <string>

#include "app/core/DisplayModel.h"
#include "app/core/NoiseControl.h"
#include "platform/TDateTime.h"
#include "texts/LangText.h"

namespace sv {

class MeasurementSession;
struct LiveLevels;

// The meters' inputs: linear full-scale levels of both microphones.
struct MeterState {
  double peak1 = 0, peak2 = 0, rms1 = 0, rms2 = 0;
  bool twoInputs = false;
  bool refRight = true;  // `IsRefRechts`
  bool operator==(const MeterState&) const = default;
};

// Whether two meter states light the same segments of both bars in the same
// arrangement: the bars look the same, so they need no repaint.
bool SameMeterLights(const MeterState& a, const MeterState& b);

// The inputs of the three peak panels.
struct PeakPanelsState {
  double currentPeak = 0;  // linear, of the display's own peak reader
  double peakHeadroom = 0;
  bool intervalPanel = false;  // a fixed-raster run shows its interval's peak
  double intervalPeakDb = 0;
  TDateTime intervalPeakTime = 0;
  bool runPanel = false;  // a run has recorded a peak
  double runPeakDb = 0;
  TDateTime runPeakTime = 0;
  double realPeakWarn = 130.5, realPeakLimit = 135.5;
  std::string currentCaption;  // `PeakQuantityName` + "(" + "Current" + ")"
  // The loudest-point search: the noise control instead of panels 2 and 3.
  bool noiseControl = false;
  NoiseState noise;
};

// Everything the main window's display shows, read at one moment. The
// window fills it from the session (ReadDisplayState); tests fill it by
// hand.
struct MainDisplayState {
  DisplayInputs inputs;
  // "Show no values" (the calibration measures): the four fields are empty.
  bool blanked = false;
  std::array<int, 4> ids{2, 1, 3, 4};  // "Oben", "Mitte", "UntenL", "UntenR"
  bool isFindPeak = false;
  DisplayCaptionInput captions;
  MeterState meters;
  PeakPanelsState peaks;
  // The clock.
  int clockMode = 1;
  TDateTime nowLocal = 0;
  TDateTime runStart = 0;  // 0 idle
  int durationMin = 0;
  FormatSettings format;  // numbers, dates and times of the system
};

// stored + half a unit of the last shown digit.
double RealThreshold(double stored, int decimals);

// The display's state from the session and its settings at `nowLocal`,
// the levels of one set `l` (the session's live publisher builds its sets
// with it).
MainDisplayState DisplayStateFrom(MeasurementSession& s, const LiveLevels& l, double localPeak,
                                  TDateTime nowLocal, const FormatSettings& fs);
// The same from the last set the session published.
MainDisplayState ReadDisplayState(MeasurementSession& s, TDateTime nowLocal,
                                  const FormatSettings& fs);
// Only what the meters and the peak panels show (`meters`, `peaks`, the
// decimals and the format), read as ReadDisplayState reads them: the
// meters repaint twenty times a second and need nothing else.
MainDisplayState ReadMeterState(MeasurementSession& s, const FormatSettings& fs);

}  // namespace sv
