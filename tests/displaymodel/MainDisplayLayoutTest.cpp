#include <gtest/gtest.h>

#include <cmath>

#include "app/core/DisplayModel.h"
#include "app/core/MainDisplayLayout.h"
#include "app/core/MainDisplayState.h"
#include "tests/support/ScopedLocale.h"
#include "texts/LangText.h"

namespace sv {
namespace {

class MainDisplayTest : public test::GermanLocaleTest {};

// Every display ID during a run and idle, with a decimal comma, judged
// against a stored limit of 99 and warning of 95 at one decimal.
TEST_F(MainDisplayTest, EveryDisplayIdRunningAndIdle) {
  DisplayInputs run;
  run.decimals = 1;
  run.decimalSeparator = ',';
  run.running = true;
  run.fixedRaster = true;
  run.realLeqLimit = RealThreshold(99, 1);
  run.realLeqWarn = RealThreshold(95, 1);
  run.leqWarnInteger = 95;
  run.limitEnergyPercent = std::pow(10.0, 9.9) / 100.0;
  run.leqK = 90.0;
  run.leq = 96.0;
  run.expected = 97.0;
  run.expectedK = 100.0;
  run.leqKMax = 101.23;
  run.leqMax = 98.0;
  run.leq120 = 94.0;
  run.leqFull = 93.0;
  run.rmsFast = 0.5;
  run.rmsSlow = 0.1;
  run.rmsSlowMax = 0.2;
  run.rmsOffsetDb = 100;
  DisplayInputs idle = run;
  idle.running = false;

  struct Case {
    int id;
    const char* runText;
    int runClass;
    const char* idleText;
    int idleClass;
  };
  const Case cases[] = {
      {0, "", 0, "", 0},
      {1, "90,0dB(A)", 1, "90,0dB(A)", 1},
      {2, "96,0dB(A)", 2, "---", 0},
      {3, "50,1%", 2, "---", 0},  // 10^(9.6) of the limit's 10^(9.9)
      {4, "97,0dB(A)", 2, "---", 0},
      {5, "100,0dB(A)", 3, "---", 0},
      {6, "101,2dB(A)", 3, "101,2dB(A)", 3},
      {7, "98,0dB(A)", 2, "---", 0},
      {8, "3,0dB(A)", 2, "---", 0},  // 99.05 - 96, judged by the Leq
      {9, "9,0dB(A)", 1, "9,0dB(A)", 1},
      // Idle: no text, judged by the warning threshold (not above itself).
      {10, "2,0dB(A)", 2, "---", 1},
      {11, "-1,0dB(A)", 3, "---", 0},
      {12, "94,0dB(A)", 1, "---", 0},
      {13, "94,0dB(A)", 1, "94,0dB(A)", 1},  // 20 lg 0.5 + 100
      {14, "80,0dB(A)", 1, "80,0dB(A)", 1},
      {15, "93,0dB(A)", 1, "---", 0},
      {101, "86,0dB(A)", 1, "86,0dB(A)", 1},
      {102, "-6,0dB(A)", 1, "-6,0dB(A)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    DisplayField f = FormatDisplayValue(c.id, run, 1);
    EXPECT_EQ(f.text, c.runText);
    EXPECT_EQ(f.colorClass, c.runClass);
    f = FormatDisplayValue(c.id, idle, 1);
    EXPECT_EQ(f.text, c.idleText);
    EXPECT_EQ(f.colorClass, c.idleClass);
  }
}

TEST_F(MainDisplayTest, WindowLayoutTilesTheClientArea) {
  struct Case {
    int w, h;
    double scale;
    bool events;
  };
  const Case cases[] = {{990, 672, 1.0, false},
                        {990, 672, 1.0, true},
                        {1920, 1032, 1.0, true},
                        {1920, 1032, 1.5, false},
                        {3840, 2064, 2.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " @" << c.scale);
    const MainWindowLayout l = ComputeMainWindowLayout(c.w, c.h, c.scale, c.events);
    // Left side: top, middle strip, sound-card line and graph from top to bottom.
    EXPECT_EQ(l.top.y, 0);
    EXPECT_EQ(l.mitte.y, l.top.Bottom());
    EXPECT_EQ(l.mitte.h, RoundHalfEven(144 * c.scale));
    EXPECT_EQ(l.soundInfo.y, l.mitte.Bottom());
    EXPECT_EQ(l.soundInfo.h, RoundHalfEven(22 * c.scale));
    EXPECT_EQ(l.graph.y, l.soundInfo.Bottom());
    EXPECT_EQ(l.graph.Bottom(), c.h);
    EXPECT_EQ(l.graph.h, RoundHalfEven(190 * c.scale));
    EXPECT_EQ(l.graphArea.Bottom(), l.readout.y);
    EXPECT_EQ(l.readout.Bottom(), c.h);
    // The strip beside pTop; the parts under them as wide as both; the
    // column up to the right edge.
    EXPECT_EQ(l.strip.x, l.top.Right());
    EXPECT_EQ(l.strip.w, RoundHalfEven(21 * c.scale));
    EXPECT_EQ(l.strip.h, l.top.h);
    EXPECT_EQ(l.left.Right(), l.strip.Right());
    for (const IRect& r : {l.mitte, l.soundInfo, l.graph, l.graphArea, l.readout})
      EXPECT_EQ(r.w, l.left.w);
    // The lower fields end where the upper ones do (a pixel short where
    // their halves round down).
    const int lowerRight = LowerFieldRect(1, l.mitte.w, l.mitte.h, l.strip.w, l.top.w).Right();
    const int upperRight = UpperFieldRect(0, l.top.w, l.top.h, l.strip.w).Right();
    EXPECT_LE(lowerRight, upperRight);
    EXPECT_GE(lowerRight, upperRight - 1);
    EXPECT_EQ(l.right.x, l.strip.Right());
    EXPECT_EQ(l.right.Right(), c.w);
    EXPECT_EQ(l.right.w, RoundHalfEven(249 * c.scale));
    // The column: header, meters, log, server, events, clock.
    EXPECT_EQ(l.vuInfo.h, RoundHalfEven(28 * c.scale));
    EXPECT_EQ(l.vu.y, l.vuInfo.Bottom());
    EXPECT_EQ(l.vu.h, RoundHalfEven(250 * c.scale));
    EXPECT_EQ(l.logCaption.y, l.vu.Bottom());
    EXPECT_EQ(l.log.y, l.logCaption.Bottom());
    EXPECT_EQ(l.serverCaption.y, l.log.Bottom());
    EXPECT_EQ(l.server.y, l.serverCaption.Bottom());
    EXPECT_EQ(l.eventCaption.y, l.server.Bottom());
    EXPECT_EQ(l.events.h > 0, c.events);
    EXPECT_EQ(l.clock.y, l.events.Bottom());
    EXPECT_EQ(l.clock.Bottom(), c.h);
    EXPECT_EQ(l.clock.h, RoundHalfEven(60 * c.scale));
    EXPECT_GT(l.log.h, 0);
  }
  // A window too small for its fixed parts: nothing negative.
  const MainWindowLayout tiny = ComputeMainWindowLayout(100, 50, 1.0, true);
  for (const IRect& r : {tiny.top, tiny.mitte, tiny.graph, tiny.log, tiny.events, tiny.left}) {
    EXPECT_GE(r.w, 0);
    EXPECT_GE(r.h, 0);
  }
}

TEST_F(MainDisplayTest, FieldRectangles) {
  // pTop 700 x 400 with the strip 21 wide.
  EXPECT_EQ(UpperFieldRect(0, 700, 400, 21), (IRect{21, 5, 679, 188}));
  EXPECT_EQ(UpperFieldRect(1, 700, 400, 21), (IRect{21, 204, 679, 188}));
  // round(0.47 x 250) = round(117.5) = 118, halves to even.
  EXPECT_EQ(UpperFieldRect(0, 700, 250, 21).h, 118);
  // pbMitte 700 x 144: round(0.05 x 144) = 7, round(0.9 x 144) = 130.
  EXPECT_EQ(LowerFieldRect(0, 700, 144, 21, 700), (IRect{21, 7, 329, 130}));
  EXPECT_EQ(LowerFieldRect(1, 700, 144, 21, 700), (IRect{350, 7, 329, 130}));
  // The right field is cut at the width of pTop.
  EXPECT_EQ(LowerFieldRect(1, 700, 144, 21, 500).w, 150);
  EXPECT_FALSE(UpperFieldsPaintable(false, 500, 500));
  EXPECT_FALSE(UpperFieldsPaintable(true, 30, 500));
  EXPECT_FALSE(UpperFieldsPaintable(true, 500, 9));
  EXPECT_TRUE(UpperFieldsPaintable(true, 31, 10));
  // A font filling its band starts at the field's top (plus a little).
  EXPECT_EQ(UpperValueTop(400, 152, 5), 5);
  EXPECT_EQ(UpperValueTop(400, 100, 5), 28);
  EXPECT_EQ(LowerValueTop(115, 144), 0);
}

TEST_F(MainDisplayTest, ProgressBar) {
  const IRect field{21, 5, 680, 200};
  const ProgressBarGeometry g = ProgressBar(field, 0.25);
  EXPECT_EQ(g.frame, (IRect{667, 5, 34, 200}));
  EXPECT_EQ(g.lines, (std::array<int, 3>{55, 105, 155}));
  EXPECT_EQ(g.fill, (IRect{667, 155, 34, 50}));
  EXPECT_EQ(ProgressBar(field, 1.7).fill.h, 200);
  EXPECT_EQ(ProgressBar(field, -1).fill.h, 0);
  EXPECT_EQ(ProgressPercent(0.999), 99);
  EXPECT_EQ(ProgressPercent(0.5), 50);
  struct Case {
    int id;
    bool running, fixed, show, expected;
  };
  const Case cases[] = {{2, true, true, true, true},   {3, true, true, true, true},
                        {1, true, true, true, false},  {2, false, true, true, false},
                        {2, true, false, true, false}, {2, true, true, false, false}};
  for (const Case& c : cases)
    EXPECT_EQ(ShowsProgressBar(c.id, c.running, c.fixed, c.show), c.expected) << c.id;
}

// A font whose text grows in proportion to its size.
MeasureText Linear(double widthPerSize, double heightPerSize) {
  return [=](int size) { return TextExtent{widthPerSize * size, heightPerSize * size}; };
}

TEST_F(MainDisplayTest, FontSearch) {
  EXPECT_EQ(FontReferenceText(0, ','), "199dB(A)");
  EXPECT_EQ(FontReferenceText(1, ','), "199dB(A),9");
  EXPECT_EQ(FontReferenceText(2, '.'), "199dB(A).99");
  // Upper value font: grows until the width reaches 0.9 x 700 = 630 (size
  // 126 at 5 per size), limited by the height: 1.2 x size <= 0.38 x 400.
  EXPECT_EQ(FitUpperValueFont(Linear(5, 1.2), 700, 1000), 126);
  EXPECT_EQ(FitUpperValueFont(Linear(5, 1.2), 700, 400), 126);
  EXPECT_EQ(FitUpperValueFont(Linear(5, 1.5), 700, 400), 101);
  // A text that never widens stops at the search's bound, not in a loop.
  EXPECT_EQ(FitUpperValueFont(Linear(0, 0), 700, 400), 4000);
  // Lower: up until 0.8 x 144 = 115.2 high, then down until 0.4 x 700 wide.
  EXPECT_EQ(FitLowerValueFont(Linear(1, 1.25), 700, 144), 93);
  EXPECT_EQ(FitLowerValueFont(Linear(5, 1.2), 700, 144), 56);
  // Captions.
  EXPECT_EQ(FitUpperCaptionFont(Linear(10, 1.0), 700, 410), 29);
  EXPECT_EQ(FitUpperCaptionFont(Linear(30, 1.0), 700, 410), 23);
  EXPECT_EQ(FitLowerCaptionFont(Linear(10, 1.0), 700, 144), 15);
  EXPECT_EQ(FitLowerCaptionFont(Linear(30, 1.0), 700, 144), 9);
  // More decimals: a longer reference, a smaller font.
  auto chars = [](const std::string& s) {
    return [n = s.size()](int size) { return TextExtent{0.6 * size * n, 1.2 * size}; };
  };
  EXPECT_LT(FitUpperValueFont(chars(FontReferenceText(2, ',')), 700, 400),
            FitUpperValueFont(chars(FontReferenceText(0, ',')), 700, 400));
  EXPECT_EQ(PeakPanelFontPoints(0), 23);
  EXPECT_EQ(PeakPanelFontPoints(2), 17);
  EXPECT_EQ(OutlineWidth(201), 2);
  EXPECT_EQ(OutlineWidth(200), 1);
  EXPECT_EQ(OutlineWidth(121), 1);
  EXPECT_EQ(OutlineWidth(120), 0);
}

std::string Lights(const std::array<SegmentLight, kMeterSegments>& s) {
  std::string out;
  for (SegmentLight l : s)
    out += l == SegmentLight::Off      ? '.'
           : l == SegmentLight::Green  ? 'g'
           : l == SegmentLight::Yellow ? 'y'
                                       : 'r';
  return out;
}

TEST_F(MainDisplayTest, MeterSegments) {
  struct Case {
    double peak, rms;
    const char* lights;
  };
  const Case cases[] = {
      // Clipping: the peak mark at the top, the RMS (-5) from the -6 segment.
      {0.0, -5.0, "r.yyggggggggggggggggggggggg"},
      // Peak at -7: the mark on the -8 segment (position 3, yellow), RMS -21.
      {-7.0, -21.0, "...y......ggggggggggggggggg"},
      // RMS yellow only on positions 1 to 3.
      {-2.0, -2.5, ".yyyggggggggggggggggggggggg"},
      // Peak mark in green below position 5.
      {-13.0, -40.5, "......g............gggggggg"},
      // Nothing above the bottom threshold.
      {-90.0, -90.0, "..........................."},
      // The threshold itself is not exceeded.
      {-80.0, -100.0, "..........................."},
  };
  for (const Case& c : cases) EXPECT_EQ(Lights(MeterSegments(c.peak, c.rms)), c.lights) << c.peak;
  EXPECT_STREQ(MeterLabel(0), "CLIP");
  EXPECT_STREQ(MeterLabel(1), "");
  EXPECT_STREQ(MeterLabel(26), "-80");
  EXPECT_EQ(LinearToDbfs(0.5), 20 * std::log10(0.5));
  EXPECT_TRUE(std::isinf(LinearToDbfs(0)));
}

// The bars are repainted only when a segment changes: levels within one
// segment look the same; the second bar counts only with two inputs.
TEST_F(MainDisplayTest, MeterLightsDecideTheRepaint) {
  auto lin = [](double db) { return std::pow(10.0, db / 20.0); };
  MeterState a;
  a.peak1 = lin(-20.5);
  a.rms1 = lin(-33.0);
  a.peak2 = lin(-50);
  auto with = [&](auto change) {
    MeterState m = a;
    change(m);
    return m;
  };
  MeterState twoA = with([](MeterState& m) { m.twoInputs = true; });
  struct Case {
    const char* name;
    MeterState from, to;
    bool same;
  };
  const Case cases[] = {
      {"within the segments", a, with([&](MeterState& m) {
         m.peak1 = lin(-21.9);
         m.rms1 = lin(-34.9);
       }),
       true},
      {"peak over -20", a, with([&](MeterState& m) { m.peak1 = lin(-19.9); }), false},
      {"RMS over -32.5", a, with([&](MeterState& m) { m.rms1 = lin(-32.4); }), false},
      {"second bar not shown", a, with([&](MeterState& m) { m.peak2 = lin(-10); }), true},
      {"second bar shown", twoA, with([&](MeterState& m) {
         m.twoInputs = true;
         m.peak2 = lin(-10);
       }),
       false},
      {"second input appears", a, twoA, false},
      {"meter assignment", a, with([](MeterState& m) { m.refRight = !m.refRight; }), false},
      {"silence", a, with([](MeterState& m) { m.peak1 = m.rms1 = 0; }), false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameMeterLights(c.from, c.to), c.same) << c.name;
}

TEST_F(MainDisplayTest, MeterPlacement) {
  struct Case {
    bool two;
    int assign;
    bool measurementFirst, refRight;
  };
  const Case cases[] = {{false, 1, false, true},
                        {true, 1, true, false},
                        {true, 2, false, true},
                        {true, 3, true, true},
                        {true, 3, false, false}};
  for (const Case& c : cases)
    EXPECT_EQ(IsRefRechts(c.two, c.assign, c.measurementFirst), c.refRight) << c.assign;

  const MeterGeometry one = ComputeMeterGeometry(249, 28, 1.0, false, true);
  EXPECT_EQ(one.bars[0].w, 37 - 2);
  EXPECT_EQ(one.headerBoxes[0], (IRect{0, 0, 37, 22}));
  const MeterGeometry two = ComputeMeterGeometry(249, 28, 1.0, true, true);
  EXPECT_EQ(two.headerBoxes[0], (IRect{0, 0, 17, 22}));   // "M" on the left
  EXPECT_EQ(two.headerBoxes[1], (IRect{22, 0, 17, 22}));  // "R" 5 pixels after it
  EXPECT_LT(two.bars[0].x, two.bars[1].x);
  const MeterGeometry swapped = ComputeMeterGeometry(249, 28, 1.0, true, false);
  EXPECT_GT(swapped.bars[0].x, swapped.bars[1].x);
  const MeterGeometry hi = ComputeMeterGeometry(498, 56, 2.0, false, true);
  EXPECT_EQ(hi.segmentHeight, 10);
  EXPECT_EQ(hi.segmentPitch, 16);
  EXPECT_EQ(hi.firstSegment, 12);

  ClipWatch clip;
  EXPECT_FALSE(clip.Update(-3));
  EXPECT_TRUE(clip.Update(-0.1));
  EXPECT_FALSE(clip.Update(0));  // still clipping: once per episode
  EXPECT_FALSE(clip.Update(-1));
  EXPECT_TRUE(clip.Update(0));
}

TEST_F(MainDisplayTest, PeakPanels) {
  const PeakPanelGeometry g = ComputePeakPanels(249, 250, 1.0);
  EXPECT_EQ(g.cleared, (IRect{85, 0, 164, 250}));
  EXPECT_EQ(g.panels[0], (IRect{88, 5, 153, 70}));
  EXPECT_EQ(g.panels[1].y, 77);
  EXPECT_EQ(g.panels[2].y, 149);
  EXPECT_EQ(PeakValueTop(g.panels[0], 31), 10);  // 10.5, halves to even

  double last = -1;
  // 20 lg 0.5 + 126 = 119.98
  EXPECT_EQ(FormatCurrentPeak(0.5, 126, last, 1, ',').text, "120,0");
  // The value access reports 0: the last value stays.
  EXPECT_EQ(FormatCurrentPeak(0, 126, last, 1, ',').text, "120,0");
  double none = -1;
  EXPECT_EQ(FormatCurrentPeak(0, 126, none, 1, ',').text, "---");
  EXPECT_EQ(FormatCurrentPeak(0.5, 0, none, 1, ',').text, "CAL");  // no calibration

  // Stored warning 130 and limit 135 at 0 decimals.
  const double warn = RealThreshold(130, 0), limit = RealThreshold(135, 0);
  EXPECT_EQ(PeakColorClass(130.4, 0, warn, limit), 1);
  EXPECT_EQ(PeakColorClass(130.6, 0, warn, limit), 2);
  EXPECT_EQ(PeakColorClass(135.0, 0, warn, limit), 2);  // shown as the limit
  EXPECT_EQ(PeakColorClass(135.5, 0, warn, limit), 3);
}

TEST_F(MainDisplayTest, ClockTexts) {
  const TDateTime start = EncodeDate(2026, 12, 15) + EncodeTime(20, 0, 0);
  const TDateTime now = start + EncodeTime(1, 2, 3);
  struct Case {
    int mode;
    TDateTime start;
    int duration;
    const char* text;
  };
  const Case cases[] = {
      {1, start, 90, "21:02:03"},     {2, start, 90, "01:02:03"}, {2, 0, 90, "00:00:00"},
      {3, start, 90, "00:27:57"},     {3, start, 60, "00:00:00"}, {3, start, 0, "---"},
      {3, now - 5, 9000, "30:00:00"},  // hours beyond two digits stay whole
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClockText(c.mode, now, c.start, c.duration, "21:02:03"), c.text) << c.mode;
  EXPECT_EQ(FormatElapsed(360000), "100:00:00");
}

TEST_F(MainDisplayTest, SmallTexts) {
  SetCurrentLanguage(kLangEnglish);
  EXPECT_EQ(CorrectionStatusText(-2.25, 3.0, ','),
            "Correction Data Peak: -2,2dB, Correction Data LEQ: 3,0dB");

  const ReadoutLabels labels{"LAeq30min", "LAeq10s", "LCpeak", "dB(A)", "dB(A)", "dB(C)"};
  ReadoutValue v{true, 0, 97.25, 99.0, 128.44};
  EXPECT_EQ(GraphReadoutText("15.12.2026 21:00:00", "15.12.2026 20:59:59", v, labels, 1, ','),
            "15.12.2026 20:59:59, LAeq30min: 97,2dB(A), LAeq10s: 99,0dB(A), LCpeak: 128,4dB(C)");
  v.leq = 0;  // no Leq there: only the cursor's time
  EXPECT_EQ(GraphReadoutText("15.12.2026 21:00:00", "x", v, labels, 1, ','), "15.12.2026 21:00:00");

  struct Click {
    bool inTop;
    int x, y;
    int field;
  };
  const Click clicks[] = {{true, 10, 19, -1},  {true, 10, 20, 0},   {true, 10, 180, 0},
                          {true, 10, 200, -1}, {true, 10, 220, 1},  {true, 10, 381, -1},
                          {false, 10, 72, 2},  {false, 360, 72, 3}, {false, 10, 3, -1}};
  for (const Click& c : clicks)
    EXPECT_EQ(FieldAtClick(c.inTop, c.x, c.y, 700, c.inTop ? 400 : 144), c.field) << c.y;
  EXPECT_EQ(ExplanationTitleRow(0), 94);
  EXPECT_EQ(ExplanationTitleRow(3), 91);
}

TEST_F(MainDisplayTest, Explanations) {
  ExplanationInput in;
  in.shortWindowSeconds = 10;
  in.leqWindow = -1800;
  in.shortLabel = "LAeq10s";
  in.leqLabelWithMode = "LAeq30min (Moving)";
  const int en = kLangEnglish;
  EXPECT_EQ(DisplayExplanation(1, in, en),
            "LAeq10s\n\nShort time LEQ calculated over the last 10 seconds");
  EXPECT_EQ(DisplayExplanation(2, in, en),
            "LAeq30min (Moving)\n\n" + GetLangText(141, en) + "30" + GetLangText(142, en));
  in.leqWindow = 1800;
  EXPECT_EQ(DisplayExplanation(3, in, en), "LAeq30min (Moving)\n\n" + GetLangText(140, en));
  in.leqWindow = -2;  // a whole-run Leq is explained as such
  EXPECT_EQ(DisplayExplanation(2, in, en), GetLangText(711, en));
  EXPECT_EQ(DisplayExplanation(5, in, en),
            "Expectation Value (LAeq10s)\n\n" + GetLangText(148, en) + "10" + GetLangText(149, en));
  EXPECT_EQ(DisplayExplanation(6, in, kLangGerman).rfind("Max. LAeq10s der Messung\n\n", 0), 0u);
  EXPECT_EQ(DisplayExplanation(9, in, en), "To Give (LAeq10s)\n\n" + GetLangText(153, en));
  const std::pair<int, int> plain[] = {{0, 139},  {4, 146},   {7, 150},  {8, 152},
                                       {10, 154}, {12, 156},  {13, 157}, {14, 158},
                                       {15, 711}, {101, 159}, {102, 160}};
  for (const auto& [id, row] : plain)
    EXPECT_EQ(DisplayExplanation(id, in, en), GetLangText(row, en));
}

TEST_F(MainDisplayTest, LayoutColours) {
  EXPECT_EQ(LayoutColors(true).background, (Rgb{205, 208, 225}));
  EXPECT_EQ(LayoutColors(false).background, (Rgb{0, 0, 128}));
  struct Case {
    int cls;
    bool day;
    Rgb fill, digits;
  };
  const Rgb dayBg{205, 208, 225}, dayText{51, 0, 153}, nightBg{0, 0, 128}, silver{192, 192, 192};
  const Case cases[] = {
      {0, true, dayBg, dayText},          {1, true, {0, 255, 0}, dayText},
      {2, true, {255, 255, 0}, dayText},  {3, true, {255, 0, 0}, dayText},
      {0, false, nightBg, silver},        {1, false, nightBg, {0, 255, 0}},
      {2, false, nightBg, {255, 255, 0}}, {3, false, nightBg, {255, 0, 0}},
  };
  for (const Case& c : cases) {
    const FieldPaint p = FieldColors(c.cls, c.day);
    EXPECT_EQ(p.fill, c.fill) << c.cls << c.day;
    EXPECT_EQ(p.digits, c.digits) << c.cls << c.day;
  }
}

}  // namespace
}  // namespace sv
