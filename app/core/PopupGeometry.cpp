#include "app/core/PopupGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sv {

namespace {

constexpr int kInfoWidth = 300;
constexpr int kInfoHeight = 208;
constexpr int kInfoMargin = 15;
constexpr int kHeaderTop = 15;
constexpr int kHeaderBottom = 40;
constexpr int kButtonRow = 40;
constexpr int kZoomMinWidth = 200;
constexpr int kZoomMargin = 5;

bool Holds(const PixelRect& r, PixelPoint p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Right and bottom lie just outside the rectangle, hence the + 1: with right = 100, x = 100 is 1
// away, not 0. Squaring in long long avoids int overflow beyond 46340 pixels.
long long DistanceSquared(const PixelRect& r, PixelPoint p) {
  const long long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  const long long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

PixelPoint CentreOf(const PixelRect& r) {
  return {r.left + r.Width() / 2, r.top + r.Height() / 2};
}

}  // namespace

int RoundPixel(double v) {
  return static_cast<int>(std::nearbyint(v));
}

PixelRect WorkAreaNearest(PixelPoint p, std::span<const Monitor> monitors) {
  if (monitors.empty()) return {0, 0, 1280, 1024};
  const Monitor* best = &monitors.front();
  long long bestDistance = std::numeric_limits<long long>::max();
  for (const Monitor& m : monitors) {
    if (Holds(m.bounds, p)) return m.workArea;
    const long long d = DistanceSquared(m.bounds, p);
    // Strictly less, so of two equally distant monitors the earlier one in the list stays.
    if (d < bestDistance) {
      bestDistance = d;
      best = &m;
    }
  }
  return best->workArea;
}

int InfoWindowGeometry::Px(int v) const {
  return RoundPixel(v * scale_);
}

int InfoWindowGeometry::Width() const {
  return Px(kInfoWidth);
}

int InfoWindowGeometry::InitialHeight() const {
  return Px(kInfoHeight);
}

int InfoWindowGeometry::TextWidth() const {
  // The margin is rounded before doubling, to match TextRect: at scale 1.5 this gives 450 - 2 * 22
  // = 406, while scaling 30 at once would give 405.
  return Width() - 2 * Px(kInfoMargin);
}

int InfoWindowGeometry::HeightForText(int textHeight, bool hasButtonText) const {
  return textHeight +
         (hasButtonText ? Px(kHeaderBottom + kButtonRow) : Px(kHeaderBottom + kInfoMargin));
}

PixelRect InfoWindowGeometry::HeaderRect(int /*height*/) const {
  return {Px(kInfoMargin), Px(kHeaderTop), Width() - Px(kInfoMargin), Px(kHeaderBottom)};
}

PixelRect InfoWindowGeometry::TextRect(int height, bool hasButtonText) const {
  const int bottom = height - (hasButtonText ? Px(kButtonRow) : Px(kInfoMargin));
  return {Px(kInfoMargin), Px(kHeaderBottom), Width() - Px(kInfoMargin), bottom};
}

PixelRect InfoWindowGeometry::ButtonRowRect(int height, bool hasButtonText) const {
  if (!hasButtonText) return {};
  return {Px(kInfoMargin), height - Px(kButtonRow), Width() - Px(kInfoMargin), height};
}

InfoWindowGeometry::Click InfoWindowGeometry::ClickAt(int x, int y, int width, int height,
                                                      bool hasButtonText) const {
  if (hasButtonText && y >= height - Px(kButtonRow))
    return x < width / 2 ? Click::Left : Click::Right;
  return Click::Rest;
}

PixelPoint InfoWindowGeometry::Position(int x, int y, PixelPoint mainCentre, int w, int h,
                                        std::span<const Monitor> monitors) {
  // One coordinate at 0 or below discards both: (0, 500) refers to mainCentre. The centring below
  // tests for < 0 instead, so x = 0 centres on mainCentre, not on the work area.
  const PixelPoint ref = (x <= 0 || y <= 0) ? mainCentre : PixelPoint{x, y};
  const PixelRect wa = WorkAreaNearest(ref, monitors);
  PixelPoint pos;
  pos.x = x < 0 ? wa.left + (wa.Width() - w) / 2 : ref.x - w / 2;
  // The later test wins: a window wider than the work area keeps its left edge visible, while
  // vertically the bottom edge is settled last.
  if (pos.x + w > wa.right) pos.x = wa.right - w;
  if (pos.x < wa.left) pos.x = wa.left;
  pos.y = y < 0 ? wa.top + (wa.Height() - h) / 2 : ref.y - h / 2;
  if (pos.y < wa.top) pos.y = wa.top;
  if (pos.y + h > wa.bottom) pos.y = wa.bottom - h;
  return pos;
}

PixelPoint ZoomWindowGeometry::ClientSize(int textWidth, int textHeight, double scale) {
  const int margin = RoundPixel(kZoomMargin * scale);
  const int minWidth = RoundPixel(kZoomMinWidth * scale);
  return {std::max(minWidth, textWidth + 2 * margin), textHeight + 2 * margin};
}

PixelRect ZoomWindowGeometry::KeepInside(PixelRect r, const PixelRect& wa) {
  const int w = r.Width();
  const int h = r.Height();
  if (r.right > wa.right) r.left = wa.right - w;
  if (r.left < wa.left) r.left = wa.left;
  r.right = r.left + w;
  if (r.top + h > wa.bottom) r.top = wa.bottom - h;
  r.bottom = r.top + h;
  // Taller than the work area: the height is cut to fit. The width is not, so a window that is too
  // wide runs past the right edge.
  if (r.top < wa.top) {
    r.top = wa.top;
    r.bottom = wa.bottom;
  }
  return r;
}

PixelRect ZoomWindowGeometry::PlaceCentred(PixelPoint centre, int w, int h,
                                           std::span<const Monitor> monitors) {
  const bool unset = centre.x < 0 || centre.y < 0;
  const PixelPoint probe =
      unset ? (monitors.empty() ? PixelPoint{0, 0} : CentreOf(monitors.front().workArea)) : centre;
  const PixelRect wa = WorkAreaNearest(probe, monitors);
  const PixelPoint c = unset ? CentreOf(wa) : centre;
  // Right and bottom are built from the halved offset plus the full size, so odd sizes survive: w
  // = 301 spans -150 to +151.
  const PixelRect r{c.x - w / 2, c.y - h / 2, c.x - w / 2 + w, c.y - h / 2 + h};
  return KeepInside(r, wa);
}

std::optional<PixelPoint> StoredWindowPosition(int x, int y, int w, int h,
                                               std::span<const Monitor> monitors) {
  if (x == -1 || y == -1) return std::nullopt;
  const PixelRect wa = WorkAreaNearest({x + w / 2, y + h / 2}, monitors);
  return PixelPoint{std::clamp(x, wa.left, std::max(wa.left, wa.right - w)),
                    std::clamp(y, wa.top, std::max(wa.top, wa.bottom - h))};
}

}  // namespace sv
