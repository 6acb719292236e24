#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "calibration/CalibrationRecord.h"
#include "calibration/TKalibrierung.h"
#include "data/TDaten.h"
#include "tests/support/ScopedLocale.h"
#include "texts/LangText.h"

namespace sv::calibration {
namespace {

double Amp(double db) {
  return std::pow(10.0, db / 20.0);
}

// A scripted engine: a sine of `level` dB re full scale (RMS), optionally
// changed by `step` from a given tick on; the peak is the sine's amplitude.
class ScriptedInputs final : public CalibrationInputs {
 public:
  double level = -26.0;  // RMS level re full scale, per microphone 1
  double levelR = -30.0;
  std::function<double(int)> levelAt;  // by tick count, overrides `level`
  std::optional<int> volume = 50;
  int reads = 0;
  TDateTime now = 46000.5;

  double Current(int mic) const {
    if (mic == 2) return levelR;
    return levelAt ? levelAt(reads) : level;
  }
  double Peak(int mic) override {
    ++reads;
    return Amp(Current(mic)) * std::sqrt(2.0);
  }
  double RmsSlow(int mic) override { return Amp(Current(mic)); }
  double CalLeqEnergy(int mic) override {
    // The short-window energy: 10^(L/q).
    return std::pow(10.0, Current(mic) / (3.0 / std::log10(2.0)));
  }
  std::optional<int> CaptureVolume() override { return volume; }
  TDateTime Now() override { return now; }
};

class KalTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCurrentLanguage(kLangEnglish); }
  KalSetup BaseSetup() {
    KalSetup s;
    s.lastM = 119.5;
    s.lastMTime = 45999.0;
    s.highestLimit = 110;
    return s;
  }
  // Through the pages to the live level and the measurement.
  void Measure(TKalibrierung& k) {
    while (k.Page() != KalPage::Preparation) k.RightButton();
    k.ControlKal(1);
    for (int i = 0; i < 5; ++i) k.Tick();
    ASSERT_TRUE(k.RightVisible());
    k.ControlKal(5);
    ASSERT_EQ(k.Page(), KalPage::Measuring);
    for (int i = 0; i < TKalibrierung::kMeasureTicks && k.Page() == KalPage::Measuring; ++i)
      k.Tick();
  }
  ScriptedInputs in;
};

TEST_F(KalTest, CalibratorGivesReferenceMinusMeasuredLevel) {
  TKalibrierung k(in);
  k.SetMode(BaseSetup());
  EXPECT_EQ(k.Page(), KalPage::Description);  // one microphone, no comparison: no method page
  Measure(k);
  ASSERT_EQ(k.Page(), KalPage::Result);
  EXPECT_NEAR(k.ResultCal(), 120.0, 1e-9);
  EXPECT_NEAR(k.ResultCrest(), 3.01, 0.01);
  EXPECT_NEAR(k.ResultMaxLevel(), 94.0 + 26.0 - 3.01, 0.01);
  EXPECT_EQ(k.RightCaption(), 939);
  EXPECT_EQ(k.RemoteState(), kKalResult);
  k.RightButton();
  EXPECT_EQ(k.Outcome(), KalOutcome::Ok);
  EXPECT_NEAR(k.GetCalM(), 120.0, 1e-9);
  EXPECT_EQ(k.GetCTM(), in.now);

  TDaten d;
  d.SetKorrLEQ(-2.0);
  EXPECT_TRUE(AsksToResetCorrection(k, d));
  ASSERT_TRUE(StoreCalibration(k, d));
  EXPECT_NEAR(d.GetCalValVor(), 120.0, 1e-9);
  EXPECT_EQ(d.GetCalTimeVor(), in.now);
  EXPECT_NEAR(d.GetRechMax(), 120.0, 1e-9);
}

TEST_F(KalTest, NominalLevelRange) {
  struct Case {
    const char* text;
    int method;
    bool accepted;
  } cases[] = {
      {"94.0", 0, true},   {"69.9", 0, false},  {"70", 0, true},    {"140.0", 0, true},
      {"140.1", 0, false}, {"114,0", 0, true},  {"abc", 0, false},  {"", 0, false},
      {"120", 1, true},    {"120.1", 1, false}, {"69,9", 1, false},
  };
  for (const Case& c : cases) {
    TKalibrierung k(in);
    KalSetup s = BaseSetup();
    s.comparisonOption = true;
    k.SetMode(s);
    ASSERT_EQ(k.Page(), KalPage::Method);
    k.SetMethod(c.method);
    k.RightButton();
    k.RightButton();
    ASSERT_EQ(k.Page(), c.method == 1 ? KalPage::Reference : KalPage::Nominal);
    k.SetRefValText(c.text);
    EXPECT_EQ(k.RightVisible(), c.accepted) << c.text;
    k.RightButton();
    EXPECT_EQ(k.Page() == KalPage::Preparation, c.accepted) << c.text;
  }
}

