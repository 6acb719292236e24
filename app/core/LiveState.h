#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/DisplayModel.h"
#include "app/core/MainDisplayState.h"
#include "engine/TWertCreate.h"
#include "platform/TDateTime.h"
#include "remote/TWebDisplayFeed.h"

namespace sv {

// A row of live values a provider adds to the set (a watched rule and its
// criterion: the current window value, its colour state, what is left).
struct LiveRow {
  std::string rule;       // what is watched, as the operator named it
  std::string criterion;  // e.g. "LAeq 30 min"
  double value = DisplayInputs::kNone;
  std::string unit;
  int state = -1;  // -1 not judged, 0 normal, 1 warning, 2 over
  double remaining = DisplayInputs::kNone;  // allowance left, in the rule's unit
  // False when the allowance is not known (a whole run without a planned
  // end); a known one without a value is "---": the limit can no longer be kept.
  bool allowanceKnown = true;
  std::string ruleId;  // the rule's id ("din-15905-5"), for machines
};

// One consistent set of what the session shows live: every level comes from
// one copy of the engine's snapshot (`levels`), judged once (`fields`) as the
// window shows it, with the run's state of the same moment. The window, the
// web page, the Art-Net light and the headless monitor all read this set;
// nothing builds its own.
struct LiveState {
  std::uint64_t sequence = 0;  // counts the sets published
  TDateTime timeLocal = 0;     // the session's clock when it was taken
  // Set when the window must draw every text anew (code 257).
  bool redrawAll = false;

  // The run.
  bool running = false;     // a run records
  bool judgedAsRunning = false;  // the fields show the run's values (a run, or the headless meter)
  TDateTime runStart = 0;   // the run's identity; 0 idle
  std::string runName;      // its file name without the extension
  int activity = 0;         // `statusMessung` as the web page reads it (0, 1, 2, 4, 5)
  std::int32_t statusInfo = 0;
  std::int32_t numBlocks = 0;
  std::string eventName;    // the header's event name
  bool findPeak = false;    // the loudest-point search

  // The preset and the calibration.
  std::string presetName;
  double calibrationDb = 0;     // the most current calibration value
  // The levels are dB SPL of a valid calibration of the input in use
  // (MeasurementSession::LevelsCalibrated).
  bool calibrationValid = false;
  bool reFullScale = false;

  // The engine's limit states (-1 unknown, 0 normal, 1 warning, 2 over), of
  // the short-term Leq, the Leq and the peak; -1 without `calibrationValid`
  // (levels re full scale, the calibration measuring, no calibration of
  // this input).
  int statusLeq = -1, statusLeqK = -1, statusPeak = -1;
  // The same quantities judged as the display shows them.
  int shownLeq = -1, shownLeqK = -1, shownPeak = -1;
  double peakDb = DisplayInputs::kNone;  // the current peak (LCpeak ...) in dB

  LiveLevels levels;   // the one copy everything here comes from
  double localPeak = 0;  // the display's peak as last fetched (linear)
  MainDisplayState display;  // what the window's fields and panels are drawn from
  DisplayModel fields;       // the four fields as judged and shown
  TWebFieldTable web;        // the browsers' field table of these fields
  TWebCalibration calibration;

  // Filled by the publisher's providers (empty without them).
  std::vector<LiveRow> rows;
  std::string chainHead;  // "Chain <i>: <hex>" of the run's signed chain
  // The festival view's connection ("Festival view: connected"), in
  // English and in German for the browsers' languages; empty when it is off.
  std::string festival, festivalDe;

  // The worst of the three shown states (-1 when none is judged).
  int WorstShownState() const;
};

// "normal", "warning" or "over" for a state 0, 1, 2; "" for -1.
const char* LiveStateName(int state);

}  // namespace sv
