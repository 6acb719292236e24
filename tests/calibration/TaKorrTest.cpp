#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "calibration/TaKorr.h"
#include "data/TDaten.h"
#include "tests/data/OldVersionFiles.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv::calibration {
namespace {

double Amp(double db) {
  return std::pow(10.0, db / 20.0);
}

// A scripted program: the correction sums give the level set now (dB re
// full scale, the same for A, C and unweighted unless told), the slow RMS
// follows it; the noise and the mixer are recorded.
class ScriptedKorr final : public CorrectionInputs {
 public:
  double level = -20.0, levelRef = -20.0;
  double offC = 0, offF = 0;  // C and unweighted relative to A
  bool engine = true;
  std::optional<int> outVol = 70, inVol = 60;
  bool outRunning = false;
  int noise = -100;
  double kalDiv = 0;
  bool accumulating = false;
  TDateTime now = 46000.25;

  bool EngineAvailable() override { return engine; }
  void StartGetKorr() override { accumulating = true; }
  void GetKorrVal(double& a, double& c, double& f) override { Values(level, a, c, f); }
  void StopGetKorr(double& a, double& c, double& f) override {
    accumulating = false;
    Values(level, a, c, f);
  }
  void GetKorrVgl(double& a, double& c, double& f) override { Values(levelRef, a, c, f); }
  double RmsSlow(bool second) override { return Amp(second ? levelRef : level); }
  double KalDiv() override { return kalDiv; }
  std::optional<int> OutVolume() override { return outVol; }
  std::optional<int> InVolume() override { return inVol; }
  bool IsOutRunning() override { return outRunning; }
  void PinkNoise(bool on) override { outRunning = on; }
  void NoiseLevel(int db) override { noise = db; }
  TDateTime Now() override { return now; }

 private:
  void Values(double l, double& a, double& c, double& f) const {
    a = Amp(l);
    c = Amp(l + offC);
    f = Amp(l + offF);
  }
};

class KorrTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCurrentLanguage(kLangEnglish); }
  void Places(TaKorr& k) {
    k.SetPlaceText(true, 0, "In front of the stage");
    k.SetPlaceText(false, 0, "Mixing desk");
  }
  // Ticks until the running measurement has finished (or a warning came).
  static void RunOut(TaKorr& k, int maxTicks = 1000) {
    for (int i = 0;
         i < maxTicks && k.Measuring() && !k.IsWarning() && k.StatusText() != GetLangText(879); ++i)
      k.Tick();
  }
  ScriptedKorr in;
};