TEST_F(KalTest, StabilityWindowIsOnePointFiveDecibels) {
  struct Case {
    double step;
    int atRead;
    bool aborts;
  } cases[] = {{1.6, 40, true}, {-1.6, 40, true}, {1.4, 40, false}, {-1.4, 70, false},
               {2.0, 20, true}, {5.0, 3, false}};  // a jump while settling is not judged
  for (const Case& c : cases) {
    ScriptedInputs s;
    s.levelAt = [&c, &s](int reads) { return reads >= c.atRead + 1 ? -26.0 + c.step : -26.0; };
    // Reads: 1 at the live start, 5 live ticks, then one per measuring tick.
    TKalibrierung k(s);
    k.SetMode(BaseSetup());
    Measure(k);
    if (c.aborts) {
      EXPECT_EQ(k.Page(), KalPage::Warning) << c.step;
      EXPECT_EQ(k.WarningHeader(), GetLangText(940));
      EXPECT_EQ(k.WarningText(), GetLangText(935));
      EXPECT_FALSE(k.RightVisible());  // only a repeat
      EXPECT_EQ(k.RemoteState(), kKalWarning);
      k.MiddleButton();
      EXPECT_EQ(k.Page(), KalPage::Preparation);
    } else {
      EXPECT_NE(k.Page(), KalPage::Warning) << c.step << " at " << c.atRead;
    }
  }
}

TEST_F(KalTest, ChangedInputVolumeAllowsOnlyARepeat) {
  TKalibrierung k(in);
  k.SetMode(BaseSetup());
  while (k.Page() != KalPage::Preparation) k.RightButton();
  k.ControlKal(1);
  for (int i = 0; i < 5; ++i) k.Tick();
  k.ControlKal(5);
  for (int i = 0; i < 30; ++i) k.Tick();
  EXPECT_EQ(k.GetProz(), 30 * 100 / 80);
  in.volume = 49;
  k.Tick();
  ASSERT_EQ(k.Page(), KalPage::Warning);
  EXPECT_EQ(k.WarningHeader(), GetLangText(855));
  EXPECT_EQ(k.WarningText(), GetLangText(856));
  EXPECT_FALSE(k.RightVisible());
  k.ControlKal(3);  // apply is not offered
  EXPECT_EQ(k.Page(), KalPage::Warning);
  k.ControlKal(4);
  EXPECT_EQ(k.Page(), KalPage::Preparation);
}

TEST_F(KalTest, MaximumLevelBelowTheHighestLimitWarnsButMayBeUsed) {
  SetCurrentLanguage(kLangEnglish);
  in.level = -10.0;  // 94 dB at -10 dB(FS): clips at 94 + 10 - 3 = 101 dB
  TKalibrierung k(in);
  KalSetup s = BaseSetup();
  s.highestLimit = 135;
  k.SetMode(s);
  Measure(k);
  ASSERT_EQ(k.Page(), KalPage::Warning);
  EXPECT_EQ(k.WarningHeader(), GetLangText(559));
  std::string limitLine = GetLangText(558);
  limitLine.replace(limitLine.find("%s"), 2, "135");
  EXPECT_EQ(k.WarningText(),
            GetLangText(560) + "101 dB\r\n" + limitLine + "\r\n\r\n" + GetLangText(528) + "3.0");
  EXPECT_EQ(k.RemoteState(), kKalWarningUsable);
  k.RightButton();
  EXPECT_EQ(k.Page(), KalPage::Result);
  k.ControlKal(3);
  EXPECT_EQ(k.Outcome(), KalOutcome::Ok);
  EXPECT_NEAR(k.GetCalM(), 104.0, 1e-9);
}

