#include "report/LeqGraphModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace sv {
namespace {

constexpr double kHour = 1.0 / 24.0;
constexpr double kSecond = 1.0 / 86400.0;

TDateTime At(int y, int mo, int d, int h, int mi, int s = 0) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0);
}

// A record of `n` values, `interval` seconds apart, the first stamped one
// interval after `start`; levels from `level`.
struct RunFixture {
  TDatenSnapshot snap;
  RunFixture(int n, int interval, TDateTime start,
             const std::function<TSaveIT5(int)>& level = nullptr) {
    TsaveItHeader9& h = snap.header;
    h.INTERVAL = interval;
    h.GRANGE = 100;
    h.GTOP = 140;
    h.LIMITLEQ = 99;
    h.LIMITPEAK = 135;
    h.DAUERLEQ = -1800;
    h.DAUERLEQKURZ = 10;
    h.PEAKWERTE = 2;
    h.GEWICHTUNG = 0x01;  // Leq A, peak C
    h.Start = start;
    for (int i = 0; i < n; ++i) {
      TSaveIT5 v = level ? level(i) : TSaveIT5{};
      if (!level) {
        v.Leq = 90;
        v.LeqK = 92;
        v.Peak = 120;
      }
      v.id = i + 1;
      v.TimeStamp = start + (i + 1) * interval * kSecond;
      snap.values.push_back(v);
    }
  }
};

GraphRequest WindowRequest(double plotWidth, double height = 200) {
  GraphRequest r;
  r.style = GraphStyle::Window;
  r.left = 0;
  r.top = 0;
  r.marginLeft = 40;
  r.marginTop = 12;
  r.width = plotWidth + r.marginLeft;
  r.height = height;
  return r;
}

const GraphCurve* Curve(const GraphLayout& L, int id) {
  for (const auto& c : L.curves)
    if (c.id == id) return &c;
  return nullptr;
}

std::vector<std::string> LabelTexts(const GraphLayout& L) {
  std::vector<std::string> out;
  for (const auto& t : L.timeLabels) out.push_back(t.text);
  return out;
}

// A zone `before` hours ahead of UTC until `switchUtc`, `after` hours from
// then on. A local time that occurs twice is taken as its first occurrence.
GraphClock SwitchingZone(TDateTime switchUtc, int before, int after) {
  GraphClock c;
  c.utcToLocal = [=](TDateTime u) { return u + (u < switchUtc ? before : after) * kHour; };
  c.localToUtc = [=](TDateTime l) {
    return l - before * kHour < switchUtc ? l - before * kHour : l - after * kHour;
  };
  c.now = [] { return 0.0; };
  return c;
}

TEST(LeqGraphModel, LabelStepKeepsLabelsFiftyPixelsApartOnRoundMinutes) {
  struct Case {
    int interval;
    double h;
    int step;
  } cases[] = {
      {0, 1.0, 60},                       // no interval: 60 values
      {-5, 1.0, 60},       {1, 1.0, 60},  // 1 s, 1 px: one minute is 60 px
      {1, 0.5, 120},                      // two minutes
      {10, 1.0, 60},                      // 5 minutes would be 30 px: 10 minutes
      {10, 0.2083, 360},                  // a 24-hour run at 10 s in 1800 px: hourly
      {60, 1.0, 60},                      // one value a minute: hourly labels 60 px apart
      {60, 50.0, 1},                      // wide values: every minute
      {1, 0.0001, 921600},                // doubling past 240 minutes, to 15360
  };
  for (const Case& c : cases)
    EXPECT_EQ(LabelStep(c.interval, c.h), c.step) << c.interval << " s, " << c.h << " px";
}

TEST(LeqGraphModel, FollowingShowsTheNewestValuesWithLabelsOnWholeMinutes) {
  // 1 s per value, 600-pixel plot, 1000 values, following on.
  RunFixture run(1000, 1, At(2026, 12, 15, 12, 0, 0));
  LeqGraphModel m(GraphClock::Fixed(0));
  GraphRequest r = WindowRequest(600);
  r.useAnt = true;
  const GraphLayout L = m.Layout(run.snap, r);
  ASSERT_TRUE(L.ok);
  EXPECT_EQ(L.firstValue, 400);
  EXPECT_EQ(m.getAntPos(), 400);
  EXPECT_EQ(L.labelStep, 60);
  const GraphCurve* leq = Curve(L, kCurveLeq);
  ASSERT_NE(leq, nullptr);
  EXPECT_EQ(leq->points.size(), 600u);  // values 400 to 999
  ASSERT_GE(L.timeLabels.size(), 9u);
  // Value 400 is stamped 12:06:41; 12:07:00 lies 19 values later.
  EXPECT_DOUBLE_EQ(L.timeLabels[0].x, L.plotLeft + 19);
  EXPECT_EQ(L.timeLabels[0].text, "12:07");
  for (std::size_t k = 1; k < L.timeLabels.size(); ++k) {
    EXPECT_DOUBLE_EQ(L.timeLabels[k].x - L.timeLabels[k - 1].x, 60.0);
    EXPECT_EQ(DecodeTime(L.timeLabels[k].time).second, 0);
  }
}

