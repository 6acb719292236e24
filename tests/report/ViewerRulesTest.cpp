#include "report/ViewerRules.h"

#include <gtest/gtest.h>

namespace sv {
namespace {

TDateTime At(int d, int h, int mi, int s) {
  return EncodeDate(2026, 7, d) + EncodeTime(h, mi, s, 0);
}

TEST(ViewerRulesTest, MarksAtTheLimitAreNotMarks) {
  TSaveIT5 v;
  v.Leq = 99.0;
  v.Peak = 135.0;
  EXPECT_FALSE(IsMarkedValue(v, 99.0, 135.0));
  v.Leq = 99.1;
  EXPECT_TRUE(IsMarkedValue(v, 99.0, 135.0));
  v.Leq = 90;
  v.Peak = 135.1;
  EXPECT_TRUE(IsMarkedValue(v, 99.0, 135.0));
  v.Peak = 100;
  v.ClipCount = 1;
  EXPECT_TRUE(IsMarkedValue(v, 99.0, 135.0));
}

TEST(ViewerRulesTest, ClipDurationText) {
  const struct {
    int clips;
    char sep;
    const char* text;
  } cases[] = {{0, ',', "---"},       {240, ',', "5,0ms"},   {2400, ',', "50ms"},
               {48000, ',', "1,00s"}, {48000, '.', "1.00s"}, {4799, '.', "100ms"}};
  for (const auto& c : cases) EXPECT_EQ(ClipDurationText(c.clips, c.sep), c.text) << c.clips;
}

TEST(ViewerRulesTest, OverviewSpreadsTenValuesOverTheStrip) {
  std::vector<TSaveIT5> values(10);
  for (int i = 0; i < 10; ++i) {
    values[i].Leq = 80 + i;
    values[i].Peak = 120 - i;
  }
  std::vector<bool> marks(10, false);
  marks[4] = true;
  const std::vector<TInfo> info = BuildOverview(values, marks, 180);
  ASSERT_EQ(info.size(), 10u);
  EXPECT_EQ(info[3].leq, 83);
  EXPECT_EQ(info[3].peak, 117);
  EXPECT_TRUE(info[4].mark);
  EXPECT_FALSE(info[5].mark);
  // More values than pixels: columns gather several values, keeping maxima.
  std::vector<TSaveIT5> many(1000);
  many[500].Leq = 101;
  const std::vector<TInfo> dense = BuildOverview(many, std::vector<bool>(1000), 100);
  EXPECT_EQ(dense.size(), 101u);
  double highest = 0;
  for (const TInfo& i : dense) highest = std::max(highest, i.leq);
  EXPECT_EQ(highest, 101);
}

TEST(ViewerRulesTest, ListMoves) {
  // Marked runs at 3-5 and 10-11 of 20 values; 10-s interval.
  std::vector<bool> marks(20, false);
  for (int i : {3, 4, 5, 10, 11}) marks[i] = true;
  const struct {
    ListMove move;
    int start;
    int secondOfHour;
    double interval;
    int expected;
  } cases[] = {
      {ListMove::First, 7, 0, 10, 0},
      {ListMove::Back, 0, 0, 10, 0},
      {ListMove::Back, 7, 0, 10, 6},
      {ListMove::Forward, 7, 0, 10, 8},
      {ListMove::PageBack, 7, 0, 10, 2},
      {ListMove::PageForward, 7, 0, 10, 12},
      {ListMove::Last, 7, 0, 10, 15},
      {ListMove::NextMarked, 0, 0, 10, 3},
      {ListMove::NextMarked, 4, 0, 10, 10},   // from inside a run: the next run
      {ListMove::NextMarked, 11, 0, 10, 19},  // none after: the last value
      {ListMove::PreviousMarked, 15, 0, 10, 10},
      {ListMove::PreviousMarked, 11, 0, 10, 3},
      {ListMove::PreviousMarked, 4, 0, 10, 0},
      {ListMove::StartOfHour, 400, 300, 10, 370},
      {ListMove::StartOfHour, 400, 0, 10, 40},
      {ListMove::StartOfNextHour, 400, 300, 10, 730},
      {ListMove::HourEarlier, 400, 300, 10, 40},
      {ListMove::HourLater, 400, 300, 10, 760},
      {ListMove::HourLater, 400, 300, 0, 400},
  };
  for (const auto& c : cases) {
    ListState s;
    s.start = c.start;
    s.count = 20;
    s.listSize = 6;
    s.interval = c.interval;
    s.secondOfHour = c.secondOfHour;
    EXPECT_EQ(MoveListStart(c.move, s, marks), c.expected)
        << static_cast<int>(c.move) << " from " << c.start;
  }
  EXPECT_EQ(ClampListStart(-3, 20), 0);
  EXPECT_EQ(ClampListStart(25, 20), 19);
  EXPECT_EQ(ClampListStart(5, 0), 0);
  EXPECT_EQ(WheelListStart(5, 240), 3);
  EXPECT_EQ(WheelListStart(5, -120), 6);
  EXPECT_EQ(StripListStart(45, 1.8), 25);
}

TEST(ViewerRulesTest, LookForTimeAndTimeSelection) {
  const TDateTime start = At(4, 23, 50, 0);
  const TDateTime stop = At(5, 0, 20, 0);
  EXPECT_EQ(LookForTimeStart(start, start, 10), 0);
  EXPECT_EQ(LookForTimeStart(start, stop, 10), 180);
  EXPECT_EQ(LookForTimeStart(start, At(4, 23, 50, 19), 10), 1);

  const std::vector<TDateTime> days = TimeSelectDays(start, stop);
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[1], EncodeDate(2026, 7, 5));
  EXPECT_TRUE(TimeSelectDays(At(4, 10, 0, 0), At(4, 12, 0, 0)).empty());
  // First day at 23:40 gives the start; second day at 01:00 the stop.
  EXPECT_EQ(TimeSelectChoice(start, stop, 0, EncodeTime(23, 40, 0, 0)), start);
  EXPECT_EQ(TimeSelectChoice(start, stop, 1, EncodeTime(1, 0, 0, 0)), stop);
  EXPECT_NEAR(TimeSelectChoice(start, stop, 1, EncodeTime(0, 5, 0, 0)), At(5, 0, 5, 0), 1e-9);
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

TEST(ViewerRulesTest, ModesAndMenus) {
  ViewerState idle;
  idle.loaded = true;
  idle.hasValues = true;
  idle.hasFile = true;
  ViewerState running = idle;
  running.running = true;
  running.hasFile = false;
  ViewerState noValues = idle;
  noValues.hasValues = false;
  ViewerState empty;
  const struct {
    const char* what;
    ViewerState state;
    int requested, shown;
  } modes[] = {
      {"report", idle, kViewerReport, kViewerReport},
      {"other numbers mean the report", idle, 7, kViewerReport},
      {"values", idle, kViewerValues, kViewerValues},
      {"the report gives way to the graph in a run", running, kViewerReport, kViewerGraph},
      {"values in a run", running, kViewerValues, kViewerValues},
      {"no values: the report", noValues, kViewerGraph, kViewerReport},
      {"nothing loaded keeps the mode", empty, kViewerValues, kViewerReport},
  };
  for (const auto& c : modes) EXPECT_EQ(ViewerModeFor(c.requested, c.state), c.shown) << c.what;

  ViewerState s = idle;
  s.mode = kViewerValues;
  ViewerMenus m = ViewerMenusFor(s);
  EXPECT_TRUE(m.load && m.csv && m.print && m.report && m.values && m.graph);
  EXPECT_TRUE(m.valuesMenu && m.lookForTimestamp);
  EXPECT_FALSE(m.graphMenus);
  s.mode = kViewerGraph;
  m = ViewerMenusFor(s);
  EXPECT_TRUE(m.graphMenus);
  EXPECT_FALSE(m.valuesMenu || m.lookForTimestamp);
  s.mode = kViewerReport;
  m = ViewerMenusFor(s);
  EXPECT_TRUE(m.valuesMenu);
  EXPECT_FALSE(m.graphMenus || m.lookForTimestamp);
  // While a run records: no loading, export, printing, report or search.
  running.mode = kViewerValues;
  m = ViewerMenusFor(running);
  EXPECT_FALSE(m.load || m.csv || m.print || m.report || m.lookForTimestamp);
  EXPECT_TRUE(m.values && m.graph);
  // Without values only the report.
  m = ViewerMenusFor(noValues);
  EXPECT_TRUE(m.report);
  EXPECT_FALSE(m.values || m.graph || m.csv);
}

}  // namespace
}  // namespace sv