TEST_F(KalTest, AfterTheRunADifferenceAboveOneDecibelWarns) {
  struct Case {
    double lastM;
    bool warns;
    const char* shown;
  } cases[] = {
      {119.5, false, nullptr}, {121.0, false, nullptr}, {118.8, true, "1,2"}, {121.3, true, "1,3"}};
  SetCurrentLanguage(kLangGerman);
  for (const Case& c : cases) {
    TKalibrierung k(in);
    KalSetup s = BaseSetup();
    s.kalPos = 2;
    s.comparisonOption = true;
    s.lastM = c.lastM;
    k.SetMode(s);
    EXPECT_EQ(k.Page(), KalPage::Description);  // no method page after a run
    Measure(k);
    if (!c.warns) {
      EXPECT_EQ(k.Page(), KalPage::Result) << c.lastM;
      continue;
    }
    ASSERT_EQ(k.Page(), KalPage::Warning) << c.lastM;
    EXPECT_EQ(k.WarningText(),
              GetLangText(557) + " " + c.shown + " dB. \r\n" + GetLangText(528) + "3,0");
    k.RightButton();
    k.RightButton();
    ASSERT_EQ(k.Outcome(), KalOutcome::Ok);
    TDaten d;
    d.SetCalValVor(c.lastM);
    d.SetCalTimeVor(45999.0);
    ASSERT_TRUE(StoreCalibration(k, d));
    EXPECT_NEAR(d.GetCalValNach(), 120.0, 1e-9);
    EXPECT_NEAR(d.GetCalValVor(), c.lastM, 1e-9);
    EXPECT_EQ(d.GetCalTimeNach(), in.now);
  }
  SetCurrentLanguage(kLangEnglish);
}

TEST_F(KalTest, TwoMicrophonesOneAfterTheOther) {
  TKalibrierung k(in);
  KalSetup s = BaseSetup();
  s.calMode = 1;
  k.SetMode(s);
  ASSERT_EQ(k.Page(), KalPage::Method);
  k.SetMicChoice(0);
  Measure(k);
  ASSERT_EQ(k.Page(), KalPage::Result);
  EXPECT_EQ(k.RightCaption(), 562);  // Next: the reference microphone follows
  k.RightButton();
  EXPECT_TRUE(k.GetMCG());
  ASSERT_EQ(k.Page(), KalPage::Preparation);
  EXPECT_EQ(k.GetMicId(), 2);
  EXPECT_EQ(k.MeasuringLabel(), 502);
  // Cancelled now: the measurement microphone's value still counts.
  TKalibrierung cancelled = k;
  cancelled.ControlKal(0);
  TDaten d0;
  const TDateTime refBefore = d0.GetVMicCalDate();
  ASSERT_TRUE(StoreCalibration(cancelled, d0));
  EXPECT_NEAR(d0.GetCalValVor(), 120.0, 1e-9);
  EXPECT_EQ(d0.GetVMicCalDate(), refBefore);

  k.ControlKal(1);
  for (int i = 0; i < 5; ++i) k.Tick();
  k.ControlKal(5);
  for (int i = 0; i < 80; ++i) k.Tick();
  ASSERT_EQ(k.Page(), KalPage::Result);  // the reference has no maximum-level check
  k.ControlKal(3);
  ASSERT_EQ(k.Outcome(), KalOutcome::Ok);
  TDaten d;
  ASSERT_TRUE(StoreCalibration(k, d));
  EXPECT_NEAR(d.GetCalValVor(), 120.0, 1e-9);
  EXPECT_NEAR(d.GetVMicCalVal(), 124.0, 1e-9);
  EXPECT_EQ(d.GetVMicCalDate(), in.now);
}

TEST_F(KalTest, LiveLevelBarAndLowInput) {
  struct Case {
    double level;  // dB(FS) RMS; the peak is 3 dB above
    bool low;
    int step;
  } cases[] = {
      // The bar is judged on 94 dB minus the peak level (3.01 dB above the RMS).
      {-70, true, 1},  {-63.5, true, 1}, {-62.5, false, 6}, {-51, false, 6},
      {-50, false, 5}, {-46, false, 5},  {-45, false, 4},   {-40, false, 4},
      {-36, false, 3}, {-30, false, 3},  {-20, false, 2},
  };
  for (const Case& c : cases) {
    ScriptedInputs s;
    s.level = c.level;
    TKalibrierung k(s);
    k.SetMode(BaseSetup());
    while (k.Page() != KalPage::Preparation) k.RightButton();
    k.RightButton();
    ASSERT_EQ(k.Page(), KalPage::LiveLevel);
    EXPECT_EQ(k.RemoteState(), kKalLiveLevel);
    k.Tick();
    EXPECT_FALSE(k.LiveLevel().valid);
    k.Tick();
    const KalLiveLevel& l = k.LiveLevel();
    ASSERT_TRUE(l.valid);
    EXPECT_NEAR(l.dbfs, c.level + 3.0103, 1e-6);
    EXPECT_EQ(l.lowInput, c.low) << c.level;
    EXPECT_EQ(l.barStep, c.step) << c.level;
    EXPECT_NEAR(l.crest, 3.0103, 1e-6);
    EXPECT_FALSE(k.RightVisible());
  }
}