TEST(LeqGraphModel, ScrollPositionAtBothEnds) {
  struct Case {
    int n;
    int antPos;
    bool useAnt;
    int first;
  } cases[] = {
      {1000, 0, false, 0},                             // start
      {1000, -1, false, 400},                          // "to end" marker
      {1000, 5000, false, 400},                        // past the end: the last full window
      {1000, 250, false, 250},  {1000, 0, true, 400},  // following wins
      {300, 200, false, 0},                            // everything fits
      {0, -1, false, 0},                               // no values
  };
  for (const Case& c : cases) {
    RunFixture run(c.n, 1, At(2026, 12, 15, 12, 0, 0));
    LeqGraphModel m(GraphClock::Fixed(At(2026, 12, 15, 13, 0, 0)));
    m.setAntPos(c.antPos);
    GraphRequest r = WindowRequest(600);
    r.useAnt = c.useAnt;
    const GraphLayout L = m.Layout(run.snap, r);
    EXPECT_EQ(L.firstValue, c.first) << c.n << " values from " << c.antPos;
    EXPECT_EQ(m.getAntPos(), c.first);
  }
}

TEST(LeqGraphModel, ScrollOperations) {
  LeqGraphModel m(GraphClock::Fixed(0));
  EXPECT_FALSE(m.setAntPos(0));
  EXPECT_TRUE(m.setAntPos(5));
  m.antMinus(10);
  EXPECT_EQ(m.getAntPos(), 0);  // not below 0
  m.antPlus(30);
  EXPECT_EQ(m.getAntPos(), 30);
  m.antEnd();
  EXPECT_EQ(m.getAntPos(), -1);
  m.antStart();
  EXPECT_EQ(m.getAntPos(), 0);
  m.antBlock(true);
  m.setAntPos(7);
  m.resetAnt();
  EXPECT_EQ(m.getAntPos(), 0);
  EXPECT_FALSE(m.blockView());
  EXPECT_TRUE(m.getAntState());
}

TEST(LeqGraphModel, GridLinesAndRangeRules) {
  struct Case {
    GraphStyle style;
    int range, gap;
    int storedRange;
    std::vector<std::string> labels;
  } cases[] = {
      {GraphStyle::Window, 40, 100, 40, {"95dB", "85dB", "75dB", "65dB"}},
      {GraphStyle::Window, 60, 120, 60, {"115dB", "105dB", "95dB", "85dB", "75dB", "65dB"}},
      {GraphStyle::Window, 100, 140, 100, {"130dB", "110dB", "90dB", "70dB", "50dB"}},
      {GraphStyle::Window, 20, 140, 80, {"130dB", "110dB", "90dB", "70dB"}},  // 20 -> 80
      {GraphStyle::Document, 100, 160, 100, {"150dB", "130dB", "110dB", "90dB", "70dB"}},
  };
  for (const Case& c : cases) {
    RunFixture run(10, 10, At(2026, 12, 15, 12, 0, 0));
    run.snap.header.GRANGE = c.range;
    run.snap.header.GTOP = c.gap;
    LeqGraphModel m(GraphClock::Fixed(0));
    GraphRequest r = WindowRequest(600, 412);
    r.style = c.style;
    const GraphLayout L = m.Layout(run.snap, r);
    EXPECT_EQ(L.range, c.storedRange);
    EXPECT_EQ(L.rangeReplaced, c.range <= 20);
    std::vector<std::string> got;
    for (const auto& g : L.grid) got.push_back(g.label);
    EXPECT_EQ(got, c.labels) << "range " << c.range << " gap " << c.gap;
    // The first line half a step below the top; the level maps onto it.
    ASSERT_FALSE(L.grid.empty());
    EXPECT_NEAR(LevelToY(L.grid[0].level, L.plotBottom, L.gap, L.range, L.pixelsPerDb), L.grid[0].y,
                1e-9);
  }
}

TEST(LeqGraphModel, ValuesInOnePixelColumnGiveTheirMaximum) {
  // The whole record at 1 pixel per three values.
  const double peaks[] = {120, 131, 125, 100, 101, 102};
  RunFixture run(6, 10, At(2026, 12, 15, 12, 0, 0), [&](int i) {
    TSaveIT5 v;
    v.Peak = peaks[i];
    v.Leq = 80 + i;
    v.LeqK = 90 - i;
    return v;
  });
  LeqGraphModel m(GraphClock::Fixed(0));
  GraphRequest r = WindowRequest(2);
  r.drawAll = true;
  const GraphLayout L = m.Layout(run.snap, r);
  const GraphCurve* peak = Curve(L, kCurvePeak);
  ASSERT_NE(peak, nullptr);
  ASSERT_EQ(peak->points.size(), 2u);
  const auto y = [&](double level) {
    return LevelToY(level, L.plotBottom, L.gap, L.range, L.pixelsPerDb);
  };
  EXPECT_DOUBLE_EQ(peak->points[0].y, y(131));
  EXPECT_DOUBLE_EQ(peak->points[1].y, y(102));
  EXPECT_DOUBLE_EQ(Curve(L, kCurveLeqKurz)->points[0].y, y(90));
  EXPECT_DOUBLE_EQ(peak->points[1].x - peak->points[0].x, 1.0);
}