// One place after the other: loudest point, then the measuring position.
TEST_F(KorrTest, OnePlaceAfterTheOtherWithThePinkNoise) {
  struct Case {
    double loud, measuring;  // dB re full scale
    bool warns;
    KorrColour colour;
  } cases[] = {
      {-20, -24, true, KorrColour::Red},        // +4.0: positive
      {-20, -18, false, KorrColour::Green},     // -2.0
      {-20, -20.5, false, KorrColour::Yellow},  // +0.5: allowed up to 1 dB
  };
  for (const Case& c : cases) {
    ScriptedKorr s;
    TaKorr k(s);
    k.SetMode(false, {});
    EXPECT_FALSE(k.MeSetOffered());
    k.SetCorrMode(0);
    Places(k);
    k.SetDuration(15);
    k.Next();  // way -> configuration
    ASSERT_EQ(k.cIndex(), 23);
    k.Next();
    ASSERT_EQ(k.cIndex(), 1);
    k.Next();
    ASSERT_EQ(k.cIndex(), 4);
    k.SetNoiseLevel(-20);
    EXPECT_EQ(s.noise, -20);
    s.level = c.loud;
    k.Next();  // starts the first measurement
    ASSERT_EQ(k.cIndex(), 5);
    EXPECT_TRUE(s.outRunning);
    RunOut(k);
    EXPECT_EQ(k.StatusText(), GetLangText(879));
    EXPECT_EQ(s.noise, -90);  // silent until the second measurement
    EXPECT_EQ(k.NoteText(), GetLangText(787));
    EXPECT_TRUE(k.LoudestPointMeasured());
    k.Next();
    ASSERT_EQ(k.cIndex(), 6);
    k.Next();
    ASSERT_EQ(k.cIndex(), 7);
    s.level = c.measuring;
    k.Next();
    ASSERT_EQ(k.cIndex(), 8);
    EXPECT_EQ(s.noise, -20);                // the loudest point's level again
    for (int i = 0; i < 10; ++i) k.Tick();  // one second before it measures
    EXPECT_FALSE(s.accumulating);
    RunOut(k);
    const double expected = c.loud - c.measuring;
    EXPECT_NEAR(k.GetCorrA(), expected, 1e-9);
    EXPECT_NEAR(k.GetCorrC(), expected, 1e-9);
    EXPECT_NEAR(k.GetCorrF(), expected, 1e-9);
    EXPECT_EQ(TaKorr::FactorColour(k.GetCorrA()), c.colour);
    EXPECT_EQ(k.IsWarning(), c.warns) << expected;
    if (c.warns) {
      EXPECT_EQ(k.WarningHeader(), GetLangText(786));
      EXPECT_EQ(k.WarningText(), GetLangText(580) + ": 4.0dB\r\n" + GetLangText(581) +
                                     ": 4.0dB\r\n" + GetLangText(785));
      EXPECT_TRUE(k.RepeatVisible());
      k.Next();  // accepts
    }
    ASSERT_EQ(k.cIndex(), 10);
    k.Next();
    EXPECT_TRUE(k.Ok());
    EXPECT_FALSE(s.outRunning);
    TDaten d;
    StoreCorrection(k, d, s.now);
    EXPECT_EQ(d.GetKorrArt(), 0);
    EXPECT_NEAR(d.GetKorrLEQ(), expected, 1e-9);
    EXPECT_NEAR(d.GetKorrPeak(), expected, 1e-9);
    EXPECT_EQ(d.GetKorrTime(), s.now);
    EXPECT_EQ(d.GetKorrImText(0), "In front of the stage");
    EXPECT_EQ(d.GetKorrEText(0), "Mixing desk");
    // The loudest point is kept for the next time.
    const KorrLoudestPoint me = k.GetMeParameter();
    EXPECT_NEAR(me.meA, Amp(c.loud), 1e-12);
    EXPECT_EQ(me.tgVol, -20);
    EXPECT_EQ(me.messDauer, 15);
    EXPECT_EQ(me.outVol, 70);
  }
}

TEST_F(KorrTest, LevelJumpEndsTheMeasurementAndNextComesAfterThreeSeconds) {
  struct Case {
    double jump;
    bool ends;
  } cases[] = {{3.1, true}, {-3.1, true}, {2.9, false}, {-2.9, false}};
  for (const Case& c : cases) {
    ScriptedKorr s;
    TaKorr k(s);
    k.SetMode(false, {});
    Places(k);
    k.Next();
    k.Next();
    k.Next();
    k.Next();
    ASSERT_EQ(k.cIndex(), 5);
    for (int i = 0; i < 50; ++i) k.Tick();
    s.level += c.jump;
    k.Tick();
    EXPECT_EQ(k.IsWarning(), c.ends) << c.jump;
    if (!c.ends) {
      for (int i = 0; i < 30; ++i) k.Tick();
      EXPECT_FALSE(k.IsWarning()) << c.jump;
      continue;
    }
    EXPECT_EQ(k.WarningHeader(), GetLangText(940));
    EXPECT_EQ(k.WarningText(), GetLangText(934));
    EXPECT_FALSE(s.outRunning);
    EXPECT_FALSE(s.accumulating);
    for (int i = 0; i < 29; ++i) k.Tick();
    EXPECT_FALSE(k.NextVisible());
    k.Tick();
    EXPECT_TRUE(k.NextVisible());
    k.Next();
    EXPECT_EQ(k.cIndex(), 2);
  }
}

TEST_F(KorrTest, ChangedMixerOrNoiseOrMissingEngineEndsTheMeasurement) {
  for (int what = 0; what < 3; ++what) {
    ScriptedKorr s;
    TaKorr k(s);
    k.SetMode(false, {});
    Places(k);
    for (int i = 0; i < 4; ++i) k.Next();
    for (int i = 0; i < 20; ++i) k.Tick();
    if (what == 0) s.outVol = 71;
    if (what == 1) k.SetNoiseLevel(-25);
    if (what == 2) s.engine = false;
    k.Tick();
    ASSERT_TRUE(k.IsWarning()) << what;
    EXPECT_EQ(k.WarningHeader(), GetLangText(855));
    EXPECT_EQ(k.WarningText(), GetLangText(860));
    for (int i = 0; i < 50; ++i) k.Tick();
    EXPECT_FALSE(k.NextVisible());
  }
}

