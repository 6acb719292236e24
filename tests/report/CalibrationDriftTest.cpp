#include "report/CalibrationDrift.h"

#include <gtest/gtest.h>

#include "data/TDaten.h"
#include "tests/report/ReportFixtures.h"
#include "tests/support/ScopedLocale.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using test::At;

// A record calibrated before (114.0 dB) and, when `after` is given, after
// the run; the Leq and the peak are judged, the short-term Leq only shown.
void Calibrated(TDaten& d, std::optional<double> after) {
  d.SetNKS(0);
  d.SetLeqFilter(0);
  d.SetCFilter(1);
  d.SetLEQDauer(1800);
  d.SetPeakWerte(2);
  d.SetMaxLEQ(99);
  d.SetMaxPeak(135);
  d.SetForceProt(1, 2, 1);
  d.SetCalTimeVor(At(2026, 5, 16, 19, 30, 0));
  d.SetCalValVor(114.0);
  if (after) {
    d.SetCalTimeNach(At(2026, 5, 16, 23, 10, 0));
    d.SetCalValNach(114.0 + *after);
  }
}

struct DriftCase {
  double delta;
  DriftVerdict verdict;
  const char* english;
  const char* german;
};

class DriftVerdicts : public test::GermanLocaleTest {};

// The limit is judged on |Δ| rounded to one decimal, as the sentence shows
// it; Δ is after minus before.
TEST_F(DriftVerdicts, JudgedOnTheRoundedDifferenceInBothLanguages) {
  const DriftCase cases[] = {
      {+0.4, DriftVerdict::Passed,
       "Calibration check passed: before and after differ by +0.4 dB (limit ±0.5 dB).",
       "Kalibrierprüfung bestanden: Abweichung vor/nach +0,4 dB (zulässig ±0,5 dB)."},
      {+0.5, DriftVerdict::Passed,
       "Calibration check passed: before and after differ by +0.5 dB (limit ±0.5 dB).",
       "Kalibrierprüfung bestanden: Abweichung vor/nach +0,5 dB (zulässig ±0,5 dB)."},
      {+0.54, DriftVerdict::Passed,
       "Calibration check passed: before and after differ by +0.5 dB (limit ±0.5 dB).",
       "Kalibrierprüfung bestanden: Abweichung vor/nach +0,5 dB (zulässig ±0,5 dB)."},
      {+0.56, DriftVerdict::Void,
       "Calibration drift of +0.6 dB exceeds ±0.5 dB: the levels are not valid as proof; shown "
       "for information with the less favourable calibration.",
       "Kalibrierabweichung +0,6 dB überschreitet ±0,5 dB: Messwerte als Nachweis nicht "
       "verwertbar, nur informativ (ungünstigere Kalibrierung)."},
      {+0.8, DriftVerdict::Void,
       "Calibration drift of +0.8 dB exceeds ±0.5 dB: the levels are not valid as proof; shown "
       "for information with the less favourable calibration.",
       "Kalibrierabweichung +0,8 dB überschreitet ±0,5 dB: Messwerte als Nachweis nicht "
       "verwertbar, nur informativ (ungünstigere Kalibrierung)."},
      {-1.2, DriftVerdict::Void,
       "Calibration drift of -1.2 dB exceeds ±0.5 dB: the levels are not valid as proof; shown "
       "for information with the less favourable calibration.",
       "Kalibrierabweichung -1,2 dB überschreitet ±0,5 dB: Messwerte als Nachweis nicht "
       "verwertbar, nur informativ (ungünstigere Kalibrierung)."},
      {-0.2, DriftVerdict::Passed,
       "Calibration check passed: before and after differ by -0.2 dB (limit ±0.5 dB).",
       "Kalibrierprüfung bestanden: Abweichung vor/nach -0,2 dB (zulässig ±0,5 dB)."},
  };
  for (const DriftCase& c : cases) {
    SCOPED_TRACE(c.delta);
    TDaten d;
    Calibrated(d, c.delta);
    const CalibrationDrift drift = JudgeCalibrationDrift(d);
    EXPECT_EQ(drift.verdict, c.verdict);
    ASSERT_TRUE(drift.driftDb);
    EXPECT_NEAR(*drift.driftDb, c.delta, 1e-9);
    EXPECT_EQ(DriftSentence(drift, kLangEnglish, FormatSettings::English()), c.english);
    EXPECT_EQ(DriftSentence(drift, kLangGerman, FormatSettings::German()), c.german);
  }
}

TEST_F(DriftVerdicts, WithoutACalibrationAfterTheDriftIsUnknown) {
  TDaten none;
  Calibrated(none, std::nullopt);
  // A calibration "after" that is not later than the one before is none.
  TDaten early;
  Calibrated(early, 0.3);
  early.SetCalTimeNach(At(2026, 5, 16, 19, 0, 0));
  for (const TDaten* d : {&none, &early}) {
    const CalibrationDrift drift = JudgeCalibrationDrift(*d);
    EXPECT_EQ(drift.verdict, DriftVerdict::NoCheckAfter);
    EXPECT_FALSE(drift.driftDb);
    EXPECT_STREQ(DriftVerdictName(drift.verdict), "no check after");
    EXPECT_EQ(DriftSentence(drift, kLangEnglish, FormatSettings::English()),
              "No calibration check after the run: the drift is unknown.");
    EXPECT_EQ(DriftSentence(drift, kLangGerman, FormatSettings::German()),
              "Keine Kalibrierprüfung nach der Messung: Abweichung unbekannt.");
    EXPECT_TRUE(LessFavourableLines(drift, *d, kLangEnglish).empty());
  }
}

