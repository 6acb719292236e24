#include <gtest/gtest.h>

#include "app/core/DisplayModel.h"
#include "app/core/WebFieldAdapter.h"
#include "tests/support/ScopedLocale.h"

namespace sv {
namespace {

// Every case formats and judges numbers: it runs with the German locale
// set in the process, where a locale-dependent call reads "99.6" as 99.
class FormatDisplayValueTest : public test::GermanLocaleTest {};
class DisplayModelTest : public test::GermanLocaleTest {};

DisplayInputs RunInputs(int decimals = 0) {
  DisplayInputs in;
  in.decimals = decimals;
  in.running = true;
  in.fixedRaster = true;
  in.realLeqLimit = 99.0 + 0.5 * std::pow(10.0, -decimals);
  in.realLeqWarn = 95.0 + 0.5 * std::pow(10.0, -decimals);
  in.leqWarnInteger = 95;
  return in;
}

TEST_F(FormatDisplayValueTest, TextsAndClasses) {
  struct Case {
    const char* what;
    int id;
    DisplayInputs in;
    std::string text;
    int cls;
  };
  DisplayInputs atLimit = RunInputs(0);
  atLimit.leq = 99.0;
  DisplayInputs over = RunInputs(0);
  over.leq = 99.6;
  DisplayInputs twoDecimals = RunInputs(2);
  twoDecimals.leqK = 94.5678;
  DisplayInputs idle = RunInputs(0);
  idle.running = false;
  idle.leq = 90;
  idle.leqK = 90;
  DisplayInputs notFull = RunInputs(0);
  notFull.fixedRaster = false;
  notFull.leqFactor = 0.5;
  notFull.leq = 90;
  DisplayInputs notFullWarn = notFull;
  notFullWarn.leq = 96;
  DisplayInputs missing = RunInputs(1);
  DisplayInputs tooHigh = RunInputs(1);
  tooHigh.leqK = 250;
  DisplayInputs rms = RunInputs(1);
  rms.rmsSlow = 0.1;
  rms.rmsSlowMax = 0.2;
  rms.rmsOffsetDb = 120;
  DisplayInputs rmsAtMax = rms;
  rmsAtMax.rmsSlow = 0.2;
  DisplayInputs comma = RunInputs(1);
  comma.decimalSeparator = ',';
  comma.leqK = 93.26;
  const Case cases[] = {
      {"stored limit with 0 decimals is a warning", 2, atLimit, "99dB(A)", 2},
      {"over the real limit", 2, over, "100dB(A)", 3},
      {"two decimals", 1, twoDecimals, "94.57dB(A)", 1},
      {"Leq only during a run", 2, idle, "---", 0},
      {"short-term Leq also idle", 1, idle, "90dB(A)", 1},
      {"window not yet full, below warning", 2, notFull, "90dB(A)", 0},
      {"window not yet full, warning reached", 2, notFullWarn, "96dB(A)", 2},
      {"unavailable", 1, missing, "---", 0},
      {"above 200", 1, tooHigh, "---", 0},
      {"RMS slow is always normal", 14, rms, "100.0dB(A)", 1},
      {"peak hold", 101, rms, "106.0dB(A)", 1},
      {"distance to the peak hold", 102, rms, "-6.0dB(A)", 1},
      {"at the peak hold", 102, rmsAtMax, "0.0dB(A)", 3},
      {"distance of the Leq to the limit", 8, over, "-0dB(A)", 3},
      {"decimal comma", 1, comma, "93,3dB(A)", 1},
      {"nothing chosen", 0, over, "", 0},
  };
  for (const Case& c : cases) {
    const DisplayField f = FormatDisplayValue(c.id, c.in, 1);
    EXPECT_EQ(f.text, c.text) << c.what;
    EXPECT_EQ(f.colorClass, c.cls) << c.what;
  }
}

// A number that is no level to go by yet is shown neutral: without a
// calibration of the input every field, while the short window fills the
// fields taken from it; the others are judged as ever.
TEST_F(FormatDisplayValueTest, UncalibratedAndFillingAreNeutral) {
  DisplayInputs over = RunInputs(0);
  over.leq = over.leqK = over.expected = over.expectedK = 100;
  over.rmsSlow = 0.5;
  over.rmsOffsetDb = 110;
  over.limitEnergyPercent = std::pow(10.0, 9.9) / 100;
  DisplayInputs uncalibrated = over;
  uncalibrated.calibrated = false;
  DisplayInputs filling = over;
  filling.leqKFilling = true;
  struct Case {
    int id;
    int uncalibratedCls, fillingCls;
  };
  const Case cases[] = {{1, 0, 0},  {2, 0, 3}, {3, 0, 3}, {4, 0, 3}, {5, 0, 0},
                        {9, 0, 0},  {11, 0, 0}, {14, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_NE(FormatDisplayValue(c.id, over, 1).colorClass, 0);
    const DisplayField u = FormatDisplayValue(c.id, uncalibrated, 1);
    EXPECT_EQ(u.text, FormatDisplayValue(c.id, over, 1).text);  // the number stays
    EXPECT_EQ(u.colorClass, c.uncalibratedCls);
    EXPECT_EQ(FormatDisplayValue(c.id, filling, 1).colorClass, c.fillingCls);
  }
}

TEST_F(FormatDisplayValueTest, Flashing) {
  DisplayInputs in = RunInputs(0);
  in.blinkMode = 2;  // flashes from 1 dB below the real limit: 98.5
  in.leq = 99.0;
  EXPECT_EQ(FormatDisplayValue(2, in, 0).colorClass, 0);
  EXPECT_EQ(FormatDisplayValue(2, in, 3).colorClass, 2);
  in.leq = 98.0;
  EXPECT_EQ(FormatDisplayValue(2, in, 0).colorClass, 2);
  in.blinkMode = 0;
  in.leq = 99.0;
  EXPECT_EQ(FormatDisplayValue(2, in, 0).colorClass, 2);

  // Whether a warning flashes (neutral at counter 0, warning at 1..5):
  // from the real limit - (mode - 1) dB on, as shown.
  struct Case {
    int mode, decimals;
    double leq;
    bool flashes;
  };
  const Case cases[] = {
      {1, 0, 99.0, false},  // shown 99 never equals the real limit 99.5
      {1, 1, 99.0, false},  {2, 1, 98.06, true},  {2, 1, 98.04, false},  // 98.05
      {3, 0, 97.6, true},   {3, 0, 97.4, false},  // shown 98 and 97, from 97.5
      {5, 0, 96.0, true},   {5, 2, 95.006, true}, {5, 2, 95.004, false},  // only a warning
      {4, 0, 100.0, false},                                               // over: red
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.leq);
    DisplayInputs f = RunInputs(c.decimals);
    f.blinkMode = c.mode;
    f.leq = c.leq;
    const int warning = FormatDisplayValue(2, f, 1).colorClass;
    EXPECT_EQ(FormatDisplayValue(2, f, 0).colorClass, c.flashes ? 0 : warning);
    for (int counter = 1; counter <= 5; ++counter)
      EXPECT_EQ(FormatDisplayValue(2, f, counter).colorClass, warning);
    if (c.flashes) {
      EXPECT_EQ(warning, 2);
    }
  }
}

// The limit edge: a level counts as over (or as a warning) only when the
// value as shown is above the real threshold (stored limit 99 and warning
// 95 plus half a unit of the last shown place); shown as equal to the
// stored limit it does not exceed it.
TEST_F(FormatDisplayValueTest, LimitEdgeAtEachNumberOfDecimals) {
  struct Case {
    int decimals;
    double leq;
    const char* text;
    int state;  // 0 normal, 1 warning, 2 over
  };
  const Case cases[] = {
      {0, 95.49, "95dB(A)", 0},     {0, 95.5, "96dB(A)", 1},  // an exact half rounds to even
      {0, 99.49, "99dB(A)", 1},     {0, 99.5, "100dB(A)", 2},     {0, 98.5, "98dB(A)", 1},
      {0, 99.6, "100dB(A)", 2},     {1, 95.04, "95.0dB(A)", 0},   {1, 95.06, "95.1dB(A)", 1},
      {1, 99.04, "99.0dB(A)", 1},   {1, 99.05, "99.0dB(A)", 1},  // 99.05 is 99.0499... in binary
      {1, 99.06, "99.1dB(A)", 2},   {1, 99.6, "99.6dB(A)", 2},    {1, 99.95, "100.0dB(A)", 2},
      {2, 95.004, "95.00dB(A)", 0}, {2, 95.006, "95.01dB(A)", 1}, {2, 99.004, "99.00dB(A)", 1},
      {2, 99.005, "99.00dB(A)", 1}, {2, 99.006, "99.01dB(A)", 2}, {2, 99.6, "99.60dB(A)", 2},
      {2, 100.0, "100.00dB(A)", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.leq << " with " << c.decimals << " decimals");
    DisplayInputs in = RunInputs(c.decimals);
    in.leq = c.leq;
    const DisplayValue v = JudgeDisplayValue(2, in);
    EXPECT_TRUE(v.hasValue);
    EXPECT_EQ(v.Text('.'), c.text);
    EXPECT_EQ(v.limitState, c.state);
    EXPECT_EQ(FormatDisplayValue(2, in, 1).colorClass, c.state + 1);
    EXPECT_EQ(ShownLimitState(c.leq, c.decimals, in.realLeqWarn, in.realLeqLimit), c.state);
  }
}

TEST_F(FormatDisplayValueTest, NumbersAsShown) {
  struct Case {
    double v;
    int decimals;
    char separator;
    const char* text;
  };
  const Case cases[] = {
      {0.0, 0, '.', "0"},         {0.5, 0, '.', "0"},      {1.5, 0, '.', "2"},
      {2.5, 0, '.', "2"},         {0.25, 1, ',', "0,2"},   {0.35, 1, ',', "0,3"},  // 0.3499...
      {0.125, 2, '.', "0.12"},    {0.375, 2, '.', "0.38"}, {1.005, 2, '.', "1.00"},
      {-0.1, 0, '.', "-0"},       {-6.02, 1, ',', "-6,0"}, {105.0, 2, ',', "105,00"},
      {99.999, 2, '.', "100.00"}, {0.07, 2, '.', "0.07"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDisplayNumber(c.v, c.decimals, c.separator), c.text) << c.v;
  }
}

// The model holds numbers and states; what the window and the web page
// show is rendered from them.
TEST_F(DisplayModelTest, HoldsValuesAndStates) {
  DisplayModel m;  // fields 2, 1, 3, 4
  DisplayInputs in = RunInputs(1);
  in.decimalSeparator = ',';
  in.leq = 99.6;
  in.leqK = 96.04;
  m.Update(in, false, [](int id) { return "caption " + std::to_string(id); });
  const DisplayValue& leq = m.Value(0);
  EXPECT_EQ(leq.id, 2);
  EXPECT_TRUE(leq.hasValue);
  EXPECT_DOUBLE_EQ(leq.value, 99.6);
  EXPECT_EQ(leq.decimals, 1);
  EXPECT_EQ(leq.unit, "dB(A)");
  EXPECT_EQ(leq.limitState, 2);
  EXPECT_EQ(leq.caption, "caption 2");
  EXPECT_EQ(m.Field(0).text, "99,6dB(A)");
  EXPECT_EQ(m.Field(0).colorClass, 3);
  EXPECT_EQ(m.Value(1).limitState, 1);
  EXPECT_FALSE(m.Value(3).hasValue);  // no expected Leq
  EXPECT_EQ(m.Value(3).limitState, -1);
  EXPECT_EQ(m.Field(3).text, "---");
}

TEST_F(DisplayModelTest, WebFieldsFromTheModel) {
  DisplayModel m;  // fields 2, 1, 3, 4
  WebFieldAdapter web;
  auto caption = [](int id) { return "caption " + std::to_string(id); };
  DisplayInputs in = RunInputs(1);
  in.leq = 90;
  in.leqK = 91;
  in.limitEnergyPercent = std::pow(10.0, 9.9) / 100;
  in.expected = 92;
  m.Update(in, false, caption);
  web.Apply(m);
  const TWebFieldTable& t = web.Table();
  EXPECT_EQ(t.aFeldWert[0], "90.0dB(A)");
  EXPECT_EQ(t.aFeldLabel[0], "caption 2");
  EXPECT_EQ(t.aStatusColor[0], 1);
  EXPECT_EQ(t.aStatusWert[0], 1u);
  EXPECT_EQ(t.aStatusLabel[0], 1u);
  EXPECT_EQ(t.aFeldWert[7], "91.0dB(A)");  // mirrors the short-term Leq field (slot 1)
  EXPECT_EQ(t.aStatusWert[7], 1u);
  EXPECT_EQ(t.aStatusLabel[7], 1u);

  // Nothing changed: no counter moves.
  m.Update(in, false, caption);
  web.Apply(m);
  EXPECT_EQ(t.aStatusWert[0], 1u);
  EXPECT_EQ(t.aStatusWert[2], 1u);
  EXPECT_EQ(t.aStatusWert[7], 1u);

  // A status change alone counts for slots 0 and 1 only.
  in.realLeqWarn = 89.5;
  in.leqWarnInteger = 89;
  m.Update(in, false, caption);
  web.Apply(m);
  EXPECT_EQ(t.aStatusColor[0], 2);
  EXPECT_EQ(t.aStatusWert[0], 2u);
  EXPECT_EQ(t.aStatusColor[3], 2);
  EXPECT_EQ(t.aStatusWert[3], 1u);

  // The loudest-point search shows its own values; slot 7 keeps what it had.
  in.rmsFast = 0.1;
  in.rmsSlow = 0.1;
  in.rmsSlowMax = 0.1;
  m.Update(in, true, caption);
  web.Apply(m);
  EXPECT_EQ(t.aFeldLabel[0], "caption 14");
  EXPECT_EQ(t.aStatusLabel[0], 2u);
  EXPECT_EQ(t.aFeldWert[7], "91.0dB(A)");

  // A blanked display: empty texts, status 0.
  m.Update(in, false, caption, true);
  web.Apply(m);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(t.aFeldWert[s], "");
    EXPECT_EQ(t.aStatusColor[s], 0);
  }
  EXPECT_EQ(t.aFeldWert[7], "");
  for (int s = 4; s < 7; ++s) EXPECT_EQ(t.aStatusWert[s], 0u);
}

// Over the limit with a decimal under the German locale: the browsers get
// the state the window shows.
TEST_F(DisplayModelTest, WebFeedCarriesTheJudgedState) {
  DisplayModel m;
  m.SetAssignment({2, 1, 9, 0});
  WebFieldAdapter web;
  DisplayInputs in = RunInputs(1);
  in.decimalSeparator = ',';
  in.leq = 99.6;
  in.leqK = 99.04;  // shown as 99,0: at the stored limit, not over it
  m.Update(in, false, [](int id) { return "caption " + std::to_string(id); });
  web.Apply(m);
  TWebDisplayFeed feed;
  web.PublishTo(feed);
  const TWebFieldTable t = feed.Snapshot().fields;
  EXPECT_EQ(t.aFeldWert[0], "99,6dB(A)");
  EXPECT_EQ(t.aStatusColor[0], 3);
  EXPECT_EQ(t.aFeldWert[1], "99,0dB(A)");
  EXPECT_EQ(t.aStatusColor[1], 2);
  EXPECT_EQ(t.aFeldWert[2], "0,0dB(A)");  // distance to the real limit 99.05, judged as 99,0
  EXPECT_EQ(t.aStatusColor[2], 2);
  EXPECT_EQ(t.aFeldWert[3], "");
  EXPECT_EQ(t.aStatusColor[3], 0);
  EXPECT_EQ(t.aFeldWert[7], "99,0dB(A)");
  EXPECT_EQ(t.aStatusColor[7], 2);
  EXPECT_EQ(t.aFeldLabel[7], "caption 1");
  for (int s = 4; s < 7; ++s) EXPECT_EQ(t.aFeldWert[s], "");
}

}  // namespace
}  // namespace sv