TEST(LeqGraphModel, LeqCurveDropsToTheBottomAtEachIntervalRestart) {
  // 10-minute intervals of one-minute values: the Leq climbs within an
  // interval and starts low again at the next.
  RunFixture run(30, 60, At(2026, 12, 15, 12, 0, 0), [](int i) {
    TSaveIT5 v;
    v.Leq = 80 + i % 10;
    v.LeqK = 85;
    v.Peak = 110;
    return v;
  });
  run.snap.header.DAUERLEQ = 600;
  // Closed on the clock a little after 12:10 and 12:20.
  for (int k = 1; k <= 2; ++k) {
    TBlockDaten5 b;
    b.start = At(2026, 12, 15, 12, 10 * (k - 1), 0);
    b.ende = At(2026, 12, 15, 12, 10 * k, 0) + 0.02 * kSecond;
    run.snap.blocks.push_back(b);
  }
  LeqGraphModel m(GraphClock::Fixed(0));
  GraphRequest r = WindowRequest(600);
  r.showLeqP = true;
  const GraphLayout L = m.Layout(run.snap, r);
  for (int id : {kCurveLeq, kCurveLeqP}) {
    const GraphCurve* c = Curve(L, id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->points.size(), 30u + 2 * 2) << id;  // two restarts, two extra points each
    int drops = 0;
    for (std::size_t i = 1; i + 1 < c->points.size(); ++i)
      if (c->points[i].y == L.plotBottom && c->points[i + 1].y == L.plotBottom) {
        ++drops;
        EXPECT_DOUBLE_EQ(c->points[i].x, c->points[i - 1].x);      // down at the previous x
        EXPECT_DOUBLE_EQ(c->points[i + 1].x, c->points[i + 2].x);  // up at the current x
      }
    EXPECT_EQ(drops, 2) << id;
  }
  // A moving-window run never drops.
  run.snap.header.DAUERLEQ = -600;
  const GraphLayout moving = m.Layout(run.snap, r);
  EXPECT_EQ(Curve(moving, kCurveLeq)->points.size(), 30u);
}

// Where the curves come up again after an interval restart (device x).
std::vector<double> RestartXs(const GraphLayout& L, int id) {
  std::vector<double> xs;
  const GraphCurve* c = Curve(L, id);
  if (!c) return xs;
  for (std::size_t i = 1; i < c->points.size(); ++i)
    if (c->points[i - 1].y == L.plotBottom && c->points[i].y == L.plotBottom)
      xs.push_back(c->points[i].x);
  return xs;
}

