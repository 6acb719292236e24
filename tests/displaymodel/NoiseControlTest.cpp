// The pink-noise control of the loudest-point search: where its parts lie
// in the meter box, what it fills for a level, and which mouse events ask
// for a change.

#include <gtest/gtest.h>

#include "app/core/NoiseControl.h"

namespace sv {
namespace {

// The meter box of the 96-dpi window: 249 x 250.
NoiseControlGeometry Box() {
  return ComputeNoiseControl(249, 250, 1.0);
}

TEST(NoiseControl, GeometryBesideTheBars) {
  const NoiseControlGeometry g = Box();
  // Panels 2 and 3 together: x 88 to 249 - 8, y 5 + 72 for 72 + 70.
  EXPECT_EQ(g.area, (IRect{88, 77, 153, 142}));
  EXPECT_EQ(g.m, 18);  // round(0.25 x 70) = round(17.5), halves to even
  EXPECT_EQ(g.ramp, (IRect{106, 177, 117, 24}));
  EXPECT_EQ(g.toggle, (IRect{106, 135, 48, 24}));
  EXPECT_EQ(g.arrows, (IRect{187, 135, 36, 24}));
  EXPECT_EQ(g.caption, (IRect{106, 87, 117, 24}));
  // At twice the pixels the margins scale, the parts keep their size.
  const NoiseControlGeometry big = ComputeNoiseControl(498, 500, 2.0);
  EXPECT_EQ(big.area, (IRect{176, 154, 306, 284}));
  EXPECT_EQ(big.m, 35);
  EXPECT_EQ(big.toggle.w, 48);
  EXPECT_EQ(big.ramp.h, 24);
  EXPECT_EQ(big.ramp.Bottom(), big.area.Bottom() - big.m);
}

TEST(NoiseControl, ShapesFollowLevelAndOutput) {
  const NoiseControlGeometry g = Box();
  struct Case {
    int level;
    bool running;
    bool fill, left, right;
    NoisePoint fillTip;  // the fill's corner on the slope
    double knobX;
  };
  const Case cases[] = {
      {-80, false, false, false, true, {}, 118},
      {-40, true, true, true, true, {164.5, 189}, 142},
      {0, false, true, true, false, {223, 177}, 118},
      {-200, true, false, false, true, {}, 142},  // out of range: the lowest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const NoiseControlShapes s = ComputeNoiseShapes(g, c.level, c.running);
    EXPECT_EQ(s.rampOutline[0], (NoisePoint{223, 201}));
    EXPECT_EQ(s.rampOutline[1], (NoisePoint{106, 201}));
    EXPECT_EQ(s.rampOutline[2], (NoisePoint{223, 177}));
    ASSERT_EQ(!s.rampFill.empty(), c.fill);
    if (c.fill) {
      EXPECT_EQ(s.rampFill[2], c.fillTip);
    }
    EXPECT_EQ(!s.leftArrow.empty(), c.left);
    EXPECT_EQ(!s.rightArrow.empty(), c.right);
    EXPECT_EQ(s.knob, (NoisePoint{c.knobX, 147}));
    EXPECT_DOUBLE_EQ(s.knobRadius, 8.4);
  }
  // The arrows: vertical sides 3 pixels off the box's centre, tips 0.4 of
  // its height further out.
  const NoiseControlShapes s = ComputeNoiseShapes(g, -40, false);
  EXPECT_NEAR(s.leftArrow[2].x, 205 - 3 - 9.6, 1e-9);
  EXPECT_NEAR(s.leftArrow[2].y, 147, 1e-9);
  EXPECT_NEAR(s.rightArrow[0].x, 208, 1e-9);
  EXPECT_NEAR(s.rightArrow[0].y, 135 + 2.4, 1e-9);
}

TEST(NoiseControl, MouseAsksOnlyForChanges) {
  const NoiseControlGeometry g = Box();
  using E = NoiseMouse;
  struct Case {
    const char* what;
    E event;
    int x, y;
    NoiseState now;
    NoiseRequest want;
  };
  const NoiseState offAt60{false, -60};
  const NoiseState onAt60{true, -60};
  const Case cases[] = {
      {"right half of the switch starts", E::Press, 140, 140, offAt60, {true, {}}},
      {"left half while off", E::Press, 110, 140, offAt60, {}},
      {"left half stops", E::Move, 110, 140, onAt60, {false, {}}},
      {"release on the switch counts", E::Release, 140, 140, offAt60, {true, {}}},
      {"right half while on", E::Press, 140, 140, onAt60, {}},
      {"left of the arrows' centre", E::Press, 200, 140, offAt60, {{}, -61}},
      {"right of it", E::Release, 208, 140, offAt60, {{}, -59}},
      {"at the centre", E::Press, 205, 140, offAt60, {}},
      {"no lower than -80", E::Press, 200, 140, {false, -80}, {}},
      {"no higher than 0", E::Press, 208, 140, {false, 0}, {}},
      {"ramp's left end", E::Press, 106, 180, offAt60, {{}, -80}},
      {"ramp's middle", E::Move, 165, 180, offAt60, {{}, -40}},
      {"ramp's right end", E::Move, 222, 180, offAt60, {{}, -1}},
      {"left of the ramp", E::Move, 100, 180, offAt60, {{}, -61}},
      {"right of the ramp", E::Move, 230, 180, offAt60, {{}, -59}},
      {"same level", E::Press, 135, 180, {false, -60}, {}},
      {"release on the ramp", E::Release, 165, 180, offAt60, {}},
      {"between switch and ramp", E::Press, 140, 165, offAt60, {}},
      {"the caption", E::Press, 140, 100, offAt60, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NoiseControlMouse(g, c.event, c.x, c.y, c.now), c.want) << c.what;
  }
}

TEST(NoiseControl, PopupMenuLevels) {
  EXPECT_EQ(ChooseNoiseLevel(-50, -60), -50);
  EXPECT_EQ(ChooseNoiseLevel(-60, -60), std::nullopt);
  EXPECT_EQ(ChooseNoiseLevel(-81, -60), std::nullopt);
  EXPECT_EQ(ChooseNoiseLevel(1, -60), std::nullopt);
  EXPECT_EQ(ChooseNoiseLevel(0, -60), 0);
}

}  // namespace
}  // namespace sv