TEST_F(KorrTest, WaitsForASignalAboveMinus60dB) {
  in.level = -65;
  TaKorr k(in);
  k.SetMode(false, {});
  Places(k);
  for (int i = 0; i < 4; ++i) k.Next();
  for (int i = 0; i < 20; ++i) k.Tick();
  EXPECT_EQ(k.StatusText(), GetLangText(933));
  EXPECT_FALSE(in.accumulating);
  in.level = -20;
  k.Tick();
  EXPECT_TRUE(in.accumulating);
}

TEST_F(KorrTest, TwoMicrophonesAtOnce) {
  struct Case {
    double ref, meas, kalDiv, expected;
  } cases[] = {{-20, -20, 0.7, 0.7}, {-20, -22, 0, 2.0}, {-25, -20, 0.5, -4.5}};
  for (const Case& c : cases) {
    ScriptedKorr s;
    s.level = c.meas;
    s.levelRef = c.ref;
    s.kalDiv = c.kalDiv;
    TaKorr k(s);
    k.SetMode(true, {});
    k.SetCorrMode(3);
    Places(k);
    k.SetUseTg(false);
    k.Next();
    ASSERT_EQ(k.cIndex(), 21);
    k.Next();
    k.Next();
    ASSERT_EQ(k.cIndex(), 1);
    k.Next();
    ASSERT_EQ(k.cIndex(), 6);
    k.Next();
    ASSERT_EQ(k.cIndex(), 5);
    for (int i = 0; i < 100; ++i) k.Tick();
    EXPECT_NEAR(k.LiveFactors()[0], c.expected, 1e-9);
    RunOut(k);
    if (k.IsWarning()) k.Next();
    ASSERT_EQ(k.cIndex(), 10);
    EXPECT_NEAR(k.GetCorrA(), c.expected, 1e-9);
    EXPECT_NEAR(k.GetCorrF(), c.expected, 1e-9);
    EXPECT_EQ(k.GetCorrMode(), 3);
  }
}

TEST_F(KorrTest, DualModeIsNotOfferedWithOneMicrophone) {
  TaKorr k(in);
  k.SetMode(false, {});
  k.SetCorrMode(3);
  EXPECT_EQ(k.GetCorrMode(), 0);
}

class KorrEntered : public sv::test::GermanLocaleTest {};

TEST_F(KorrEntered, EnteredFactorsInTheLocaleFormat) {
  SetCurrentLanguage(kLangGerman);
  struct Case {
    const char *leq, *peak, *flat;
    char decimal;
    bool next;
    double a;
  } cases[] = {
      {"-1,5", "-2", "", ',', true, -1.5},    {"", "-2", "0", ',', false, -1000},
      {"-1", "", "0", ',', false, -1},        {"-1", "-2", "x", ',', false, -1},
      {"-1.5", "-2", "0", ',', false, -1000}, {"-1.5", "-2", "0", '.', true, -1.5},
  };
  for (const Case& c : cases) {
    ScriptedKorr s;
    TaKorr k(s);
    k.SetMode(false, {});
    k.SetCorrMode(1);
    k.SetPlaceText(true, 0, "Front of stage");
    k.SetPlaceText(false, 0, "Mixing desk");
    k.Next();
    ASSERT_EQ(k.cIndex(), 1);
    k.Next();
    ASSERT_EQ(k.cIndex(), 12);
    k.Next();
    ASSERT_EQ(k.cIndex(), 3);
    k.SetEnteredFactors(c.leq, c.peak, c.flat, c.decimal);
    EXPECT_EQ(k.NextVisible(), c.next) << c.leq << " " << c.peak << " " << c.flat;
    EXPECT_DOUBLE_EQ(k.GetCorrA(), c.a);
  }
  SetCurrentLanguage(kLangEnglish);
}

