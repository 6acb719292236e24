#include "app/core/EndOfMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "texts/LangText.h"

namespace sv {
namespace {

// What the window shows after each step an operator can take.
TEST(EndOfMeasurement, ButtonAndSymbolRules) {
  struct Case {
    const char* name;
    bool required;
    bool tickSkip;
    double diff;  // a calibration after the run with this difference; NaN: none
    bool doneVisible, skipEnabled, calibrateEnabled, marked;
    int symbol;
  };
  const double none = std::nan("");
  const Case cases[] = {
      {"not required", false, false, none, true, false, true, false, -1},
      {"required", true, false, none, false, true, true, false, 2},
      {"required, skipped", true, true, none, true, true, true, false, 2},
      {"required, calibrated", true, false, 0.4, true, false, false, true, 0},
      {"not required, calibrated", false, false, -1.2, true, false, false, true, 0},
      {"difference -200 ignored", true, false, -200, false, true, true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndOfMeasurement s;
    s.SetForceKal(c.required);
    if (c.tickSkip) s.SetSkipChecked(true);
    if (!std::isnan(c.diff)) s.SetKalDone(c.diff, 46000.5);
    EXPECT_EQ(s.DoneVisible(), c.doneVisible);
    EXPECT_EQ(s.SkipEnabled(), c.skipEnabled);
    EXPECT_EQ(s.CalibrateEnabled(), c.calibrateEnabled);
    EXPECT_EQ(s.CalibrateMarked(), c.marked);
    EXPECT_EQ(s.SymbolKind(), c.symbol);
  }
  // A calibration without a time is no calibration.
  EndOfMeasurement s;
  s.SetForceKal(true);
  s.SetKalDone(0.1, 0);
  EXPECT_FALSE(s.calDone());
}

TEST(EndOfMeasurement, InformationText) {
  SetCurrentLanguage(kLangEnglish);
  EndOfMeasurement s;
  EXPECT_EQ(s.InfoText(FormatSettings::English()), "");
  s.SetForceKal(true);
  EXPECT_EQ(s.InfoText(FormatSettings::English()), GetLangText(65));
  s.SetKalDone(-0.46, EncodeDate(2026, 7, 4) + EncodeTime(23, 5, 0, 0));
  const std::string text = s.InfoText(FormatSettings::English());
  EXPECT_EQ(text.rfind(GetLangText(129) + ": ", 0), 0u) << text;
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  EXPECT_NE(text.find(" 0.5 dB"), std::string::npos) << text;  // |difference|, one decimal
  EXPECT_NE(s.InfoText(FormatSettings::German()).find(" 0,5 dB"), std::string::npos);
}

// The green square on "Calibrate": from width - height to width - height +
// 0.6 x height, from 0.2 x height to 0.8 x height, rounded.
TEST(EndOfMeasurement, CalibrateMarkGeometry) {
  struct Case {
    int w, h;
    IRect mark;
  } const cases[] = {
      {133, 33, {100, 7, 20, 19}},  // 19.8 -> 20; 6.6 -> 7, 26.4 -> 26
      {133, 30, {103, 6, 18, 18}}, {200, 45, {155, 9, 27, 27}}, {150, 25, {125, 5, 15, 15}},
      {133, 35, {98, 7, 21, 21}},  // 0.2 x 35 = 7, 0.8 x 35 = 28, 0.6 x 35 = 21
      {100, 5, {95, 1, 3, 3}},     // 1.0 -> 1, 3.0 -> 3 (0.6 x 5 = 3)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(EndOfMeasurement::CalibrateMark(c.w, c.h), c.mark);
  }
}

}  // namespace
}  // namespace sv