// A restart is drawn where the record's blocks say a new interval has
// begun, whatever the levels do: the stored Leq is the running Leq of its
// block and also falls in a quiet passage.
TEST(LeqGraphModel, IntervalRestartsFollowTheRecordsBlocks) {
  const TDateTime t0 = At(2026, 12, 15, 12, 0, 0);
  auto minute = [&](int m, double seconds = 0) { return t0 + (m * 60 + seconds) * kSecond; };
  struct Block {
    double startMin, endMin;
  };
  struct Case {
    const char* name;
    int n;                    // one-minute values stamped 12:01, 12:02, ...
    std::vector<double> leq;  // levels of the first values; the rest 90
    std::vector<Block> blocks;
    double stopMin;  // the record's stop (0: still recording)
    int dauerLeq;
    double plotWidth;
    bool drawAll;
    std::vector<int> upColumns;  // the columns where the curve comes up
  };
  const double close = 0.02 / 60;  // a block is closed 20 ms after its boundary
  const Case cases[] = {
      {"quiet passage inside a block",
       15,
       {90, 90, 90, 60, 55, 50, 90, 90, 90, 95, 70},
       {{0, 10 + close}},
       0,
       600,
       600,
       false,
       {10}},
      {"block change while the level rises",
       15,
       {80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 99},
       {{0, 10 + close}},
       0,
       600,
       600,
       false,
       {10}},
      {"the value stamped at the boundary closes its block",
       12,
       {},
       {{0, 10 + close}},
       0,
       600,
       600,
       false,
       {10}},
      {"a tick long after the boundary", 12, {}, {{0, 10 + 0.3 / 60}}, 0, 600, 600, false, {10}},
      {"finished run: no restart at the stop before the last stamp",
       15,
       {},
       {{0, 10 + close}, {10 + close, 14 + 27.0 / 60}},
       14 + 27.0 / 60,
       600,
       600,
       false,
       {10}},
      {"two closed blocks of a running record",
       25,
       {},
       {{0, 10 + close}, {10 + close, 20 + close}},
       0,
       600,
       600,
       false,
       {10, 20}},
      {"no block closed yet", 9, {95, 90, 85, 80}, {}, 0, 600, 600, false, {}},
      {"moving window: its blocks are no restarts",
       25,
       {95, 90, 85, 80},
       {{0, 10 + close}, {10 + close, 20 + close}},
       0,
       -600,
       600,
       false,
       {}},
      {"whole-run Leq", 25, {}, {{0, 10 + close}}, 0, -2, 600, false, {}},
      // Two values a pixel column: 12:09 and 12:10 share column 4 with the
      // block end after 12:09; the column is drawn as the block's end.
      {"a block end inside a pixel column", 20, {}, {{0, 9 + close}}, 0, 600, 10, true, {5}},
      {"a block end between two pixel columns", 20, {}, {{0, 10 + close}}, 0, 600, 10, true, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture run(c.n, 60, t0, [&](int i) {
      TSaveIT5 v;
      v.Leq = i < static_cast<int>(c.leq.size()) ? c.leq[static_cast<std::size_t>(i)] : 90;
      v.LeqK = 85;
      v.Peak = 110;
      return v;
    });
    run.snap.header.DAUERLEQ = c.dauerLeq;
    run.snap.header.STOP = c.stopMin > 0 ? minute(0, c.stopMin * 60) : 0;
    for (const Block& b : c.blocks) {
      TBlockDaten5 block;
      block.start = minute(0, b.startMin * 60);
      block.ende = minute(0, b.endMin * 60);
      run.snap.blocks.push_back(block);
    }
    LeqGraphModel m(GraphClock::Fixed(0));
    GraphRequest r = WindowRequest(c.plotWidth);
    r.showLeqP = true;
    r.drawAll = c.drawAll;
    const GraphLayout L = m.Layout(run.snap, r);
    std::vector<double> expected;
    for (int col : c.upColumns)
      expected.push_back(L.plotLeft + col * std::max(1.0, L.pixelsPerValue));
    EXPECT_EQ(RestartXs(L, kCurveLeq), expected);
    EXPECT_EQ(RestartXs(L, kCurveLeqP), expected);  // the percentage drops too
    // The other curves never drop.
    EXPECT_TRUE(RestartXs(L, kCurvePeak).empty());
  }
}

// Scrolled so that a block ends just before the first value shown: the
// curve comes up at the left edge, down one column left of it.
TEST(LeqGraphModel, RestartBeforeTheFirstValueShown) {
  RunFixture run(700, 1, At(2026, 12, 15, 12, 0, 0));
  run.snap.header.DAUERLEQ = 60;
  TBlockDaten5 b;
  b.start = At(2026, 12, 15, 12, 0, 0);
  b.ende = At(2026, 12, 15, 12, 1, 40) + 0.02 * kSecond;  // value 99 is its last
  run.snap.blocks.push_back(b);
  LeqGraphModel m(GraphClock::Fixed(0));
  GraphRequest r = WindowRequest(600);
  r.useAnt = true;
  const GraphLayout L = m.Layout(run.snap, r);
  ASSERT_EQ(L.firstValue, 100);
  const GraphCurve* leq = Curve(L, kCurveLeq);
  ASSERT_GE(leq->points.size(), 3u);
  EXPECT_EQ(leq->points[0].x, L.plotLeft - 1);
  EXPECT_EQ(leq->points[0].y, L.plotBottom);
  EXPECT_EQ(leq->points[1].x, L.plotLeft);
  EXPECT_EQ(leq->points[1].y, L.plotBottom);
  EXPECT_EQ(RestartXs(L, kCurveLeq), std::vector<double>{L.plotLeft});
}

TEST(LeqGraphModel, PercentageCurveMeetsTheLimitLineAtTheLimit) {
  struct Case {
    double leq;
    double fractionOfLimitHeight;
  } cases[] = {{99, 1.0}, {96, 0.501187}, {89, 0.1}};
  for (const Case& c : cases) {
    RunFixture run(2, 10, At(2026, 12, 15, 12, 0, 0), [&](int) {
      TSaveIT5 v;
      v.Leq = c.leq;
      return v;
    });
    LeqGraphModel m(GraphClock::Fixed(0));
    GraphRequest r = WindowRequest(600);
    r.showLeqP = true;
    r.runningLeqLimit = 99;
    const GraphLayout L = m.Layout(run.snap, r);
    ASSERT_TRUE(L.leqLine);
    const GraphCurve* pct = Curve(L, kCurveLeqP);
    ASSERT_NE(pct, nullptr);
    const double limitHeight = L.plotBottom - L.leqLineY;
    EXPECT_NEAR(L.plotBottom - pct->points[0].y, c.fractionOfLimitHeight * limitHeight, 1e-3)
        << c.leq;
  }
}

TEST(LeqGraphModel, LevelsOutsideTheScaleStayDrawable) {
  RunFixture run(3, 10, At(2026, 12, 15, 12, 0, 0), [](int i) {
    TSaveIT5 v;
    v.Leq = i == 0 ? 1e300 : (i == 1 ? -20 : std::nan(""));
    v.LeqK = 500;
    v.Peak = 0;
    return v;
  });
  LeqGraphModel m(GraphClock::Fixed(0));
  GraphRequest r = WindowRequest(600);
  r.showLeqP = true;
  const GraphLayout L = m.Layout(run.snap, r);
  for (const auto& c : L.curves)
    for (const auto& p : c.points) {
      EXPECT_TRUE(std::isfinite(p.y)) << c.id;
      EXPECT_LE(p.y, L.plotBottom) << c.id;
    }
  const GraphCurve* pct = Curve(L, kCurveLeqP);
  EXPECT_GE(pct->points[0].y, r.top);                             // not above the bitmap
  EXPECT_EQ(Curve(L, kCurveLeq)->points[1].y, L.plotBottom - 1);  // below the scale
  EXPECT_EQ(Curve(L, kCurveLeq)->points[2].y, L.plotBottom - 1);  // not a number
}

TEST(LeqGraphModel, EmptyAndSingleValueRecords) {
  LeqGraphModel m(GraphClock::Fixed(At(2026, 12, 15, 12, 30, 0)));
  for (GraphStyle style : {GraphStyle::Window, GraphStyle::Document}) {
    GraphRequest r = WindowRequest(600);
    r.style = style;
    RunFixture empty(0, 10, At(2026, 12, 15, 12, 0, 0));
    const GraphLayout L0 = m.Layout(empty.snap, r);
    EXPECT_TRUE(L0.ok);
    EXPECT_FALSE(L0.grid.empty());
    EXPECT_TRUE(L0.leqLine);
    EXPECT_EQ(L0.legend.size(), 3u);
    for (const auto& c : L0.curves) EXPECT_TRUE(c.points.empty());
    RunFixture one(1, 10, At(2026, 12, 15, 12, 0, 0));
    const GraphLayout L1 = m.Layout(one.snap, r);
    for (const auto& c : L1.curves) EXPECT_EQ(c.points.size(), 1u);
  }
  // No surface, nothing to draw.
  GraphRequest none = WindowRequest(600);
  none.width = 0;
  RunFixture one(1, 10, At(2026, 12, 15, 12, 0, 0));
  EXPECT_FALSE(m.Layout(one.snap, none).ok);
}

TEST(LeqGraphModel, LimitBandsOrLine) {
  struct Case {
    GraphStyle style;
    bool drawMark;
    int limitLeq;
    bool line, bands;
  } cases[] = {
      {GraphStyle::Window, false, 99, true, false},
      {GraphStyle::Window, true, 99, false, true},
      {GraphStyle::Window, false, 30, false, false},  // below the scale: no line
      {GraphStyle::Document, true, 99, true, false},  // the document always draws the line
  };
  for (const Case& c : cases) {
    RunFixture run(5, 10, At(2026, 12, 15, 12, 0, 0));
    run.snap.header.LIMITLEQ = c.limitLeq;
    LeqGraphModel m(GraphClock::Fixed(0));
    GraphRequest r = WindowRequest(600);
    r.style = c.style;
    r.drawMark = c.drawMark;
    const GraphLayout L = m.Layout(run.snap, r);
    EXPECT_EQ(L.leqLine, c.line);
    EXPECT_EQ(L.bands, c.bands);
    const auto y = [&](double level) {
      return LevelToY(level, L.plotBottom, L.gap, L.range, L.pixelsPerDb);
    };
    if (c.line) {
      EXPECT_DOUBLE_EQ(L.leqLineY, y(c.limitLeq));
    }
    if (c.bands) {
      EXPECT_DOUBLE_EQ(L.peakBandTop, L.plotTop);
      EXPECT_DOUBLE_EQ(L.peakBandBottom, y(135));
      EXPECT_DOUBLE_EQ(L.leqBandTop, y(135));
      EXPECT_DOUBLE_EQ(L.leqBandBottom, y(99));
    }
  }
}

TEST(LeqGraphModel, TimeAxisAcrossMidnight) {
  // One value a minute from 23:00: hourly labels run on past midnight.
  RunFixture run(180, 60, At(2026, 12, 15, 23, 0, 0));
  LeqGraphModel m(GraphClock::Fixed(0));
  const GraphLayout L = m.Layout(run.snap, WindowRequest(600));
  // The axis runs on over the whole plot, past the last value.
  ASSERT_EQ(L.timeLabels.size(), 10u);
  EXPECT_EQ(LabelTexts(L)[0], "00:00");
  EXPECT_EQ(LabelTexts(L)[2], "02:00");
  EXPECT_DOUBLE_EQ(L.timeLabels[1].x - L.timeLabels[0].x, 60.0);
  EXPECT_DOUBLE_EQ(L.timeLabels[1].time, At(2026, 12, 16, 1, 0, 0));
}

TEST(LeqGraphModel, TimeAxisAcrossADaylightSavingSwitch) {
  // The stored stamps are local time, one value a minute from local 00:00;
  // the switch is at 01:00 UTC. Hourly labels stay 60 pixels apart (real
  // time) and show the local clock.
  struct Case {
    const char* what;
    TDateTime switchUtc;
    int before, after;
    std::vector<std::string> labels;
    bool unambiguous;  // every local time shown occurs once
  } cases[] = {
      {"spring: 02:00 never happens",
       At(2027, 3, 28, 1, 0),
       1,
       2,
       {"01:00", "03:00", "04:00", "05:00"},
       true},
      {"autumn: 02:00 happens twice",
       At(2027, 10, 31, 1, 0),
       2,
       1,
       {"01:00", "02:00", "02:00", "03:00"},
       false},
  };
  for (const Case& c : cases) {
    const GraphClock zone = SwitchingZone(c.switchUtc, c.before, c.after);
    const TDateTime day = std::floor(c.switchUtc);
    const TDateTime firstUtc = zone.localToUtc(day);
    RunFixture run(240, 60, day);
    for (int i = 0; i < 240; ++i)
      run.snap.values[i].TimeStamp = zone.utcToLocal(firstUtc + (i + 1) * 60 * kSecond);
    LeqGraphModel m(zone);
    const GraphLayout L = m.Layout(run.snap, WindowRequest(600));
    const std::vector<std::string> texts = LabelTexts(L);
    ASSERT_GE(texts.size(), 4u) << c.what;
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4), c.labels) << c.what;
    for (std::size_t k = 1; k < L.timeLabels.size(); ++k)
      EXPECT_DOUBLE_EQ(L.timeLabels[k].x - L.timeLabels[k - 1].x, 60.0) << c.what;
    // The cursor mapping agrees with the labels on both sides.
    for (const auto& t : L.timeLabels) {
      EXPECT_NEAR(m.getTime(t.x), t.time, 0.5 * kSecond) << c.what << " " << t.text;
      if (c.unambiguous) {
        EXPECT_EQ(m.getXPos(t.time), static_cast<int>(t.x)) << t.text;
      }
    }
  }
}

