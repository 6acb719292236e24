#include "report/GraphControls.h"

#include <gtest/gtest.h>

#include "platform/CommandCodes.h"
#include "texts/LangText.h"

namespace sv {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

TDateTime At(int h, int mi, int s) {
  return EncodeDate(2026, 12, 15) + EncodeTime(h, mi, s, 0);
}

class GraphControlsTest : public ::testing::Test {
 protected:
  LeqGraphModel graph{GraphClock::Fixed(0)};
  GraphControls c{graph};
};

TEST_F(GraphControlsTest, MoveButtonsStopFollowingAndScrollByTheGraphWidth) {
  struct Case {
    GraphButton button;
    int from;
    int to;
  } cases[] = {
      {GraphButton::Start, 500, 0},     {GraphButton::JumpLeft, 1000, 100},
      {GraphButton::GoLeft, 1000, 700}, {GraphButton::GoRight, 1000, 1300},
      {GraphButton::JumpRight, 0, 900}, {GraphButton::JumpLeft, 300, 0},
  };
  for (const Case& k : cases) {
    c.RunStarted();
    c.SetBlockVisible(true);
    c.BlockClick();  // interval view on
    graph.setAntPos(k.from);
    c.Press(k.button);
    EXPECT_EQ(c.Tag(k.button), 1);
    const GraphEffects e = c.Click(k.button, 1000);
    EXPECT_TRUE(e.redraw);
    EXPECT_EQ(graph.getAntPos(), k.to);
    EXPECT_EQ(c.Tag(k.button), 0);
    EXPECT_FALSE(c.Following());
    EXPECT_EQ(c.Tag(GraphButton::Block), 0);  // stopping the following ends the interval view
    EXPECT_FALSE(graph.blockView());
  }
}

TEST_F(GraphControlsTest, QuickClickOnToEndShowsTheEndOnceWithoutFollowing) {
  graph.setAntPos(10);
  GraphEffects e = c.GoEndDown();
  EXPECT_TRUE(e.startEndTimer);
  EXPECT_EQ(c.Tag(GraphButton::GoEnd), 1);
  e = c.GoEndUp();
  EXPECT_TRUE(e.stopEndTimer);
  EXPECT_TRUE(e.redraw);
  EXPECT_EQ(graph.getAntPos(), -1);
  EXPECT_EQ(c.Tag(GraphButton::GoEnd), 0);
  EXPECT_FALSE(c.Following());
}

TEST_F(GraphControlsTest, HoldingToEndSwitchesFollowingOn) {
  c.GoEndDown();
  EXPECT_TRUE(c.GoEndTimer().redraw);
  EXPECT_TRUE(c.Following());
  const GraphEffects up = c.GoEndUp();  // the release changes nothing more
  EXPECT_FALSE(up.redraw);
  EXPECT_TRUE(c.Following());
  // A timer that fires after the release does nothing.
  c.RunEnded();
  c.GoEndDown();
  c.GoEndUp();
  EXPECT_FALSE(c.GoEndTimer().redraw);
  EXPECT_FALSE(c.Following());
}

TEST_F(GraphControlsTest, RunStartFollowsRunEndStops) {
  EXPECT_FALSE(c.Following());
  c.RunStarted();
  EXPECT_EQ(c.Tag(GraphButton::GoEnd), 2);
  c.RunEnded();
  EXPECT_EQ(c.Tag(GraphButton::GoEnd), 0);
}

TEST_F(GraphControlsTest, IntervalButton) {
  // Hidden: presses do nothing.
  EXPECT_EQ(c.Tag(GraphButton::Block), -1);
  c.BlockDown();
  EXPECT_FALSE(c.BlockClick().redraw);
  EXPECT_EQ(c.Tag(GraphButton::Block), -1);
  EXPECT_TRUE(c.SetBlockVisible(true).redraw);
  EXPECT_EQ(c.Tag(GraphButton::Block), 0);
  c.RunStarted();
  // Off -> pressed (1) -> on (2), following stops.
  c.BlockDown();
  EXPECT_EQ(c.Tag(GraphButton::Block), 1);
  EXPECT_TRUE(c.BlockClick().redraw);
  EXPECT_EQ(c.Tag(GraphButton::Block), 2);
  EXPECT_TRUE(graph.blockView());
  EXPECT_FALSE(c.Following());
  // On -> pressed (3) -> off.
  c.BlockDown();
  EXPECT_EQ(c.Tag(GraphButton::Block), 3);
  c.BlockClick();
  EXPECT_EQ(c.Tag(GraphButton::Block), 0);
  EXPECT_FALSE(graph.blockView());
  // Hiding it ends the interval view.
  c.BlockDown();
  c.BlockClick();
  EXPECT_TRUE(c.SetBlockVisible(false).redraw);
  EXPECT_FALSE(graph.blockView());
  EXPECT_FALSE(c.SetBlockVisible(false).redraw);
}

TEST_F(GraphControlsTest, KeyboardCommands) {
  // Draw once so the graph maps pixels to times: one value every 10 s from
  // 12:00:00, plot from x = 40.
  TDatenSnapshot snap;
  snap.header.INTERVAL = 10;
  snap.header.GRANGE = 100;
  snap.header.GTOP = 140;
  for (int i = 0; i < 50; ++i) {
    TSaveIT5 v;
    v.TimeStamp = At(12, 0, 0) + (i + 1) * 10 * kSecond;
    snap.values.push_back(v);
  }
  GraphRequest r;
  r.width = 640;
  r.height = 200;
  r.marginLeft = 40;
  r.marginTop = 12;
  graph.Layout(snap, r);

  struct Case {
    const char* what;
    bool clickFirst;
    bool loudest;
    GraphKey key;
    unsigned mods;
    GraphKeyAction action;
    bool consumed;
    double cursorShiftSeconds;
    int postCode;
    std::intptr_t postArg;
  } cases[] = {
      {"arrows before any click", false, false, GraphKey::Left, kModNone, GraphKeyAction::None,
       false, 0, -1, 0},
      {"left", true, false, GraphKey::Left, kModNone, GraphKeyAction::CursorBack, true, -10, -1, 0},
      {"right", true, false, GraphKey::Right, kModNone, GraphKeyAction::CursorForward, true, 10, -1,
       0},
      {"shift+right", true, false, GraphKey::Right, kModShift, GraphKeyAction::None, false, 0, -1,
       0},
      {"ctrl+D", false, false, GraphKey::D, kModCtrl, GraphKeyAction::German, true, 0, kCmdLanguage,
       kLangGerman},
      {"ctrl+E", false, false, GraphKey::E, kModCtrl, GraphKeyAction::English, true, 0,
       kCmdLanguage, kLangEnglish},
      {"plain E", false, false, GraphKey::E, kModNone, GraphKeyAction::None, false, 0, -1, 0},
      {"space idle", false, false, GraphKey::Space, kModNone, GraphKeyAction::None, false, 0, -1,
       0},
      {"space searching", false, true, GraphKey::Space, kModNone, GraphKeyAction::ResetRmsPeak,
       true, 0, -1, 0},
      {"other", true, true, GraphKey::Other, kModNone, GraphKeyAction::None, false, 0, -1, 0},
  };
  for (const Case& k : cases) {
    GraphControls controls(graph);
    if (k.clickFirst) {
      const GraphEffects e = controls.ClickGraph(40 + 20);
      EXPECT_TRUE(e.cursorMoved);
      EXPECT_NEAR(controls.cursorTime(), At(12, 3, 30), 0.5 * kSecond) << k.what;
    }
    const TDateTime before = controls.cursorTime();
    const GraphKeyOutcome o = controls.Key(k.key, k.mods, 10, k.loudest);
    EXPECT_EQ(o.action, k.action) << k.what;
    EXPECT_EQ(o.consumed, k.consumed) << k.what;
    EXPECT_EQ(o.resetRmsPeak, k.action == GraphKeyAction::ResetRmsPeak) << k.what;
    EXPECT_EQ(o.effects.cursorMoved, k.cursorShiftSeconds != 0) << k.what;
    EXPECT_NEAR(controls.cursorTime() - before, k.cursorShiftSeconds * kSecond, 1e-9) << k.what;
    if (k.postCode >= 0) {
      ASSERT_EQ(o.effects.posts.size(), 1u) << k.what;
      EXPECT_EQ(o.effects.posts[0].first, k.postCode);
      EXPECT_EQ(o.effects.posts[0].second, k.postArg);
    } else {
      EXPECT_TRUE(o.effects.posts.empty()) << k.what;
    }
  }
}

TEST(GraphMenuRules, RangeAndUpperLimit) {
  struct Case {
    int range, gap;
    bool rangeEnabled;
    bool rangeChosen;
  } ranges[] = {
      {100, 80, false, false},  // 100 dB range with an upper limit of 80: not possible
      {100, 100, true, true},  {60, 100, true, true},  // 60 dB under 100 works
      {80, 80, true, true},    {40, 160, true, true},
  };
  for (const auto& k : ranges) {
    EXPECT_EQ(GraphRangeEnabled(k.range, k.gap), k.rangeEnabled) << k.range << "/" << k.gap;
    EXPECT_EQ(ChooseGraphRange(k.range, k.gap).has_value(), k.rangeChosen);
  }
  struct GapCase {
    int gap, range;
    bool enabled;
    bool chosen;
  } gaps[] = {
      {80, 100, false, false},
      {80, 80, true, true},
      {100, 100, true, true},
      {160, 40, true, true},
  };
  for (const auto& k : gaps) {
    EXPECT_EQ(GraphGapEnabled(k.gap, k.range), k.enabled) << k.gap << "/" << k.range;
    EXPECT_EQ(ChooseGraphGap(k.gap, k.range).has_value(), k.chosen);
  }
}

TEST(GraphButtons, HintRows) {
  EXPECT_EQ(GraphButtonHintRow(GraphButton::Start, false), 240);
  EXPECT_EQ(GraphButtonHintRow(GraphButton::GoLeft, false), 241);
  EXPECT_EQ(GraphButtonHintRow(GraphButton::JumpLeft, false), 242);
  EXPECT_EQ(GraphButtonHintRow(GraphButton::JumpRight, false), 243);
  EXPECT_EQ(GraphButtonHintRow(GraphButton::GoRight, false), 244);
  EXPECT_EQ(GraphButtonHintRow(GraphButton::GoEnd, false), 245);
  EXPECT_EQ(GraphButtonHintRow(GraphButton::GoEnd, true), 246);
  EXPECT_EQ(GraphButtonHintRow(GraphButton::Block, false), 247);
}

}  // namespace
}  // namespace sv
