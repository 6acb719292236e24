#include <gtest/gtest.h>

#include "data/TSvPresetHandler.h"
#include "settings/MeasurementOptionsRules.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

TEST(MeasurementOptionsLists, LeqWindowSelectionTranslatesOldPositionsAndFallsBack) {
  struct Case {
    int stored;
    int shownValue;
  } cases[] = {
      {1, 3600},  {0, 1800},      {2, -60},     {3, -300},   {4, -600},
      {5, -1800}, {6, -3600},     {-30, -3600}, {30, -3600}, {-2, -2},
      {45, 1800}, {-7200, -7200}, {7200, 7200}, {-31, 1800}, {31, 1800},
  };
  for (const Case& c : cases) {
    const int i = LeqTimeIndexFor(c.stored);
    EXPECT_EQ(LeqTimeEntries()[static_cast<std::size_t>(i)].value, c.shownValue) << c.stored;
  }
  EXPECT_EQ(LeqTimeEntries().size(), 15u);
  EXPECT_EQ(LeqTimeEntries()[14], (OptionEntry{716, -2}));
}

TEST(MeasurementOptionsLists, DurationListFollowsTheLeqWindow) {
  struct Case {
    int window;
    std::vector<int> values;
  } cases[] = {
      {1800, {0}},
      {-300, {0, 99, 10, 30, 60}},
      {-600, {0, 99, 30, 60}},
      {-1800, {0, 99, 60}},
      {-3600, {0, 99}},
      {-7200, {0, 99}},
      {-2, {0, 99, 10, 30, 60}},
  };
  for (const Case& c : cases) {
    std::vector<int> got;
    for (const OptionEntry& e : DurationEntries(c.window)) got.push_back(e.value);
    EXPECT_EQ(got, c.values) << c.window;
    EXPECT_EQ(DurationEnabled(c.window), c.window < 0);
  }
  EXPECT_EQ(DurationEntries(-300)[0].textRow, 309);
  // A stored 30 survives a 10-minute moving window, not a 30-minute one.
  EXPECT_EQ(DurationAfterRebuild(-600, 30), 30);
  EXPECT_EQ(DurationAfterRebuild(-1800, 30), 0);
  EXPECT_EQ(MessZeitResult(1800, 30), 0);
  EXPECT_EQ(MessZeitResult(-600, 30), 30);
}

TEST(MeasurementOptionsLists, LimitsRoundHalvesToEven) {
  const std::pair<double, int> cases[] = {{99.5, 100}, {98.5, 98}, {99.4, 99},
                                          {-0.5, 0},   {-1.5, -2}, {130.0, 130}};
  for (auto [in, out] : cases) EXPECT_EQ(RoundLimit(in), out) << in;
}

TEST(MeasurementOptionsLists, ShowingReplacesValuesNoListOffers) {
  TSvPreset p;
  p.paM2 = 7;
  p.paM3 = 3;
  p.idM1 = 5;
  p.idM3 = 9;
  p.naKoS = 4;
  p.paM1 = 45;
  p.geM1 = 94.5;
  const UserPresetView v = ShowUserPreset(p);
  EXPECT_EQ(v.preset.paM2, 10);
  EXPECT_EQ(Leq10Entries()[static_cast<std::size_t>(v.leq10Index)].value, 10);
  EXPECT_EQ(v.preset.paM3, 1680);
  EXPECT_EQ(v.mittelungIndex, 1);
  EXPECT_EQ(v.preset.idM1, 0);
  EXPECT_EQ(v.filterIndex, 0);
  EXPECT_EQ(v.preset.idM3, 1);
  EXPECT_EQ(v.peakModeIndex, 1);
  EXPECT_EQ(v.preset.naKoS, 0);
  EXPECT_EQ(v.nksIndex, 0);
  EXPECT_EQ(v.preset.paM1, 45);  // shown as 30 minutes fixed, kept until a window is picked
  EXPECT_EQ(v.leqTimeIndex, 4);
  EXPECT_EQ(v.geM1, 94);

  // Values the lists have stay.
  TSvPreset q;
  q.paM3 = 48000;
  q.idM3 = 2;
  q.naKoS = 2;
  const UserPresetView w = ShowUserPreset(q);
  EXPECT_EQ(w.preset, q);
  EXPECT_EQ(w.mittelungIndex, 3);
  EXPECT_EQ(w.peakModeIndex, 2);
  EXPECT_EQ(w.nksIndex, 2);
}