TEST(LeqGraphModel, PixelTimeMapping) {
  RunFixture run(1000, 1, At(2026, 12, 15, 12, 0, 0));
  LeqGraphModel m(GraphClock::Fixed(0));
  EXPECT_EQ(m.getXPos(At(2026, 12, 15, 12, 0, 0)), -1);  // nothing drawn yet
  EXPECT_EQ(m.getTime(100), 0.0);
  GraphRequest r = WindowRequest(600);
  r.useAnt = true;
  const GraphLayout L = m.Layout(run.snap, r);
  const TDateTime first = run.snap.values[400].TimeStamp;  // 12:06:41
  EXPECT_NEAR(m.getTime(L.plotLeft), first, 0.5 * kSecond);
  EXPECT_NEAR(m.getTime(L.plotLeft + 59), first + 59 * kSecond, 0.5 * kSecond);
  EXPECT_EQ(m.getTime(L.plotLeft - 1), 0.0);       // left of the plot
  EXPECT_EQ(m.getTime(L.plotLeft + 601), 0.0);     // right of it
  EXPECT_EQ(m.getXPos(first - 10 * kSecond), -1);  // before the first value shown
  EXPECT_EQ(m.getXPos(first + 100 * kSecond), static_cast<int>(L.plotLeft) + 100);
}

