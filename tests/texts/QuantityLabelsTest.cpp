#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "texts/LangText.h"

namespace sv {
namespace {

// 0 stands for A and 1 for C; other numbers, negative ones included, give the name without a
// letter instead of an error.
TEST(QuantityNames, LeqAndUnitNamesByWeighting) {
  EXPECT_EQ(LeqQuantityName(0), "LAeq");
  EXPECT_EQ(LeqQuantityName(1), "LCeq");
  EXPECT_EQ(LeqQuantityName(2), "Leq");
  EXPECT_EQ(LeqQuantityName(-1), "Leq");
  EXPECT_EQ(LevelUnitName(0), "dB(A)");
  EXPECT_EQ(LevelUnitName(1), "dB(C)");
  EXPECT_EQ(LevelUnitName(2), "dB");
  EXPECT_EQ(LevelUnitName(99), "dB");
}

// The weighting gives the letter and the code gives the word: 2 is peak, 1680 impulse, 6000 fast
// and 48000 slow. Unlisted codes such as 5 add no word. Only the impulse word differs between the
// languages, and with no language chosen the English one is used.
TEST(QuantityNames, PeakNames) {
  struct Case {
    int weighting, code, language;
    const char* name;
  };
  const std::vector<Case> cases = {
      {1, 2, kLangEnglish, "LCpeak"},     {0, 6000, kLangEnglish, "LAfast"},
      {0, 48000, kLangGerman, "LAslow"},  {2, 2, kLangGerman, "Lpeak"},
      {1, 1680, kLangGerman, "LCimpuls"}, {1, 1680, kLangEnglish, "LCimpulse"},
      {0, 5, kLangEnglish, "LA"},         {0, 5, kLangGerman, "LA"},
      {7, 0, kLangEnglish, "L"},          {1, 1680, kLangNotChosen, "LCimpulse"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PeakQuantityName(c.weighting, c.code, c.language), c.name)
        << c.weighting << "/" << c.code << "/" << c.language;
  }
}

TEST(QuantityNames, PeakWordFollowsCurrentLanguage) {
  // The current language belongs to the whole process, so it is kept and put back for the tests
  // that follow.
  const int before = CurrentLanguage();
  SetCurrentLanguage(kLangGerman);
  EXPECT_EQ(PeakQuantityName(1, 1680), "LCimpuls");
  SetCurrentLanguage(kLangEnglish);
  EXPECT_EQ(PeakQuantityName(1, 1680), "LCimpulse");
  SetCurrentLanguage(before);
}

// The sign of the window gives the mode: above zero is fixed, zero and below is moving, and -2
// stands for the whole measurement and never shows a mode. Lengths up to 60 seconds are shown in
// seconds, longer ones in whole minutes rounded down: 61 and 119 both give 1min. INT_MIN has no
// positive counterpart in int; its magnitude 2147483648 / 60 gives 35791394.
TEST(QuantityNames, WindowLabels) {
  struct Case {
    int weighting, window;
    bool withMode;
    int language;
    const char* label;
  };
  const std::vector<Case> cases = {
      {0, 60, true, kLangEnglish, "LAeq60s (Fixed)"},
      {0, 61, true, kLangEnglish, "LAeq1min (Fixed)"},
      {1, -1800, true, kLangEnglish, "LCeq30min (Moving)"},
      {2, 0, true, kLangEnglish, "Leq0s (Moving)"},
      {0, -2, true, kLangEnglish, "LAeq of the whole measurement"},
      {0, -2, false, kLangGerman, "LAeq der gesamten Messung"},
      {0, 1800, true, kLangGerman, "LAeq30min (Raster)"},
      {0, -600, true, kLangGerman, "LAeq10min (Gleitend)"},
      {0, 10, false, kLangEnglish, "LAeq10s"},
      {0, 1800, false, kLangEnglish, "LAeq30min"},
      {0, 119, false, kLangEnglish, "LAeq1min"},
      {0, -60, false, kLangEnglish, "LAeq60s"},
      {0, -61, true, kLangEnglish, "LAeq1min (Moving)"},
      {1, 7200, false, kLangEnglish, "LCeq120min"},
      {0, -3, true, kLangEnglish, "LAeq3s (Moving)"},
      {0, INT_MIN, false, kLangEnglish, "LAeq35791394min"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeqWindowLabel(c.weighting, c.window, c.withMode, c.language), c.label)
        << c.weighting << "/" << c.window << "/" << c.withMode << "/" << c.language;
  }
}

TEST(QuantityNames, ArtNetNoticeNamesTheOwner) {
  EXPECT_NE(ArtNetNotice().find("Artistic Licence Holdings Ltd"), std::string::npos);
  EXPECT_NE(ArtNetNotice().find("Art-Net"), std::string::npos);
}

class DisplayCaptionTest : public ::testing::Test {
 protected:
  // The long window M1 is 1800 s fixed and the short one M2 is 10 s, both A-weighted. With 10 s
  // collected the short one counts as full. The input is built anew for each test, so changes do
  // not carry over.
  DisplayCaptionTest() {
    in.idM1 = 0;
    in.paM1 = 1800;
    in.idM2 = 0;
    in.paM2 = 10;
    in.sekFertig = 10;
    in.format = FormatSettings::German();
  }
  std::string En(int id) const { return DisplayValueCaption(id, in, kLangEnglish); }
  std::string De(int id) const { return DisplayValueCaption(id, in, kLangGerman); }
  DisplayCaptionInput in;
};

TEST_F(DisplayCaptionTest, CaptionsWhileIdle) {
  // Ids 1, 5, 6, 9 and 11 take the short window, while 12 always says 120min and takes only the
  // weighting from M1. Id 0 has a text of its own; ids between or outside the known ones give an
  // empty caption.
  const std::vector<std::pair<int, const char*>> cases = {
      {0, "No Display Selected"},
      {1, "LAeq10s"},
      {2, "LAeq30min (Fixed)"},
      {3, "LAeq30min (Fixed)"},
      {4, "Expectation Value (LAeq30min)"},
      {5, "Expectation Value (LAeq10s)"},
      {6, "Max LAeq10s of the measurement"},
      {7, "Max LAeq30min of the measurement"},
      {8, "To Give (LAeq30min)"},
      {9, "To Give (LAeq10s)"},
      {10, "To Give (Expectation Value LAeq30min)"},
      {11, "To Give (Expectation Value LAeq10s)"},
      {12, "LAeq120min"},
      {13, "RMS Fast"},
      {14, "RMS Slow"},
      {15, "LAeq of the whole measurement"},
      {101, "Peak RMS Slow"},
      {102, "Related to Peak"},
      {16, ""},
      {-1, ""},
      {100, ""},
  };
  for (const auto& [id, caption] : cases) EXPECT_EQ(En(id), caption) << id;
}

TEST_F(DisplayCaptionTest, GermanCaptions) {
  in.idM1 = 1;
  // 3600 s is 60min, and the minus sign makes it moving. Caption 6 below stays with LAeq10s
  // because it describes M2, which is unchanged.
  in.paM1 = -3600;
  EXPECT_EQ(De(2), "LCeq60min (Gleitend)");
  EXPECT_EQ(De(4), "Erwartungswert (LCeq60min)");
  EXPECT_EQ(De(6), "Max. LAeq10s der Messung");
  EXPECT_EQ(De(12), "LCeq120min");
  EXPECT_EQ(De(15), "LCeq der gesamten Messung");
  EXPECT_EQ(De(0), "Keine Anzeige ausgewählt");
}

TEST_F(DisplayCaptionTest, ShortTermLeqShowsCollectedSecondsUntilTheWindowIsFull) {
  in.sekFertig = 3;
  EXPECT_EQ(En(1), "LAeq10s (3 Seconds)");
  EXPECT_EQ(De(1), "LAeq10s (3 Sekunden)");
  in.sekFertig = 9;
  EXPECT_EQ(En(1), "LAeq10s (9 Seconds)");
  in.sekFertig = 10;
  EXPECT_EQ(En(1), "LAeq10s");
  // Marked while the window fills, in both languages.
  in.leqKFilling = true;
  in.sekFertig = 4;
  EXPECT_EQ(En(1), "LAeq10s (filling, 4 Seconds)");
  EXPECT_EQ(De(1), "LAeq10s (füllt sich, 4 Sekunden)");
}

TEST_F(DisplayCaptionTest, LongLeqShowsElapsedPercentWhileMeasuring) {
  in.measuring = true;
  // The percentage is cut, not rounded: 0.4599 gives 45.99 and so 45%.
  in.leqFactor = 0.4599;
  EXPECT_EQ(En(2), "LAeq30min (Fixed), Current: 45%");
  EXPECT_EQ(De(3), "LAeq30min (Raster), aktuell: 45%");
  in.leqFactor = 0.0;
  EXPECT_EQ(En(2), "LAeq30min (Fixed), Current: 0%");
  // Not-a-number must come out as 0%, since converting it to an integer is undefined in C++.
  in.leqFactor = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(En(2), "LAeq30min (Fixed), Current: 0%");
  // Over the whole measurement there is no window to fill, so no percentage is shown even while
  // measuring.
  in.paM1 = -2;
  in.leqFactor = 0.5;
  EXPECT_EQ(En(2), "LAeq of the whole measurement");
}

TEST_F(DisplayCaptionTest, MaximumOfLongLeqShowsItsTimeWhileMeasuring) {
  in.measuring = true;
  // The date has the German form in both languages, because it comes from in.format and not from
  // the caption language.
  in.leqMaxTime = EncodeDateTime({2026, 12, 15}, {21, 30, 5, 0});
  EXPECT_EQ(En(7), "Max LAeq30min of the measurement: 15.12.2026 21:30:05");
  EXPECT_EQ(De(7), "Max. LAeq30min der Messung: 15.12.2026 21:30:05");
  in.paM1 = -2;
  EXPECT_EQ(En(7), "Max LAeq of the whole measurement: 15.12.2026 21:30:05");
  // The stored time is still there; only the end of the run takes it out of the caption.
  in.measuring = false;
  EXPECT_EQ(En(7), "Max LAeq of the whole measurement");
}

}  // namespace
}  // namespace sv
