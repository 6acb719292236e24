#pragma once

// Geometry of the small pop-up windows (the information window and the zoom
// window): sizes from measured text, placement inside a monitor's work area,
// and what a click at a point means. Sizes are given at 96 dpi and scaled by
// `scale` (logical dpi / 96); rounding is half to even, as everywhere on
// screen.

#include <optional>
#include <span>

namespace sv {

struct PixelPoint {
  int x = 0;
  int y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// Left and top inside, right and bottom the first pixel outside.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const PixelRect&) const = default;
};

struct Monitor {
  PixelRect bounds;
  PixelRect workArea;  // without task bars and panels
};

// Rounds to the nearest integer, halves to even.
int RoundPixel(double v);

// The work area of the monitor that holds `p`, else of the one nearest to
// it; a 1280 x 1024 area at the origin when there is no monitor.
PixelRect WorkAreaNearest(PixelPoint p, std::span<const Monitor> monitors);

// The borderless information window: 300 x 208 at creation; a header band
// from 15 to 40, 15-pixel margins, a text band and, when a button text
// exists, a 40-pixel button row at the bottom.
class InfoWindowGeometry {
 public:
  enum class Click { Left, Right, Rest };

  explicit InfoWindowGeometry(double scale = 1.0) : scale_(scale) {}

  int Width() const;
  int InitialHeight() const;
  // The width the information text is wrapped in.
  int TextWidth() const;
  // Text height + 80 with a button text, + 55 without.
  int HeightForText(int textHeight, bool hasButtonText) const;

  PixelRect HeaderRect(int height) const;
  PixelRect TextRect(int height, bool hasButtonText) const;
  // The button row (empty without a button text).
  PixelRect ButtonRowRect(int height, bool hasButtonText) const;

  // Which value a mouse release at (x, y) posts: in the bottom 40 pixels
  // with a button text, the left or right one by half; anywhere else the
  // rest value.
  Click ClickAt(int x, int y, int width, int height, bool hasButtonText) const;

  // Top-left corner of a w x h window. The reference point is (x, y), or
  // `mainCentre` when x or y is 0 or less; the work area is that of the
  // monitor nearest to it. x < 0 centres the window horizontally in the
  // work area, otherwise it is centred on the reference point, then kept
  // inside the left and right edges; y likewise, kept below the top edge
  // and with its bottom not below the work area's bottom.
  static PixelPoint Position(int x, int y, PixelPoint mainCentre, int w, int h,
                             std::span<const Monitor> monitors);

 private:
  int Px(int v) const;
  double scale_;
};

// The zoom window: its drawing area is the measured text with a 5-pixel
// margin, at least 200 pixels wide.
struct ZoomWindowGeometry {
  // Size of the drawing area for a text of textWidth x textHeight.
  static PixelPoint ClientSize(int textWidth, int textHeight, double scale = 1.0);
  // `r` kept inside `workArea`: moved left and right into it, moved up when
  // its bottom lies below the work area, and when it would then start above
  // the top, placed at the top with the work area's height.
  static PixelRect KeepInside(PixelRect r, const PixelRect& workArea);
  // A w x h window centred on `centre`, or on the work area's centre when
  // either coordinate is below 0 (no stored position), kept inside.
  static PixelRect PlaceCentred(PixelPoint centre, int w, int h, std::span<const Monitor> monitors);
};

// A window placed where it was last ("protPosX"/"protPosY" of the protocol
// viewer): the stored top-left corner of a w x h window, moved onto the
// work area of the monitor nearest to its centre (its top-left corner kept
// inside when it is larger). None when either coordinate is -1: the
// window system's default place.
std::optional<PixelPoint> StoredWindowPosition(int x, int y, int w, int h,
                                               std::span<const Monitor> monitors);

}  // namespace sv