TEST_F(KalTest, DescriptionLinesKeepSixtyWholeCharacters) {
  TKalibrierung k(in);
  k.SetMode(BaseSetup());
  std::string line = "Kalibrator Brüel & Kjær 4231, Seriennummer 2468, Klasse 1 — geprüft";
  k.SetCalText(0, line);
  EXPECT_EQ(k.GetCalText(0), "Kalibrator Brüel & Kjær 4231, Seriennummer 2468, Klasse 1 — ");
  TDaten d;
  k.ControlKal(6);
  ASSERT_TRUE(StoreCalibration(k, d));
  EXPECT_EQ(d.GetCalText(0), k.GetCalText(0));
}

// What each page shows, for the calibrator and the comparison method.
TEST_F(KalTest, PagesShowTheirControlsAndTexts) {
  for (int method : {0, 1}) {
    SCOPED_TRACE(method);
    ScriptedInputs s;
    TKalibrierung k(s);
    KalSetup setup = BaseSetup();
    setup.comparisonOption = true;
    setup.calMode = 1;
    k.SetMode(setup);
    KalView v = k.View();
    EXPECT_EQ(v.title, GetLangText(492));
    EXPECT_TRUE(v.methodChoice);
    EXPECT_TRUE(v.micChoice);
    k.SetMethod(method);
    k.SetMicChoice(1);
    k.RightButton();
    v = k.View();
    EXPECT_TRUE(v.description);
    EXPECT_EQ(v.descriptionRow, method == 1 ? 515 : 514);
    k.RightButton();
    v = k.View();
    EXPECT_TRUE(v.reference);
    EXPECT_EQ(v.referenceRow, method == 1 ? 543 : 494);
    EXPECT_EQ(v.referenceOffers, method == 0);
    EXPECT_EQ(v.body.rfind(GetLangText(method == 1 ? 544 : 553), 0), 0u);
    k.SetRefValText(method == 1 ? "90" : "94");
    k.RightButton();
    v = k.View();
    EXPECT_EQ(v.title, GetLangText(496));
    EXPECT_EQ(v.body.rfind(GetLangText(method == 1 ? 518 : 525), 0), 0u);
    k.RightButton();
    s.level = -70;  // below -60 dB(FS)
    k.Tick();
    k.Tick();
    v = k.View();
    EXPECT_TRUE(v.level);
    EXPECT_EQ(v.levelText, "---");
    EXPECT_EQ(v.barStep, 1);
    EXPECT_EQ(v.body, GetLangText(604) + "\r\n" + GetLangText(method == 1 ? 511 : 512));
    s.level = -26;
    k.Tick();
    k.Tick();
    v = k.View();
    EXPECT_EQ(v.levelText, method == 1 ? "113 dB" : "117 dB");
    EXPECT_EQ(v.body, GetLangText(915) + ": 3.0");
    k.Tick();
    k.RightButton();
    v = k.View();
    EXPECT_TRUE(v.progress);
    EXPECT_FALSE(v.level);
    EXPECT_EQ(v.title, GetLangText(501));
  }
}

TEST_F(KalTest, CancelLeavesNoResult) {
  TKalibrierung k(in);
  k.SetMode(BaseSetup());
  Measure(k);
  k.ControlKal(0);
  EXPECT_EQ(k.Outcome(), KalOutcome::Cancel);
  TDaten d;
  const TDateTime before = d.GetCalTimeVor();
  EXPECT_FALSE(StoreCalibration(k, d));
  EXPECT_EQ(d.GetCalTimeVor(), before);
}

class KalNumbers : public sv::test::GermanLocaleTest {};

TEST_F(KalNumbers, FormatAndParseWithoutTheLocale) {
  SetCurrentLanguage(kLangEnglish);
  EXPECT_EQ(FormatKalNumber(3.04, 1), "3.0");
  EXPECT_EQ(FormatKalNumber(-0.04, 1), "0.0");
  SetCurrentLanguage(kLangGerman);
  EXPECT_EQ(FormatKalNumber(1.25, 1), "1,2");
  EXPECT_EQ(FormatKalNumber(120.0, 0), "120");
  SetCurrentLanguage(kLangEnglish);
  EXPECT_EQ(ParseKalNumber("94,5"), 94.5);
  EXPECT_EQ(ParseKalNumber("-1.5"), -1.5);
  EXPECT_EQ(ParseKalNumber("1.5x"), std::nullopt);
}

}  // namespace
}  // namespace sv::calibration
