#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calibration/CalibrationRecord.h"
#include "calibration/TKalibrierung.h"
#include "calibration/TaKorr.h"
#include "data/TDaten.h"
#include "report/TAuswertung.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv::calibration {
namespace {

// A steady tone of -26 dB re full scale for the calibration.
class Tone final : public CalibrationInputs {
 public:
  double level = -26.0;
  TDateTime now = 0;
  double Peak(int) override { return std::pow(10.0, level / 20) * std::sqrt(2.0); }
  double RmsSlow(int) override { return std::pow(10.0, level / 20); }
  double CalLeqEnergy(int) override { return std::pow(10.0, level / (3.0 / std::log10(2.0))); }
  std::optional<int> CaptureVolume() override { return std::nullopt; }
  TDateTime Now() override { return now; }
};

// A program without audio: enough for entered factors.
class Desk final : public CorrectionInputs {
 public:
  TDateTime now = 0;
  bool EngineAvailable() override { return true; }
  void StartGetKorr() override {}
  void GetKorrVal(double& a, double& c, double& f) override { a = c = f = 0; }
  void StopGetKorr(double& a, double& c, double& f) override { a = c = f = 0; }
  void GetKorrVgl(double& a, double& c, double& f) override { a = c = f = 0; }
  double RmsSlow(bool) override { return 0; }
  double KalDiv() override { return 0; }
  std::optional<int> OutVolume() override { return std::nullopt; }
  std::optional<int> InVolume() override { return std::nullopt; }
  bool IsOutRunning() override { return false; }
  void PinkNoise(bool) override {}
  void NoiseLevel(int) override {}
  TDateTime Now() override { return now; }
};

void Calibrate(TDaten& d, Tone& tone, int kalPos) {
  TKalibrierung k(tone);
  KalSetup s;
  s.kalPos = kalPos;
  s.lastM = d.GetCalValVor();
  s.calText = {"Calibrator CX-1", "Serial 4711"};
  k.SetMode(s);
  while (k.Page() != KalPage::Preparation) k.RightButton();
  k.ControlKal(1);
  for (int i = 0; i < 5; ++i) k.Tick();
  k.ControlKal(5);
  for (int i = 0; i < TKalibrierung::kMeasureTicks; ++i) k.Tick();
  while (k.Page() != KalPage::Closed) k.RightButton();
  ASSERT_TRUE(StoreCalibration(k, d));
}

bool Has(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// What the two wizards write shows in the text protocol: the calibration
// method and device, before and after with their difference, the way the
// factors were found and the factors.
TEST(ProtocolText, ShowsCalibrationsAndCorrectionWithItsKind) {
  SetCurrentLanguage(kLangEnglish);
  TDaten d;
  Tone tone;
  tone.now = EncodeDateTime({2026, 12, 15}, {18, 0, 0, 0});
  Calibrate(d, tone, 1);
  tone.now += 3.0 / 24;
  tone.level = -25.7;  // the microphone gives 0.3 dB more after the run
  Calibrate(d, tone, 2);

  // Entered factors with their calculation.
  Desk desk;
  desk.now = tone.now;
  TaKorr korr(desk);
  korr.SetMode(false, {});
  korr.SetCorrMode(1);
  korr.Next();
  korr.SetPlaceText(true, 0, "In front of the stage");
  korr.Next();
  korr.SetPlaceText(false, 0, "Mixing desk");
  korr.Next();
  korr.SetCalcText(0, "Distance law, 12 m to 20 m");
  korr.SetEnteredFactors("-2.5", "-1", "", '.');
  korr.Next();
  korr.Next();
  ASSERT_TRUE(korr.Ok());
  StoreCorrection(korr, d, desk.now);

  // Through the measurement file, as the protocol reads it.
  sv::test::TempDir dir;
  ASSERT_TRUE(d.SaveToFile(dir / "run.svm"));
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(dir / "run.svm", false));
  EXPECT_NEAR(back.GetCalValVor() - back.GetCalValNach(), 0.3, 1e-9);
  TAuswertung a(kLangEnglish, FormatSettings::English());
  const auto lines = TAuswertung::RenderText(a.BuildProtokoll(&back), 45);
  EXPECT_TRUE(Has(lines, GetLangText(733)));
  EXPECT_TRUE(Has(lines, "Calibrator CX-1"));
  EXPECT_TRUE(Has(lines, GetLangText(736)));
  EXPECT_TRUE(Has(lines, GetLangText(738)));
  EXPECT_FALSE(Has(lines, GetLangText(739)));  // the "after" exists
  EXPECT_TRUE(Has(lines, "0.3dB"));
  EXPECT_TRUE(Has(lines, GetLangText(729)));  // calculated factors
  EXPECT_TRUE(Has(lines, "Distance law, 12 m to 20 m"));
  EXPECT_TRUE(Has(lines, "In front of the stage"));
  EXPECT_TRUE(Has(lines, "-2.5"));
  EXPECT_TRUE(Has(lines, "-1.0"));
}

}  // namespace
}  // namespace sv::calibration
