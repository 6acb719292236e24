#pragma once

#include <array>
#include <optional>
#include <vector>

#include "app/core/MainDisplayLayout.h"
#include "audio/AudioBackend.h"
#include "audio/AudioSettings.h"

namespace sv {

// The pink-noise control that takes the place of the lower two peak panels
// while the loudest-point search runs: an on/off switch, a level ramp and
// two arrows, worked by the mouse. Qt-free, so that where each part lies
// and what a press or a drag asks for are tested as tables; the meter box
// only paints the shapes and posts what the rules return.

inline constexpr int kNoiseLevelMin = -80;
inline constexpr int kNoiseLevelMax = 0;
// The strokes of the control, in pixels.
inline constexpr int kNoiseStroke = 3;

struct NoiseControlGeometry {
  IRect area;     // framed when "Umrandung" is on
  IRect ramp;     // the level ramp, 24 pixels high
  IRect toggle;   // the switch, 48 x 24 pixels
  IRect arrows;   // the arrow box, beside the switch
  IRect caption;  // the band of row 21 ("Pink Noise")
  int m = 0;      // the margin: a quarter of a peak panel's height
};
// The control inside a meter box `vuWidth` wide at `scale`, right of the
// bars where peak panels 2 and 3 are.
NoiseControlGeometry ComputeNoiseControl(int vuWidth, int vuHeight, double scale);

struct NoisePoint {
  double x = 0, y = 0;
  bool operator==(const NoisePoint&) const = default;
};

// The filled and stroked parts of the control for a noise level and the
// output's state, in the meter box's pixels.
struct NoiseControlShapes {
  // The ramp's outline: bottom-right, bottom-left, top-right.
  std::array<NoisePoint, 3> rampOutline{};
  // The part of the ramp up to the level; empty at the lowest level.
  std::vector<NoisePoint> rampFill;
  // The switch's knob and whether it (and the switch) are filled.
  NoisePoint knob;
  double knobRadius = 0;
  bool running = false;
  // The two arrows in the arrow box; empty where the level cannot move.
  std::vector<NoisePoint> leftArrow, rightArrow;
};
NoiseControlShapes ComputeNoiseShapes(const NoiseControlGeometry& g, int levelDb, bool running);

// What the output is doing now, as the control compares it.
struct NoiseState {
  bool running = false;
  int levelDb = -60;
  bool operator==(const NoiseState&) const = default;
};

enum class NoiseMouse { Press, Move, Release };

// What one mouse event on the control asks for: only changes of the
// current state. `toggle`: start (true) or stop the output (codes 18 and
// 45 with 7); `level`: the new level (code 19).
struct NoiseRequest {
  std::optional<bool> toggle;
  std::optional<int> level;
  bool operator==(const NoiseRequest&) const = default;
};
NoiseRequest NoiseControlMouse(const NoiseControlGeometry& g, NoiseMouse event, int x, int y,
                               const NoiseState& now);

// The pop-up menu `popVol`: its levels, and the level a choice sets (none
// when it is outside the range or already set).
inline constexpr std::array<int, 6> kNoiseMenuLevels = {-60, -50, -40, -30, -20, -10};
std::optional<int> ChooseNoiseLevel(int levelDb, int currentDb);

// Whether the pink noise has an output to play on in the audio mode of `s`:
// a wave output among `outputs` (ALSA), an output channel of the configured
// driver (JACK), a render endpoint among `outputs` (PulseAudio; identifiers
// compared without regard to case). `outputs` are the mode's output devices
// as listed now (not looked at for JACK).
bool NoiseOutputSet(const AudioSettings& s, const std::vector<AudioDeviceInfo>& outputs);

}  // namespace sv
