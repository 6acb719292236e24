// What the calibration and correction wizards write reaches the printed
// protocol: both calibrations with their values and their difference, the
// calibrator, the factors and how they were found.

#include <gtest/gtest.h>

#include <cmath>

#include "calibration/TaKorr.h"
#include "data/TDaten.h"
#include "report/PrintTexts.h"
#include "report/TAuswertung.h"
#include "tests/calibration/SteadyTone.h"
#include "tests/protocol/ProtocolFixtures.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using test::At;

using test::CalibrateOnTone;
using Tone = test::SteadyTone;

// The factors: entered with their calculation (way 1) or measured with two
// microphones at once (way 3, the reference 2.5 dB above).
void Correct(TDaten& d, Tone& tone, int way) {
  calibration::TaKorr k(tone);
  k.SetMode(way == 3, {});
  k.SetCorrMode(way);
  k.SetUseTg(false);
  k.SetPlaceText(true, 0, "In front of the stage");
  k.SetPlaceText(false, 0, "Mixing desk");
  k.SetCalcText(0, "Distance law, 12 m to 20 m");
  k.SetEnteredFactors("-2.5", "-2.5", "", '.');
  tone.levelRef = tone.level + 2.5;
  for (int i = 0; i < 2000 && !k.Closed(); ++i) {
    if (k.Measuring() && !k.IsWarning())
      k.Tick();
    else
      k.Next();
  }
  ASSERT_TRUE(k.Ok());
  calibration::StoreCorrection(k, d, tone.now);
}

TEST(CalibrationPrint, WizardsResultsArePrinted) {
  test::TempDir dir;
  const struct {
    int way;
    int language;
    const char* factor;      // K1 and K2 as printed
    const char* difference;  // before minus after
  } cases[] = {{1, kLangEnglish, "-2.5", "0.3 dB"}, {3, kLangGerman, "2.5", "0.3 dB"}};
  // Numbers are printed in the system's format, whatever the language.
  auto number = [](std::string s) {
    for (char& ch : s)
      if (ch == '.') ch = FormatSettings::System().decimalSeparator;
    return s;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    SetCurrentLanguage(c.language);
    TDaten d;
    test::FillDinRun(d);
    Tone tone;
    tone.now = At(2026, 5, 16, 19, 30, 0);
    d.SetVMicCalTime(At(2026, 5, 16, 19, 20, 0));
    CalibrateOnTone(d, tone, 1);
    Correct(d, tone, c.way);
    tone.now = At(2026, 5, 16, 21, 40, 0);
    tone.level = -25.7;  // the microphone gives 0.3 dB more after the run
    CalibrateOnTone(d, tone, 2);
    const auto svm = test::SaveRecord(d, dir / ("way" + std::to_string(c.way) + ".svm"));
    const auto pdf = dir / ("way" + std::to_string(c.way) + ".pdf");
    ASSERT_EQ(
        test::RunProgram({SV_PROGRAM, "--print", svm.string(), "--pdf", pdf.string(), "--lang",
                          c.language == kLangGerman ? "de" : "en", "--parts", "log"}),
        0);
    ASSERT_EQ(test::RunProgram(
                  {"pdftotext", "-enc", "UTF-8", "-raw", pdf.string(), pdf.string() + ".txt"}),
              0);
    std::string text;
    for (char ch : test::ReadText(pdf.string() + ".txt")) {
      const bool blank = ch == ' ' || ch == '\n' || ch == '\r';
      if (blank && (text.empty() || text.back() == ' ')) continue;
      text.push_back(blank ? ' ' : ch);
    }
    auto printed = [&](const std::string& s) {
      EXPECT_NE(text.find(s), std::string::npos) << "not printed: " << s;
    };
    printed(GetLangText(733));  // a calibrator was used
    printed("Calibrator CX-1");
    printed(GetLangText(736));
    printed(GetLangText(738));
    printed(GetLangText(740));
    printed(number(c.difference));
    printed(GetLangText(758));
    printed(GetLangText(759));
    printed(number(c.factor) + " dB(C)");
    printed(number(c.factor) + " dB(A)");
    printed("In front of the stage");
    printed("Mixing desk");
    // The way: the calculation, or the reference microphone's calibration.
    TDaten loaded;
    ASSERT_TRUE(loaded.LoadFromFile(svm, false).ok());
    const FormatSettings fs = FormatSettings::System();
    // Both calibrations with the value each gave.
    for (double value : {loaded.GetCalValVor(), loaded.GetCalValNach()}) {
      std::string line = GetLangText(print_text::kCalibrationValue);
      line.replace(line.find("%s"), 2, TAuswertung::FormatLevel(value, 2, fs) + " dB");
      printed(line);
    }
    if (c.way == 1) {
      printed("Distance law, 12 m to 20 m");
    } else {
      EXPECT_EQ(loaded.GetKorrArt(), 3);
      printed(FormatShortDate(loaded.GetVMicCalDate(), fs));
      printed("19:20:00");
    }
  }
  SetCurrentLanguage(kLangEnglish);
}

}  // namespace
}  // namespace sv