TEST_F(KorrTest, PlaceDescriptionNeedsSixCharacters) {
  TaKorr k(in);
  k.SetMode(false, {});
  k.SetCorrMode(2);
  k.Next();
  ASSERT_EQ(k.cIndex(), 1);
  // Characters count, not bytes: "Bühne" is five.
  const struct {
    const char* line;
    bool accepted;
  } cases[] = {{"Stage", false}, {"Bühne", false}, {"Stage!", true}, {"Bühne!", true}};
  for (const auto& c : cases) {
    k.SetPlaceText(true, 0, c.line);
    EXPECT_EQ(k.NextVisible(), c.accepted) << c.line;
    EXPECT_EQ(PlaceLineAccepted(c.line), c.accepted) << c.line;
  }
  // A line is cut to 80 characters, never inside one.
  std::string longLine;
  for (int i = 0; i < 45; ++i) longLine += "ä";
  k.SetPlaceText(false, 1, longLine + longLine);
  EXPECT_EQ(k.PlaceText(false, 1), longLine + longLine.substr(0, 35 * 2));
  k.Next();
  ASSERT_EQ(k.cIndex(), 10);  // no correction
  EXPECT_EQ(k.GetCorrA(), 0);
  EXPECT_EQ(k.GetCorrDate(), in.now);
}

TEST_F(KorrTest, PreviousLoudestPointOfferedOnlyWithTheSameMixer) {
  KorrLoudestPoint me;
  me.meA = me.meC = me.meF = 0.1;
  me.meT = 46000.0;
  me.outVol = 70;
  me.inVol = 60;
  me.messDauer = 45;
  me.tgVol = -22;
  struct Case {
    std::optional<int> out, inv;
    double meA;
    bool offered;
  } cases[] = {
      {70, 60, 0.1, true}, {71, 60, 0.1, false}, {70, 59, 0.1, false}, {70, 60, 0.0, false}};
  for (const Case& c : cases) {
    ScriptedKorr s;
    s.outVol = c.out;
    s.inVol = c.inv;
    KorrLoudestPoint p = me;
    p.meA = c.meA;
    TaKorr k(s);
    k.SetMode(false, p);
    EXPECT_EQ(k.MeSetOffered(), c.offered);
    if (!c.offered) continue;
    // Reuse: straight to the measuring position, with its duration and noise level.
    k.SetUseMeSet(true);
    k.SetPlaceText(false, 0, "Mixing desk");
    k.Next();
    k.Next();
    ASSERT_EQ(k.cIndex(), 6);
    k.Next();
    k.Next();
    ASSERT_EQ(k.cIndex(), 8);
    EXPECT_EQ(s.noise, -22);
    EXPECT_EQ(k.Duration(), 45);
  }
}

TEST_F(KorrTest, FactorsTakenFromAFile) {
  sv::test::TempDir dir;
  const auto file = dir / "earlier.svm";
  {
    TDaten d;
    d.SetKorrLEQ(-3.25);
    d.SetKorrPeak(-1.5);
    d.SetKorrFlat(-2.0);
    d.SetKorrArt(0);
    d.SetKorrTime(45900.5);
    d.SetKorrImText("Front of stage", 0);
    d.SetKorrEText("Mixing desk", 0);
    ASSERT_TRUE(d.SaveToFile(file));
  }
  TaKorr k(in);
  k.SetMode(false, {});
  k.SetCorrMode(4);
  k.Next();
  ASSERT_EQ(k.cIndex(), 13);
  EXPECT_FALSE(k.NextVisible());
  EXPECT_FALSE(k.SelectFile(dir / "missing.svm"));
  EXPECT_EQ(k.FilePanelText(FormatSettings::English()).rfind(GetLangText(593), 0), 0u);
  ASSERT_TRUE(k.SelectFile(file));
  k.Next();
  ASSERT_EQ(k.cIndex(), 10);
  EXPECT_DOUBLE_EQ(k.GetCorrA(), -3.25);
  EXPECT_DOUBLE_EQ(k.GetCorrC(), -1.5);
  EXPECT_DOUBLE_EQ(k.GetCorrF(), -2.0);
  EXPECT_EQ(k.GetCorrMode(), 0);  // the file's way
  k.Next();
  TDaten d;
  StoreCorrection(k, d, in.now);
  EXPECT_EQ(d.GetCopyKorFrom(), file.string());
  EXPECT_EQ(d.GetCopyMode() & 2, 2);
  EXPECT_EQ(d.GetKorrTime(), 45900.5);
  EXPECT_EQ(d.GetKorrImText(0), "Front of stage");
  EXPECT_DOUBLE_EQ(d.GetKorrLEQ(), -3.25);
}