TEST(LeqGraphModel, IntervalViewShowsTheCurrentIntervalAtFullWidth) {
  // 10-minute intervals at 10 s: 60 values fill the plot.
  RunFixture run(200, 10, At(2026, 12, 15, 12, 0, 0));
  run.snap.header.DAUERLEQ = 600;
  TBlockDaten5 b;
  b.start = At(2026, 12, 15, 12, 30, 0);
  run.snap.blocks.push_back(b);
  LeqGraphModel m(GraphClock::Fixed(0));
  m.antBlock(true);
  const GraphLayout L = m.Layout(run.snap, WindowRequest(600));
  EXPECT_TRUE(L.blockView);
  EXPECT_DOUBLE_EQ(L.pixelsPerValue, 10.0);
  EXPECT_EQ(L.firstValue, 179);  // stamped 12:30:00, the last not after the start
  const GraphCurve* leq = Curve(L, kCurveLeq);
  EXPECT_DOUBLE_EQ(leq->points.front().x, L.plotLeft);  // starts at the left edge
  // A quieter value than the one before the view is no interval restart.
  run.snap.values[178].Leq = 95;
  const GraphLayout quiet = m.Layout(run.snap, WindowRequest(600));
  for (const GraphPoint& pt : Curve(quiet, kCurveLeq)->points) {
    EXPECT_GE(pt.x, quiet.plotLeft);
    EXPECT_LT(pt.y, quiet.plotBottom);
  }
  // 10 px per 10 s: a step of 6 values, quartered (interval x h above 20).
  EXPECT_EQ(L.labelStep, 1);
  // The record's blocks are the closed ones: while the run goes on, the
  // current interval began at the last one's end (12:30), not at its start
  // (12:20); a finished run's last block is its final interval.
  run.snap.blocks.clear();
  for (int k = 0; k < 3; ++k) {
    TBlockDaten5 closed;
    closed.start = At(2026, 12, 15, 12, 10 * k, 0) + (k ? 0.02 * kSecond : 0);
    closed.ende = At(2026, 12, 15, 12, 10 * (k + 1), 0) + 0.02 * kSecond;
    run.snap.blocks.push_back(closed);
  }
  EXPECT_EQ(m.Layout(run.snap, WindowRequest(600)).firstValue, 179);
  TBlockDaten5 final = run.snap.blocks.back();
  final.start = final.ende;
  final.ende = At(2026, 12, 15, 12, 33, 15);
  run.snap.blocks.push_back(final);
  run.snap.header.STOP = final.ende;
  const GraphLayout finished = m.Layout(run.snap, WindowRequest(600));
  EXPECT_EQ(finished.firstValue, 179);
  // The view's first value closed the interval before: the curve comes up
  // again at the next one.
  EXPECT_EQ(RestartXs(finished, kCurveLeq), std::vector<double>{finished.plotLeft + 10});
  // Without blocks the interval starts at the start time's whole interval.
  run.snap.blocks.clear();
  run.snap.header.Start = At(2026, 12, 15, 12, 4, 0);
  for (int i = 0; i < 200; ++i)
    run.snap.values[i].TimeStamp = run.snap.header.Start + (i + 1) * 10 * kSecond;
  const GraphLayout L2 = m.Layout(run.snap, WindowRequest(600));
  EXPECT_EQ(L2.firstValue, 0);
  // Value 0 at 12:04:10 lies 25 values into the interval begun at 12:00.
  EXPECT_DOUBLE_EQ(Curve(L2, kCurveLeq)->points[1].x, L2.plotLeft + 250);
  // Interval views do not move the cursor mapping; the run-wide Leq has none.
  run.snap.header.DAUERLEQ = -2;
  EXPECT_FALSE(m.Layout(run.snap, WindowRequest(600)).blockView);
}

