/*
 * Keeps the geometry of a two-position switch, derived from its size and centre. The setters only
 * mark the two hit rectangles as outdated; Recompute rebuilds them when one is next asked for, so
 * several changes in a row cost one calculation. The capsule outline is worked out afresh on each
 * call and does not use those rectangles.
 */
#include "app/core/TSchalter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sv {

namespace {

// All four edges count as inside. The two halves share the column at the centre's x, so a click
// there satisfies both IsOff and IsOn.
bool OnOrInside(const PixelRect& r, int x, int y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace

void TSchalter::SetSize(int w, int h) {
  if (w == myB && h == myH) return;
  myB = w;
  myH = h;
  dirty_ = true;
}

void TSchalter::SetPos(PixelPoint centre) {
  if (centre == myCenter) return;
  myCenter = centre;
  dirty_ = true;
}

void TSchalter::SetSizeAndPos(int w, int h, PixelPoint centre) {
  SetSize(w, h);
  SetPos(centre);
}

// Colours do not affect the rectangles, so nothing is marked for recomputation.
void TSchalter::SetColors(SwitchColour cOff, SwitchColour cOn) {
  clOff = cOff;
  clOn = cOn;
}

void TSchalter::Recompute() {
  if (!dirty_) return;
  const double dy = Dy();
  const double dx = Dx();
  const int top = RoundPixel(myCenter.y - dy);
  const int bottom = RoundPixel(myCenter.y + dy);
  // Size 66 x 34 at centre (100, 50) gives dy = 17 and dx = 16: off spans x 67 to 100, on 100 to
  // 133, both y 33 to 67.
  rOff_ = {RoundPixel(myCenter.x - dx - dy), top, myCenter.x, bottom};
  rOn_ = {myCenter.x, top, RoundPixel(myCenter.x + dx + dy), bottom};
  dirty_ = false;
}

PixelRect TSchalter::rOff() {
  Recompute();
  return rOff_;
}

PixelRect TSchalter::rOn() {
  Recompute();
  return rOn_;
}

bool TSchalter::IsOff(int x, int y) {
  return OnOrInside(rOff(), x, y);
}

bool TSchalter::IsOn(int x, int y) {
  return OnOrInside(rOn(), x, y);
}

PixelRect TSchalter::BoundsRect() {
  Recompute();
  return {std::min(rOff_.left, rOn_.left), std::min(rOff_.top, rOn_.top),
          std::max(rOff_.right, rOn_.right), std::max(rOff_.bottom, rOn_.bottom)};
}

std::vector<PointF> TSchalter::CapsulePolygon() const {
  const double dy = Dy();
  const double dx = Dx();
  const double cx = myCenter.x;
  const double cy = myCenter.y;
  constexpr double pi = std::numbers::pi;
  // 100 points on the right arc (top to bottom), 101 on the left arc
  // (bottom to top); the closing edges are the capsule's straight sides.
  constexpr int kRight = 100;
  constexpr int kLeft = kCapsulePoints - kRight;
  std::vector<PointF> pts;
  pts.reserve(kCapsulePoints);
  for (int i = 0; i < kRight; ++i) {
    // Dividing by kRight - 1 makes the arc include both ends: i = 0 is -90 degrees, i = 99 is +90.
    // With y growing downwards that runs from top to bottom.
    const double a = -pi / 2 + pi * i / (kRight - 1);
    pts.push_back({cx + dx + dy * std::cos(a), cy + dy * std::sin(a)});
  }
  for (int i = 0; i < kLeft; ++i) {
    // Carries on from +90 to 270 degrees, so the outline keeps one direction of travel and does
    // not cross itself.
    const double a = pi / 2 + pi * i / (kLeft - 1);
    pts.push_back({cx - dx + dy * std::cos(a), cy + dy * std::sin(a)});
  }
  return pts;
}

void TSchalterH::SetWidth(int newWidth) {
  // A width of 66 gives a height of 34. The floating-point constants keep the division from
  // truncating before the rounding.
  SetSize(newWidth, RoundPixel(newWidth * 17.0 / 33.0));
}

}  // namespace sv