// The buttons and the menu set a target the level glides to, one dB per
// tick, each step sent to the noise; the spin box itself and its double
// click set the level at once.
TEST_F(KorrTest, NoiseLevelGlidesToTheChosenTarget) {
  KorrLoudestPoint forgotten;
  forgotten.tgVol = -300;  // as a changed input volume leaves it
  TaKorr k(in);
  k.SetMode(false, forgotten);
  EXPECT_EQ(k.NoiseLevel(), -60);
  k.SetLevelTarget(-57);
  std::vector<int> sent;
  while (k.GlideTick()) sent.push_back(in.noise);
  EXPECT_EQ(sent, (std::vector<int>{-59, -58, -57}));
  k.SetNoiseLevel(-20);  // typed into the spin box: no glide back
  EXPECT_FALSE(k.GlideTick());
  EXPECT_EQ(in.noise, -20);
  k.SetLevelTarget(-22);
  EXPECT_TRUE(k.GlideTick());
  k.ResetNoiseLevel();
  EXPECT_EQ(in.noise, -60);
  EXPECT_FALSE(k.GlideTick());
  k.SetLevelTarget(10);
  EXPECT_EQ(k.LevelTarget(), 0);
}

// The right-hand list names the way's steps and highlights the current one.
TEST_F(KorrTest, StepListFollowsTheWayAndTheStep) {
  const struct {
    int mode;
    std::vector<int> rows;
    std::vector<int> path;  // the highlighted step after each Next
  } cases[] = {
      {0, {635, 880, 636, 637, 638, 639, 642}, {0, 1, 2, 3}},
      {1, {635, 636, 638, 640, 642}, {0, 1, 2, 3, 4}},
      {2, {635, 636, 642}, {0, 1, 2}},
      {3, {635, 641, 880, 636, 638, 643, 642}, {0, 1, 2, 3, 4, 5}},
      {4, {635, 644, 642}, {0, 1}},
  };
  for (const auto& c : cases) {
    ScriptedKorr s;
    TaKorr k(s);
    k.SetMode(true, {});
    k.SetCorrMode(c.mode);
    Places(k);
    k.SetEnteredFactors("-1", "-1", "", '.');
    std::vector<std::string> names;
    for (int r : c.rows) names.push_back(GetLangText(r));
    for (std::size_t i = 0; i < c.path.size(); ++i) {
      const KorrView v = k.View(FormatSettings::English());
      EXPECT_EQ(v.steps, names) << c.mode;
      EXPECT_EQ(v.currentStep, c.path[i]) << c.mode << " step " << i;
      k.Next();
    }
  }
}

TEST_F(KorrTest, PagesShowTheirControlsAndTexts) {
  TaKorr k(in);
  k.SetMode(false, {});
  k.SetCorrMode(0);
  Places(k);
  const FormatSettings fs = FormatSettings::English();
  EXPECT_EQ(k.View(fs).page, KorrPage::Way);
  EXPECT_EQ(k.View(fs).title, GetLangText(613));
  k.Next();
  EXPECT_EQ(k.View(fs).page, KorrPage::Configuration);
  k.Next();
  EXPECT_EQ(k.View(fs).page, KorrPage::Place);
  EXPECT_TRUE(k.View(fs).placeIsImmission);
  k.Next();
  EXPECT_EQ(k.View(fs).page, KorrPage::NoiseLevel);
  k.SetUseTg(false);
  EXPECT_EQ(k.View(fs).page, KorrPage::Text);
  k.SetUseTg(true);
  k.Next();
  for (int i = 0; i < 20; ++i) k.Tick();
  const KorrView measuring = k.View(fs);
  EXPECT_EQ(measuring.title, GetLangText(605));
  EXPECT_EQ(measuring.lines.back().find("Remaining") != std::string::npos, true);
  EXPECT_EQ(measuring.nextCaption, GetLangText(562));
  RunOut(k);
  // Done at the loudest point: not to touch the noise's volume.
  const KorrView done = k.View(fs);
  EXPECT_EQ(done.lines[0], GetLangText(611));
  EXPECT_EQ(done.lines[1], GetLangText(612));
  EXPECT_EQ(done.lines.back(), GetLangText(787));
  k.Next();
  EXPECT_FALSE(k.View(fs).placeIsImmission);
  k.Next();
  k.Next();
  for (int i = 0; i < 20; ++i) k.Tick();
  EXPECT_EQ(k.View(fs).page, KorrPage::Monitor);
  in.level = -20.5;
  RunOut(k);
  ASSERT_EQ(k.cIndex(), 10);
  EXPECT_EQ(k.View(fs).page, KorrPage::Result);
  EXPECT_EQ(k.View(fs).nextCaption, "OK");
}

