#pragma once

// The drawn on/off switch: a capsule with a knob at its left (off) or right
// (on) end, and the two halves a click is tested against. This class holds
// the state and the arithmetic; the program paints it (DrawSwitch).

#include <cstdint>
#include <vector>

#include "app/core/PopupGeometry.h"

namespace sv {

struct SwitchColour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  bool operator==(const SwitchColour&) const = default;
};

struct PointF {
  double x = 0;
  double y = 0;
};

class TSchalter {
 public:
  // The number of points of the capsule outline.
  static constexpr int kCapsulePoints = 201;

  virtual ~TSchalter() = default;

  // Each marks the hit rectangles for recomputation when anything changed.
  void SetSize(int w, int h);
  void SetPos(PixelPoint centre);
  void SetSizeAndPos(int w, int h, PixelPoint centre);
  void SetColors(SwitchColour cOff, SwitchColour cOn);

  int GetWidth() const { return myB; }
  int GetHeight() const { return myH; }
  PixelPoint GetCenter() const { return myCenter; }
  SwitchColour OffColour() const { return clOff; }
  SwitchColour OnColour() const { return clOn; }

  // Half the height, and half the width less that: the distance from the
  // centre to the centres of the two end circles.
  double Dy() const { return myH / 2.0; }
  double Dx() const { return myB / 2.0 - Dy(); }

  // rOff spans round(centre x - dx - dy) .. centre x, rOn centre x ..
  // round(centre x + dx + dy); both round(centre y - dy) .. round(centre y +
  // dy). Edges belong to the rectangles.
  PixelRect rOff();
  PixelRect rOn();
  bool IsOff(int x, int y);
  bool IsOn(int x, int y);
  // The union of both.
  PixelRect BoundsRect();

  // The capsule: a rectangle from centre x - dx to centre x + dx with half
  // circles of radius dy at both ends, as kCapsulePoints points.
  std::vector<PointF> CapsulePolygon() const;

 private:
  void Recompute();

  int myB = 0;
  int myH = 0;
  PixelPoint myCenter;
  SwitchColour clOff{255, 0, 0, 255};
  SwitchColour clOn{0, 127, 0, 255};
  PixelRect rOff_;
  PixelRect rOn_;
  bool dirty_ = true;
};

// The horizontal switch, sized from its width alone.
class TSchalterH : public TSchalter {
 public:
  // Size := newWidth x round(newWidth * 17 / 33).
  void SetWidth(int newWidth);
};

}  // namespace sv
