// The Qt-free rules the pop-up windows and the switch paint from.

#include <gtest/gtest.h>

#include <vector>

#include "app/core/PopupGeometry.h"
#include "app/core/TSchalter.h"

namespace sv {
namespace {

using Click = InfoWindowGeometry::Click;

// The fixed part grows with the scale, the measured text height does not. At 1.5 a text of 100
// gives 100 + 80 * 1.5 = 220 with buttons, and 100 + 55 * 1.5 = 182.5, which comes out as 182,
// without.
TEST(InfoWindowGeometry, HeightIsTextPlus80WithAButtonTextElsePlus55) {
  struct Case {
    double scale;
    int textHeight;
    bool buttons;
    int height;
  } cases[] = {{1.0, 100, true, 180}, {1.0, 100, false, 155}, {1.0, 0, false, 55},
               {1.0, 13, true, 93},   {1.5, 100, true, 220},  {1.5, 100, false, 182}};
  for (const Case& c : cases) {
    const InfoWindowGeometry g(c.scale);
    EXPECT_EQ(g.HeightForText(c.textHeight, c.buttons), c.height)
        << c.scale << " " << c.textHeight << " " << c.buttons;
  }
  const InfoWindowGeometry g;
  EXPECT_EQ(g.Width(), 300);
  EXPECT_EQ(g.InitialHeight(), 208);
  EXPECT_EQ(g.TextWidth(), 270);
}

// Text starts at y 40, below the header. With buttons it ends 40 above the bottom (180 - 40 =
// 140), where the button row begins; without them it ends 15 above the bottom (155 - 15 = 140) and
// the row is an empty rectangle.
TEST(InfoWindowGeometry, BandsFollowTheButtonRow) {
  const InfoWindowGeometry g;
  EXPECT_EQ(g.HeaderRect(180), (PixelRect{15, 15, 285, 40}));
  EXPECT_EQ(g.TextRect(180, true), (PixelRect{15, 40, 285, 140}));
  EXPECT_EQ(g.TextRect(155, false), (PixelRect{15, 40, 285, 140}));
  EXPECT_EQ(g.ButtonRowRect(180, true), (PixelRect{15, 140, 285, 180}));
  EXPECT_EQ(g.ButtonRowRect(180, false), PixelRect{});
}

// In a window of 300 by 180 the button row takes clicks from y 140 down, and x 150 is the first
// pixel of the right half. The row reaches the window's edges for clicks, so x 10 and x 299 count
// although ButtonRowRect spans 15 to 285. Without buttons the same places give Rest.
TEST(InfoWindowGeometry, ClickPostsLeftRightOrRest) {
  struct Case {
    int x, y;
    bool buttons;
    Click click;
  } cases[] = {
      {10, 179, true, Click::Left},   {149, 140, true, Click::Left},
      {150, 140, true, Click::Right}, {299, 179, true, Click::Right},
      {10, 139, true, Click::Rest},   {150, 20, true, Click::Rest},
      {10, 170, false, Click::Rest},  {290, 179, false, Click::Rest},
  };
  const InfoWindowGeometry g;
  for (const Case& c : cases)
    EXPECT_EQ(g.ClickAt(c.x, c.y, 300, 180, c.buttons), c.click) << c.x << "," << c.y;
}

// The two work areas differ in their top and bottom, 0 to 1040 and 24 to 1024, so a position
// worked out from the wrong monitor gives other numbers.
const std::vector<Monitor> kMonitors = {
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
    {{1920, 0, 3200, 1024}, {1920, 24, 3200, 1024}},
};

// An x of 0 takes both coordinates from the main window's centre, which is why the 700 in the
// fourth case has no effect. Other points become the window's centre, and the result is then
// pushed into the work area: 1900 - 150 = 1750 exceeds 1920 - 300, so x becomes 1620. A window too
// tall keeps its height and its bottom edge: 1040 - 1200 = -160.
TEST(InfoWindowGeometry, PositionInsideTheNearestWorkArea) {
  struct Case {
    int x, y;
    PixelPoint mainCentre;
    int h;
    PixelPoint pos;
    const char* what;
  } cases[] = {
      {-1, -1, {500, 500}, 200, {810, 420}, "centred in the main window's work area"},
      {-1, -1, {2500, 400}, 200, {2410, 424}, "centred on the second monitor"},
      {0, 0, {500, 500}, 200, {350, 400}, "centred on the main window"},
      {0, 700, {2500, 400}, 200, {2350, 300}, "x of 0 takes the main window's centre"},
      {-1, 0, {2500, 400}, 200, {2410, 300}, "centred horizontally, on the main window vertically"},
      {600, 300, {0, 0}, 200, {450, 200}, "centred on the point"},
      {100, 50, {0, 0}, 200, {0, 0}, "kept right of the left edge and below the top"},
      {1900, 1030, {0, 0}, 200, {1620, 840}, "kept left of the right edge, above the bottom"},
      {3300, 50, {0, 0}, 200, {2900, 24}, "point beyond every monitor: the nearest"},
      {600, 300, {0, 0}, 1200, {450, -160}, "taller than the work area: bottom aligned"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InfoWindowGeometry::Position(c.x, c.y, c.mainCentre, 300, c.h, kMonitors), c.pos)
        << c.what;
  // Without monitors there is no nearest one, and a fixed area of 1280 by 1024 stands in.
  EXPECT_EQ(WorkAreaNearest({5, 5}, {}), (PixelRect{0, 0, 1280, 1024}));
}

// The margin is added on both sides, so a text of 400 needs 410. Scale applies to the margin and
// the minimum width but not to the text: at 2.0, 50 + 20 is raised to 400 and the height is 30 +
// 20 = 50.
TEST(ZoomWindowGeometry, AtLeast200WideWithA5PixelMargin) {
  EXPECT_EQ(ZoomWindowGeometry::ClientSize(50, 30), (PixelPoint{200, 40}));
  EXPECT_EQ(ZoomWindowGeometry::ClientSize(190, 30), (PixelPoint{200, 40}));
  EXPECT_EQ(ZoomWindowGeometry::ClientSize(400, 300), (PixelPoint{410, 310}));
  EXPECT_EQ(ZoomWindowGeometry::ClientSize(50, 30, 2.0), (PixelPoint{400, 50}));
}

// A window that fits is moved and keeps its size. One that is too tall is cut to the area's
// height, unlike the information window, which keeps its height and runs out at the top.
TEST(ZoomWindowGeometry, KeptInsideTheWorkArea) {
  const PixelRect wa{0, 0, 1920, 1040};
  struct Case {
    PixelRect in, out;
    const char* what;
  } cases[] = {
      {{100, 100, 400, 300}, {100, 100, 400, 300}, "inside: unchanged"},
      {{1800, 100, 2100, 300}, {1620, 100, 1920, 300}, "moved left"},
      {{-50, 100, 250, 300}, {0, 100, 300, 300}, "moved right"},
      {{100, 900, 400, 1100}, {100, 840, 400, 1040}, "moved up"},
      {{100, 900, 400, 2100}, {100, 0, 400, 1040}, "taller: at the top with the area's height"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZoomWindowGeometry::KeepInside(c.in, wa), c.out) << c.what;

  EXPECT_EQ(ZoomWindowGeometry::PlaceCentred({-1, -1}, 200, 100, kMonitors),
            (PixelRect{860, 470, 1060, 570}));
  EXPECT_EQ(ZoomWindowGeometry::PlaceCentred({2500, 500}, 200, 100, kMonitors),
            (PixelRect{2400, 450, 2600, 550}));
  // Centring gives 3050, 950; the right and bottom edges of the second work area pull that back to
  // 3200 - 200 = 3000 and 1024 - 100 = 924.
  EXPECT_EQ(ZoomWindowGeometry::PlaceCentred({3150, 1000}, 200, 100, kMonitors),
            (PixelRect{3000, 924, 3200, 1024}));
}

TEST(StoredWindowPosition, MovedOntoTheNearestWorkArea) {
  struct Case {
    int x, y, w, h;
    std::optional<PixelPoint> pos;
    const char* what;
  } const cases[] = {
      {-1, -1, 800, 600, std::nullopt, "never stored: the default place"},
      {-1, 200, 800, 600, std::nullopt, "x unset"},
      {200, -1, 800, 600, std::nullopt, "y unset"},
      {100, 80, 800, 600, PixelPoint{100, 80}, "inside: kept"},
      {1500, 600, 800, 600, PixelPoint{1120, 440}, "moved up and left onto the work area"},
      {2000, 0, 800, 600, PixelPoint{2000, 24}, "below the second monitor's panel"},
      {5000, 5000, 800, 600, PixelPoint{2400, 424}, "beyond every monitor: the nearest"},
      {-2, 300, 800, 600, PixelPoint{0, 300}, "only -1 means unset"},
      {10, 10, 2000, 1200, PixelPoint{0, 0}, "larger than the work area: its corner inside"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StoredWindowPosition(c.x, c.y, c.w, c.h, kMonitors), c.pos) << c.what;
}

TEST(TSchalter, HitRectanglesRoundHalvesToEven) {
  TSchalter s;
  s.SetSizeAndPos(33, 17, {100, 50});  // dy 8.5, dx 8
  EXPECT_DOUBLE_EQ(s.Dy(), 8.5);
  EXPECT_DOUBLE_EQ(s.Dx(), 8.0);
  EXPECT_EQ(s.rOff(), (PixelRect{84, 42, 100, 58}));  // round(83.5) = 84, round(41.5) = 42
  EXPECT_EQ(s.rOn(), (PixelRect{100, 42, 116, 58}));  // round(116.5) = 116, round(58.5) = 58
  EXPECT_EQ(s.BoundsRect(), (PixelRect{84, 42, 116, 58}));

  // All four edges belong to the rectangles, so 84, 42 and 116, 58 are hits. The halves share the
  // column at x 100, where IsOff and IsOn are both true; a caller that tests one first lets that
  // one win.
  struct Case {
    int x, y;
    bool off, on;
  } cases[] = {{84, 42, true, false},  {83, 50, false, false},  {100, 50, true, true},
               {116, 58, false, true}, {117, 50, false, false}, {110, 59, false, false},
               {90, 41, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(s.IsOff(c.x, c.y), c.off) << c.x << "," << c.y;
    EXPECT_EQ(s.IsOn(c.x, c.y), c.on) << c.x << "," << c.y;
  }

  // A change of place or size is seen by the next test.
  s.SetPos({101, 50});
  EXPECT_EQ(s.rOff(), (PixelRect{84, 42, 101, 58}));  // round(84.5) = 84
  EXPECT_EQ(s.rOn(), (PixelRect{101, 42, 118, 58}));  // round(117.5) = 118
  s.SetSize(41, 21);
  EXPECT_EQ(s.BoundsRect(), (PixelRect{80, 40, 122, 60}));  // 80.5, 39.5, 121.5, 60.5
}

// The height is the width times 17 / 33, rounded to the nearest pixel: 50 gives 25.76 and so 26,
// 17 gives 8.76 and so 9.
TEST(TSchalter, HorizontalSwitchHeightFollowsItsWidth) {
  struct Case {
    int width, height;
  } cases[] = {{33, 17}, {66, 34}, {50, 26}, {17, 9}, {0, 0}, {97, 50}};  // 97*17/33 = 49.97
  for (const Case& c : cases) {
    TSchalterH s;
    s.SetWidth(c.width);
    EXPECT_EQ(s.GetWidth(), c.width);
    EXPECT_EQ(s.GetHeight(), c.height) << c.width;
  }
}

TEST(TSchalter, CapsuleHas201PointsOnItsOutline) {
  TSchalter s;
  s.SetSizeAndPos(66, 34, {200, 100});
  const auto pts = s.CapsulePolygon();
  ASSERT_EQ(pts.size(), 201u);
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const PointF& p : pts) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  EXPECT_NEAR(minX, 200 - 33, 0.01);  // an even point count misses the tip by a hair
  EXPECT_NEAR(maxX, 200 + 33, 0.01);
  EXPECT_NEAR(minY, 100 - 17, 1e-9);
  EXPECT_NEAR(maxY, 100 + 17, 1e-9);
  // These defaults are the two fills whose pixels the drawing test RenderSheet looks for.
  EXPECT_EQ(s.OffColour(), (SwitchColour{255, 0, 0, 255}));
  EXPECT_EQ(s.OnColour(), (SwitchColour{0, 127, 0, 255}));
}

}  // namespace
}  // namespace sv
