#include <gtest/gtest.h>

#include "app/core/DisplayModel.h"

namespace sv {
namespace {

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

TEST(FormatDisplayValue, TextsAndClasses) {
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

TEST(FormatDisplayValue, Flashing) {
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
}

TEST(DisplayModel, WebFieldCounters) {
  DisplayModel m;  // fields 2, 1, 3, 4
  auto caption = [](int id) { return "caption " + std::to_string(id); };
  DisplayInputs in = RunInputs(1);
  in.leq = 90;
  in.leqK = 91;
  in.limitEnergyPercent = std::pow(10.0, 9.9) / 100;
  in.expected = 92;
  m.Update(in, false, caption);
  const TWebFieldTable& t = m.WebFields();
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
  EXPECT_EQ(t.aStatusWert[0], 1u);
  EXPECT_EQ(t.aStatusWert[2], 1u);
  EXPECT_EQ(t.aStatusWert[7], 1u);

  // A status change alone counts for slots 0 and 1 only.
  in.realLeqWarn = 89.5;
  in.leqWarnInteger = 89;
  m.Update(in, false, caption);
  EXPECT_EQ(t.aStatusColor[0], 2);
  EXPECT_EQ(t.aStatusWert[0], 2u);
  EXPECT_EQ(t.aStatusColor[3], 2);
  EXPECT_EQ(t.aStatusWert[3], 1u);

  // The loudest-point search shows its own values; slot 7 keeps what it had.
  in.rmsFast = 0.1;
  in.rmsSlow = 0.1;
  in.rmsSlowMax = 0.1;
  m.Update(in, true, caption);
  EXPECT_EQ(t.aFeldLabel[0], "caption 14");
  EXPECT_EQ(t.aStatusLabel[0], 2u);
  EXPECT_EQ(t.aFeldWert[7], "91.0dB(A)");

  // A blanked display: empty texts, status 0.
  m.Update(in, false, caption, true);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(t.aFeldWert[s], "");
    EXPECT_EQ(t.aStatusColor[s], 0);
  }
  EXPECT_EQ(t.aFeldWert[7], "");
  for (int s = 4; s < 7; ++s) EXPECT_EQ(t.aStatusWert[s], 0u);
}

}  // namespace
}  // namespace sv