TEST_F(DriftVerdicts, CalibrationsMadeDifferentlyAreNotCompared) {
  TDaten d;
  Calibrated(d, 0.1);
  DriftInputs in;
  in.before.kind = 0;
  in.after.kind = 1;
  in.before.inputVolume = 80;
  in.after.inputVolume = 65;
  in.before.audioDevice = "JACK (default)";
  in.after.audioDevice = "JACK (default)";  // the same: not a difference
  const CalibrationDrift drift = JudgeCalibrationDrift(d, in);
  EXPECT_EQ(drift.verdict, DriftVerdict::NotComparable);
  EXPECT_STREQ(DriftVerdictName(drift.verdict), "not comparable");
  EXPECT_EQ(DriftSentence(drift, kLangEnglish, FormatSettings::English()),
            "Calibration checks not comparable: the method (calibrator before, comparison after), "
            "the input volume (80 % before, 65 % after).");
  EXPECT_EQ(DriftSentence(drift, kLangGerman, FormatSettings::German()),
            "Kalibrierprüfungen nicht vergleichbar: Verfahren (vorher Kalibrator, nachher "
            "Vergleich), Eingangslautstärke (vorher 80 %, nachher 65 %).");

  // Known on one side only: nothing to compare, so comparable.
  DriftInputs oneSide;
  oneSide.before.kind = 0;
  EXPECT_EQ(JudgeCalibrationDrift(d, oneSide).verdict, DriftVerdict::Passed);

  // A check after without one before has nothing to be compared with.
  TDaten noBefore;
  Calibrated(noBefore, 0.1);
  noBefore.SetCalTimeVor(0);
  const CalibrationDrift nb = JudgeCalibrationDrift(noBefore);
  EXPECT_EQ(nb.verdict, DriftVerdict::NotComparable);
  EXPECT_EQ(DriftSentence(nb, kLangEnglish, FormatSettings::English()),
            "Calibration checks not comparable: no calibration before the run.");
}

TEST_F(DriftVerdicts, AnotherLimitIsJudgedAndShown) {
  TDaten d;
  Calibrated(d, 0.8);
  DriftInputs in;
  in.limitDb = 1.0;
  const CalibrationDrift drift = JudgeCalibrationDrift(d, in);
  EXPECT_EQ(drift.verdict, DriftVerdict::Passed);
  EXPECT_EQ(DriftSentence(drift, kLangEnglish, FormatSettings::English()),
            "Calibration check passed: before and after differ by +0.8 dB (limit ±1.0 dB).");
}

// Levels were measured with the calibration before. A higher calibration
// after raises them by the drift: a judged quantity just below its limit
// would then exceed it; a lower one changes nothing.
TEST_F(DriftVerdicts, TheLessFavourableCalibrationNamesTheVerdictsItChanges) {
  struct Case {
    double delta;
    double leqMax, leqKMax, peakMax;
    std::vector<std::string> english;
  };
  const std::string leq = LeqWindowLabel(0, 1800, true, kLangEnglish);
  const std::string peak = PeakQuantityName(1, 2, kLangEnglish);
  const Case cases[] = {
      // 99.0 + 0.8 shows 100 > 99: exceeded; the peak stays below 135.
      {+0.8,
       99.0,
       101.0,
       128.0,
       {"With the less favourable calibration, " + leq + " would be exceeded."}},
      // Already exceeded stays exceeded; the peak 134.9 + 0.8 shows 136.
      {+0.8,
       100.0,
       100.0,
       134.9,
       {"With the less favourable calibration, " + peak + " would be exceeded."}},
      // The short-term Leq is not judged, so its 99.2 is not looked at.
      {+0.8, 90.0, 99.2, 120.0, {}},
      // A lower calibration after: the measured levels are the less favourable ones.
      {-1.2, 99.0, 99.0, 134.9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    TDaten d;
    Calibrated(d, c.delta);
    d.SetLEQmax(c.leqMax, At(2026, 5, 16, 21, 0, 0));
    d.SetLEQKmax(c.leqKMax, At(2026, 5, 16, 21, 0, 0));
    d.SetPeakMax(c.peakMax, At(2026, 5, 16, 21, 0, 0));
    const CalibrationDrift drift = JudgeCalibrationDrift(d);
    ASSERT_EQ(drift.verdict, DriftVerdict::Void);
    EXPECT_EQ(LessFavourableLines(drift, d, kLangEnglish), c.english);
    const auto german = LessFavourableLines(drift, d, kLangGerman);
    ASSERT_EQ(german.size(), c.english.size());
    for (const std::string& line : german) {
      EXPECT_EQ(line.rfind("Mit der ungünstigeren Kalibrierung wäre ", 0), 0u) << line;
      EXPECT_NE(line.find(" überschritten."), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace sv