TEST_F(KorrTest, FilePageSelectsTheLastSourceAndAFolderIsNoFile) {
  sv::test::TempDir dir;
  const auto file = dir / "earlier.svm";
  {
    TDaten d;
    d.SetKorrLEQ(-3.0);
    ASSERT_TRUE(d.SaveToFile(file));
  }
  const FormatSettings fs = FormatSettings::English();
  TaKorr k(in);
  k.SetMode(false, {});
  k.SetCorrMode(4);
  k.SetCorrFileName(file.string());
  k.Next();
  ASSERT_EQ(k.cIndex(), 13);
  EXPECT_TRUE(k.NextVisible());  // the last source is loaded again
  EXPECT_EQ(k.View(fs).page, KorrPage::File);
  EXPECT_NE(k.FilePanelText(fs).find(GetLangText(591)), std::string::npos);
  EXPECT_FALSE(k.SelectFile(dir.path()));
  EXPECT_EQ(k.FilePanelText(fs), GetLangText(589));
  EXPECT_FALSE(k.NextVisible());
}

TEST(KorrColours, LiveRatioAndResultColours) {
  struct Case {
    double db;
    KorrColour ratio, factor;
  } cases[] = {{1.0, KorrColour::Red, KorrColour::Red},
               {0.5, KorrColour::Yellow, KorrColour::Yellow},
               {-0.5, KorrColour::Yellow, KorrColour::Yellow},
               {-2.0, KorrColour::Green, KorrColour::Green},
               {-26.0, KorrColour::Red, KorrColour::Red}};
  for (const Case& c : cases) {
    EXPECT_EQ(TaKorr::RatioColour(Amp(c.db)), c.ratio) << c.db;
    EXPECT_EQ(TaKorr::FactorColour(c.db), c.factor) << c.db;
  }
}

// Files of the older versions: the factors, the way and the places come
// over as the record's conversion gives them (the unweighted factor exists
// only where the conversion keeps one).
class KorrFromOldFile : public ::testing::TestWithParam<int> {};

TEST_P(KorrFromOldFile, TakesWhatTheConversionGives) {
  SetCurrentLanguage(kLangEnglish);
  sv::test::TempDir dir;
  const auto file = dir / ("v" + std::to_string(GetParam()) + ".svm");
  {
    const auto bytes = sv::test::File(sv::test::OldFile{GetParam()});
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  TDaten converted;
  ASSERT_TRUE(converted.LoadFromFile(file, true));

  ScriptedKorr in;
  TaKorr k(in);
  k.SetMode(false, {});
  k.SetCorrMode(4);
  k.Next();
  ASSERT_TRUE(k.SelectFile(file));
  k.Next();
  ASSERT_EQ(k.cIndex(), 10);
  EXPECT_DOUBLE_EQ(k.GetCorrA(), 1.5);
  EXPECT_DOUBLE_EQ(k.GetCorrC(), 2.0);
  EXPECT_DOUBLE_EQ(k.GetCorrF(), converted.GetKorrFlat());
  EXPECT_EQ(k.GetCorrMode(), 2);
  EXPECT_EQ(k.GetCorrDate(), 45000.3);
  EXPECT_EQ(k.GetVKorrDate(), converted.GetVMicCalDate());
  k.Next();
  TDaten d;
  StoreCorrection(k, d, in.now);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.GetKorrImText(i), converted.GetKorrImText(i));
    EXPECT_EQ(d.GetKorrEText(i), converted.GetKorrEText(i));
  }
  EXPECT_EQ(d.GetKorrImText(0).rfind("korr ", 0), 0u);
  EXPECT_EQ(d.GetKorrArt(), 2);
  EXPECT_EQ(d.GetCopyKorFrom(), file.string());
}

INSTANTIATE_TEST_SUITE_P(Versions, KorrFromOldFile, ::testing::Values(2, 3, 4, 5, 7, 8));

}  // namespace
}  // namespace sv::calibration
