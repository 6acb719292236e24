#include "app/core/NoiseControl.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace sv {
namespace {

// The control's own sizes, in pixels whatever the scale.
constexpr int kPartHeight = 24;
constexpr int kSwitchWidth = 48;

int ClampLevel(int db) {
  return std::clamp(db, kNoiseLevelMin, kNoiseLevelMax);
}

bool InBand(const IRect& r, int y) {
  return y >= r.y && y < r.Bottom();
}

}  // namespace

NoiseControlGeometry ComputeNoiseControl(int vuWidth, int vuHeight, double scale) {
  NoiseControlGeometry g;
  const PeakPanelGeometry panels = ComputePeakPanels(vuWidth, vuHeight, scale);
  const int left = Scaled(88, scale);
  const int right = panels.panels[1].Right();
  const int top = Scaled(5, scale) + Scaled(72, scale);
  const int panelH = Scaled(70, scale);
  g.area = {left, top, std::max(0, right - left), Scaled(72, scale) + panelH};
  g.m = RoundHalfEven(0.25 * panelH);
  const int m = g.m;
  const int areaRight = g.area.Right();
  g.ramp = {left + m, g.area.Bottom() - m - kPartHeight, std::max(0, areaRight - m - (left + m)),
            kPartHeight};
  g.toggle = {left + m, g.ramp.y - m - kPartHeight, kSwitchWidth, kPartHeight};
  g.arrows = {areaRight - m - 2 * m, g.toggle.y, 2 * m, kPartHeight};
  g.caption = {g.toggle.x, g.toggle.y - 2 * kPartHeight, std::max(0, g.ramp.Right() - g.toggle.x),
               kPartHeight};
  return g;
}

NoiseControlShapes ComputeNoiseShapes(const NoiseControlGeometry& g, int levelDb, bool running) {
  NoiseControlShapes s;
  const int level = ClampLevel(levelDb);
  const double l = g.ramp.x, r = g.ramp.Right(), t = g.ramp.y, b = g.ramp.Bottom();
  s.rampOutline = {NoisePoint{r, b}, NoisePoint{l, b}, NoisePoint{r, t}};
  if (level != kNoiseLevelMin) {
    const double x = l + (r - l) * (level + 80) / 80.0;
    const double slopeY = b - (x - l) / (r - l) * (b - t);
    s.rampFill = {NoisePoint{l, b}, NoisePoint{x, b}, NoisePoint{x, slopeY}};
  }
  s.running = running;
  s.knobRadius = 0.4 * (kPartHeight - kNoiseStroke);
  const double half = g.toggle.h / 2.0;
  s.knob = {running ? g.toggle.Right() - half : g.toggle.x + half, g.toggle.y + half};
  const double c = g.arrows.x + g.arrows.w / 2.0;
  const double h = g.arrows.h, y0 = g.arrows.y;
  if (level != kNoiseLevelMin)
    s.leftArrow = {NoisePoint{c - 3, y0 + 0.1 * h}, NoisePoint{c - 3, y0 + 0.9 * h},
                   NoisePoint{c - 3 - 0.4 * h, y0 + 0.5 * h}};
  if (level != kNoiseLevelMax)
    s.rightArrow = {NoisePoint{c + 3, y0 + 0.1 * h}, NoisePoint{c + 3, y0 + 0.9 * h},
                    NoisePoint{c + 3 + 0.4 * h, y0 + 0.5 * h}};
  return s;
}

NoiseRequest NoiseControlMouse(const NoiseControlGeometry& g, NoiseMouse event, int x, int y,
                               const NoiseState& now) {
  NoiseRequest out;
  auto setLevel = [&](int wanted) {
    wanted = ClampLevel(wanted);
    if (wanted != now.levelDb) out.level = wanted;
  };
  if (InBand(g.toggle, y)) {
    if (g.toggle.Contains(x, y)) {
      const bool wanted = x > g.toggle.x + g.toggle.w / 2.0;
      if (wanted != now.running) out.toggle = wanted;
    } else if (g.arrows.Contains(x, y)) {
      const double c = g.arrows.x + g.arrows.w / 2.0;
      if (x < c - 1)
        setLevel(now.levelDb - 1);
      else if (x > c + 2)
        setLevel(now.levelDb + 1);
    }
    return out;
  }
  // Dragging along the ramp sets the level; a release there changes nothing.
  if (InBand(g.ramp, y) && event != NoiseMouse::Release && g.ramp.w > 0) {
    if (x < g.ramp.x)
      setLevel(now.levelDb - 1);
    else if (x >= g.ramp.Right())
      setLevel(now.levelDb + 1);
    else
      setLevel(RoundHalfEven(static_cast<double>(x - g.ramp.x) / g.ramp.w * 80.0 - 80.0));
  }
  return out;
}

std::optional<int> ChooseNoiseLevel(int levelDb, int currentDb) {
  if (levelDb < kNoiseLevelMin || levelDb > kNoiseLevelMax || levelDb == currentDb)
    return std::nullopt;
  return levelDb;
}

bool NoiseOutputSet(const AudioSettings& s, const std::vector<AudioDeviceInfo>& outputs) {
  switch (s.IOMode) {
    case kModeWave:
      return s.waveOutID >= 0 && static_cast<std::size_t>(s.waveOutID) < outputs.size();
    case kModeAsio:
      return !s.ASIODeviceName.empty() && s.ASIOOutputID >= 0;
    case kModeWasapi: {
      if (s.wasOut.empty()) return false;
      auto lower = [](std::string v) {
        for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return v;
      };
      const std::string want = lower(s.wasOut);
      for (const AudioDeviceInfo& d : outputs)
        if (lower(d.id) == want) return true;
      return false;
    }
    default:
      return false;
  }
}

}  // namespace sv