TEST(LeqGraphModel, DocumentFirstLabelIsARoundClockTime) {
  const GraphClock c = GraphClock::Fixed(0);
  struct Case {
    int h, m, s;
    double step;
    int eh, em;
  } cases[] = {
      {12, 55, 0, 600, 13, 0},                             // next hour within the step
      {12, 7, 30, 600, 12, 15},                            // 30 is too far, 15 is within
      {12, 20, 0, 900, 12, 30},                            // 30 before 15 and 45
      {12, 31, 0, 900, 12, 45}, {12, 16, 0, 300, 12, 20},  // a multiple of 10
      {12, 21, 0, 240, 12, 25},                            // of 5
      {12, 21, 10, 60, 12, 22},                            // the next minute
  };
  for (const Case& k : cases) {
    const TDateTime got = FirstRoundLabelTime(c, At(2026, 12, 15, k.h, k.m, k.s), k.step);
    EXPECT_NEAR(got, At(2026, 12, 15, k.eh, k.em), 0.5 * kSecond)
        << k.h << ":" << k.m << ":" << k.s << " step " << k.step;
  }
}

TEST(LeqGraphModel, LegendNamesByStyle) {
  RunFixture run(5, 10, At(2026, 12, 15, 12, 0, 0));
  LeqGraphModel m(GraphClock::Fixed(0));
  GraphRequest r = WindowRequest(600);
  r.showLeqP = true;
  r.textWidth = [](const std::string& s) { return 5.0 * s.size(); };
  GraphLayout L = m.Layout(run.snap, r);
  std::vector<std::string> names;
  for (const auto& it : L.legend) names.push_back(it.text);
  EXPECT_EQ(names, (std::vector<std::string>{"LAeq10s", "LAeq30min (Moving)",
                                             "% LAeq30min (Moving)", "LCpeak"}));
  EXPECT_DOUBLE_EQ(L.legend[0].lineX, L.plotLeft);
  EXPECT_DOUBLE_EQ(L.legend[0].textX, L.plotLeft + 35);
  EXPECT_DOUBLE_EQ(L.legend[1].lineX, L.legend[0].textX + 5 * 7 + 10);
  EXPECT_DOUBLE_EQ(L.legend[0].lineY, L.plotBottom - 5);
  r.style = GraphStyle::Document;
  L = m.Layout(run.snap, r);
  names.clear();
  for (const auto& it : L.legend) names.push_back(it.text);
  EXPECT_EQ(names, (std::vector<std::string>{"LAeq10s", "LEQ", "PEAK"}));
}

GraphRequest PrintRequest(double width, double height, int spanFirst, int spanValues) {
  GraphRequest r;
  r.style = GraphStyle::Print;
  r.left = 20;
  r.top = 30;
  r.width = width;
  r.height = height;
  r.marginLeft = 30;
  r.lineHeight = 12;
  r.spanFirst = spanFirst;
  r.spanValues = spanValues;
  r.langId = 2;
  r.limitText = "Benchmark 99.0 dB(A)";
  r.textWidth = [](const std::string& s) { return 5.0 * s.size(); };
  return r;
}