TEST(MeasurementOptionsLists, EndDirectFollowsCalibrationAfter) {
  struct Case {
    bool kalNach, endDirect;
    EndDirectState want;
  } cases[] = {{true, true, {false, false}},
               {true, false, {false, false}},
               {false, true, {true, true}},
               {false, false, {true, false}}};
  for (const Case& c : cases) EXPECT_EQ(EndDirectFor(c.kalNach, c.endDirect), c.want);
}

class DescriptionPanelTest : public test::GermanLocaleTest {
 protected:
  DescriptionPanelTest() { SetCurrentLanguage(kLangEnglish); }
  static std::string At(const std::vector<DescriptionItem>& items, int row, bool right) {
    for (const DescriptionItem& i : items)
      if (i.row == row && i.right == right) return i.text;
    return "<none>";
  }
};

TEST_F(DescriptionPanelTest, BuiltInPresetRows) {
  TSvPreset p;  // stM1 1, stM2 2, stM3 1
  p.naKoS = 1;
  const auto items = DescriptionPanel(p, kLangEnglish, ',');
  EXPECT_EQ(At(items, 0, true), "DIN 15905-5");
  EXPECT_EQ(At(items, 2, true), TSvPresetHandler::GetInfo(p, 1));
  EXPECT_EQ(At(items, 3, true), "99,0dB(A)");
  EXPECT_EQ(At(items, 2, false), "First Limit:");
  EXPECT_EQ(At(items, 3, false), "Maximum value:");
  EXPECT_EQ(At(items, 5, true), TSvPresetHandler::GetInfo(p, 3));
  EXPECT_EQ(At(items, 6, true), "135,0dB(C)");
  EXPECT_EQ(At(items, 8, true), TSvPresetHandler::GetInfo(p, 2));
  EXPECT_EQ(At(items, 5, false), "Second Limit:");
  EXPECT_EQ(At(items, 6, false), "Maximum value:");
  EXPECT_EQ(At(items, 8, false), GetLangText(824, kLangEnglish) + ":");
  EXPECT_EQ(At(items, 10, true), GetLangText(825, kLangEnglish));
  EXPECT_EQ(items.size(), 12u);  // seven values, five labels
}

TEST_F(DescriptionPanelTest, BlocksMoveWithTheEvaluationStates) {
  struct Case {
    int stM1, stM2, stM3;
    int blockStart;
    int blockLabelRow;  // text row of the left column at the block start
    int noticeRow;      // the row of entry 825
  } cases[] = {
      {2, 2, 1, 4, 820, 9},                         // a peak limit alone is labelled "First Limit"
      {1, 1, 2, 5, 821, 10},                        // short-term Leq judged
      {2, 1, 2, 4, 820, 9},  {1, 2, 2, 5, 824, 8},  // nothing judged in the block
      {2, 2, 2, 4, 824, 7},
  };
  for (const Case& c : cases) {
    TSvPreset p;
    p.stM1 = c.stM1;
    p.stM2 = c.stM2;
    p.stM3 = c.stM3;
    const auto items = DescriptionPanel(p, kLangEnglish, '.');
    EXPECT_EQ(At(items, c.blockStart, false), GetLangText(c.blockLabelRow, kLangEnglish) + ":")
        << c.stM1 << c.stM2 << c.stM3;
    EXPECT_EQ(At(items, c.noticeRow, true), GetLangText(825, kLangEnglish))
        << c.stM1 << c.stM2 << c.stM3;
    EXPECT_EQ(At(items, 3, true) != "<none>", c.stM1 == 1);
  }
}

TEST(MeasurementOptionsPresetList, UserFilesAreFramedAndTheUserEntryComesLast) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "ship");
  std::filesystem::create_directories(dir / "user");
  TSvPresetHandler h(dir / "ship", dir / "user");
  TSvPreset p;
  p.InfoE = "Club night";
  p.InfoD = "Klubnacht";
  h.SetPreset(TSvPresetHandler::kUserId, p);
  ASSERT_TRUE(h.SavePresetToFile((dir / "user" / "club.sup").string(), TSvPresetHandler::kUserId));
  h.ScanForData();
  const auto c = PresetChoices(h, kLangEnglish);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].text, "* Club night *");
  EXPECT_EQ(c[0].id, 0);
  EXPECT_EQ(c[1].text, GetLangText(826, kLangEnglish));
  EXPECT_EQ(c[1].id, -2);
  EXPECT_EQ(PresetChoiceIndex(c, -2), 1);
  EXPECT_EQ(PresetChoiceIndex(c, 7), 0);
}

}  // namespace
}  // namespace sv
