#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calibration/CalibrationRecord.h"
#include "calibration/TKalibrierung.h"
#include "calibration/TaKorr.h"
#include "data/TDaten.h"
#include "report/TAuswertung.h"
#include "tests/calibration/SteadyTone.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv::calibration {
namespace {

using test::CalibrateOnTone;
using Tone = test::SteadyTone;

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
  CalibrateOnTone(d, tone, 1);
  tone.now += 3.0 / 24;
  tone.level = -25.7;  // the microphone gives 0.3 dB more after the run
  CalibrateOnTone(d, tone, 2);

  // Entered factors with their calculation.
  Tone desk;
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
