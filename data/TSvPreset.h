#pragma once

#include <string>

namespace sv {

// A complete set of measurement rules: for the long-term Leq (M1), the
// short-term Leq (M2) and the peak level (M3) the weighting (0 = A, 1 = C,
// other = none), the averaging parameter, warning threshold, limit (dB) and
// evaluation status (1 = judged against the limits, other > 0 = shown only,
// <= 0 = not used); the regulation and its descriptions; the procedural rules.
struct TSvPreset {
  int idM1 = 0;
  int paM1 = 1800;  // seconds: > 0 fixed windows, < 0 moving, -2 whole run
  double geM1 = 95.0;
  double roM1 = 99.0;
  int stM1 = 1;

  int idM2 = 0;
  int paM2 = 10;  // seconds of a moving window
  double geM2 = 95.0;
  double roM2 = 99.0;
  int stM2 = 2;

  int idM3 = 1;
  int paM3 = 2;  // samples at 48 kHz: 2 peak, 1680 impulse, 6000 fast, 48000 slow
  double geM3 = 130.0;
  double roM3 = 135.0;
  int stM3 = 1;

  std::string vor = "DIN 15905-5";  // name of the regulation
  std::string InfoD = "Deutschland (DIN15905-5)";
  std::string InfoE = "Germany (DIN15905-5)";
  std::string fn;  // file the preset was read from; not part of the file

  bool kalNach = true;  // calibration required after the measurement
  bool kalAb = true;    // calibration required before the start
  int naKoS = 0;        // decimals shown for levels
  bool checkH = true;   // headroom must exceed the peak limit before a run
  bool isUser = false;
  // End without the end-of-measurement dialog; only effective while kalNach
  // is false, and stored as (endDirect and not kalNach).
  bool endDirect = false;

  bool operator==(const TSvPreset&) const = default;
};

// The built-in preset (DIN 15905-5); a default-constructed TSvPreset equals it.
TSvPreset DinPreset();

// endDirect as it is stored and read back: only while kalNach is false.
inline bool EffectiveEndDirect(const TSvPreset& p) {
  return p.endDirect && !p.kalNach;
}

// The process-wide copy of the handler's current preset, refreshed by the
// main window whenever the measurement settings are applied. Main thread only.
extern TSvPreset CurrentPreset;
// The id of the preset last chosen in the measurement options ("LastPresetId").
extern int CurrentPresetId;

}  // namespace sv