// The printed graph: every label, title and the legend inside the target
// and outside the plot (the legend under the time axis's title), the dB
// labels as numbers under the axis's title, the limit line labelled.
TEST(LeqGraphModel, PrintKeepsItsTextsOutsideThePlot) {
  RunFixture run(2160, 10, At(2026, 12, 15, 12, 0, 0));
  LeqGraphModel m(GraphClock::Fixed(0));
  const GraphRequest r = PrintRequest(1000, 600, 0, 0);
  const GraphLayout L = m.Layout(run.snap, r);
  ASSERT_TRUE(L.ok);
  const double right = r.left + r.width, bottom = r.top + r.height;
  EXPECT_GT(L.plotLeft, r.left + r.marginLeft);
  EXPECT_LE(L.plotLeft + L.plotWidth, right);
  EXPECT_GT(L.plotTop, r.top);
  EXPECT_LT(L.plotBottom + 4 * r.lineHeight, bottom + 1);
  for (const GraphGridLine& g : L.grid) EXPECT_EQ(g.label, std::to_string(g.level));
  ASSERT_FALSE(L.timeLabels.empty());
  for (const GraphTimeLabel& t : L.timeLabels) {
    if (!t.textShown) continue;
    EXPECT_GE(t.x - 2.5 * t.text.size(), r.left);
    EXPECT_LE(t.x + 2.5 * t.text.size(), right);
  }
  EXPECT_GT(L.timeLabelTop, L.plotBottom);
  EXPECT_GT(L.timeTitle.y, L.timeLabelTop + r.lineHeight * 0.9);
  EXPECT_EQ(L.timeTitle.text, "Time of day");
  EXPECT_EQ(L.levelTitle.text, "Level in dB");
  EXPECT_LT(L.levelTitle.x, L.plotLeft - r.marginLeft);
  ASSERT_TRUE(L.leqLine);
  EXPECT_EQ(L.limitLabel.text, r.limitText);
  EXPECT_LT(L.limitLabel.y, L.leqLineY);
  EXPECT_LE(L.limitLabel.x, L.plotLeft + L.plotWidth);
  std::vector<std::string> names;
  for (const GraphLegendItem& it : L.legend) {
    names.push_back(it.text);
    EXPECT_GT(it.lineY, L.timeTitle.y + r.lineHeight);
    EXPECT_LT(it.lineY, bottom);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"LAeq10s", "LAeq30min (Moving)", "LCpeak"}));
  // A limit at the top of the scale keeps its label inside the plot.
  RunFixture high(10, 10, At(2026, 12, 15, 12, 0, 0));
  high.snap.header.LIMITLEQ = 140;
  const GraphLayout H = m.Layout(high.snap, r);
  EXPECT_GT(H.limitLabel.y, H.leqLineY);
}

// A long run's pages: one scale for every span, the curve of a span from
// its first value to the first of the next at the right edge, the last
// span's curve ending where its values do.
TEST(LeqGraphModel, PrintSpansShareOneScale) {
  RunFixture run(5000, 10, At(2026, 12, 15, 12, 0, 0), [](int i) {
    TSaveIT5 v;
    v.Leq = 90.0 + i % 10;
    v.LeqK = 92;
    v.Peak = 120;
    return v;
  });
  LeqGraphModel m(GraphClock::Fixed(0));
  const GraphRequest first = PrintRequest(1000, 600, 0, 2160);
  const GraphLayout A = m.Layout(run.snap, first);
  const GraphLayout B = m.Layout(run.snap, PrintRequest(1000, 600, 2160, 2160));
  const GraphLayout C = m.Layout(run.snap, PrintRequest(1000, 600, 4320, 2160));
  EXPECT_DOUBLE_EQ(A.pixelsPerValue, B.pixelsPerValue);
  EXPECT_DOUBLE_EQ(A.pixelsPerValue, C.pixelsPerValue);
  EXPECT_EQ(B.firstValue, 2160);
  const GraphCurve* a = Curve(A, kCurveLeq);
  const GraphCurve* c = Curve(C, kCurveLeq);
  ASSERT_TRUE(a && c);
  EXPECT_NEAR(a->points.front().x, A.plotLeft, 1e-9);
  EXPECT_NEAR(a->points.back().x, A.plotLeft + A.plotWidth, 1e-9);
  // 680 values left: about 680 / 2160 of the width.
  EXPECT_NEAR(c->points.back().x - C.plotLeft, 679 * C.pixelsPerValue, 1.0);
  // The labels of a span start with its own time.
  ASSERT_FALSE(B.timeLabels.empty());
  EXPECT_GT(B.timeLabels.front().time, run.snap.values[2160].TimeStamp - kSecond);
  EXPECT_LE(B.timeLabels.front().time, run.snap.values[2160].TimeStamp + 30 * 60 * kSecond);
}

}  // namespace
}  // namespace sv
