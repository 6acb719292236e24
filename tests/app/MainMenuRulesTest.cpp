#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/MainMenuRules.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using M = MenuItem;

// Items named in neither list are not checked, so an empty list asserts nothing about the others.
struct Case {
  const char* name;
  MenuInputs in;
  std::vector<M> hidden;
  std::vector<M> shown;
};

MenuInputs Idle() {
  return {};
}
MenuInputs Running() {
  MenuInputs in;
  in.running = true;
  return in;
}

TEST(MainMenuRules, VisibilityIdleAndRunning) {
  MenuInputs twoMics = Idle();
  twoMics.twoMicrophones = true;
  MenuInputs mode2 = Idle();
  mode2.correctionMode = 2;
  MenuInputs mode2Running = Running();
  mode2Running.correctionMode = 2;
  // ResetVuPeakHold appears with a release time of 0; the idle row expects it hidden, so the
  // default must differ from 0.
  MenuInputs hold = Idle();
  hold.releaseTime = 0;
  // Used in both directions: the idle row expects these items shown, the running row expects them
  // hidden.
  const std::vector<M> idleOnly = {
      M::StartMeasurement, M::SelectLimits,        M::MenuSettings,        M::Description,
      M::PlaceOfImmission, M::PlaceOfMeasurement,  M::PrintReportFromFile, M::Options,
      M::ResetAllSettings, M::RestoreCrashedReport};
  std::vector<M> idleShown = idleOnly;
  idleShown.push_back(M::ShowReport);
  std::vector<M> runningShown = {M::StopMeasurement, M::ShowReport};
  // Correction mode 2 hides PlaceOfMeasurement even at rest, while PlaceOfImmission still follows
  // the idle rule, so a run hides both.
  const Case cases[] = {
      {"idle",
       Idle(),
       {M::StopMeasurement, M::LoudestPointReference, M::ResetVuPeakHold},
       idleShown},
      {"running", Running(), idleOnly, runningShown},
      {"two microphones", twoMics, {}, {M::LoudestPointReference, M::LoudestPointMeasurement}},
      {"correction mode 2", mode2, {M::PlaceOfMeasurement}, {M::PlaceOfImmission}},
      {"correction mode 2 running",
       mode2Running,
       {M::PlaceOfMeasurement, M::PlaceOfImmission},
       {M::StopMeasurement}},
      {"meters hold the peak", hold, {}, {M::ResetVuPeakHold}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MainMenuState s = ComputeMainMenu(c.in);
    for (M m : c.hidden) EXPECT_FALSE(s[m].visible) << "item " << static_cast<int>(m);
    for (M m : c.shown) EXPECT_TRUE(s[m].visible) << "item " << static_cast<int>(m);
  }
}

TEST(MainMenuRules, PrintLastReportNeedsTheFileAndNoRun) {
  // Must come before the rows, which fetch their expected hint text while they are built.
  SetCurrentLanguage(kLangEnglish);
  struct Row {
    bool running, exists;
    bool enabled;
    std::string hint;
  };
  // The hint depends on the file alone, enabling on both: during a run an existing file still
  // shows its path on a disabled item.
  const Row rows[] = {
      {false, true, true, "/m/a.svm"},
      {false, false, false, GetLangText(109)},
      {true, true, false, "/m/a.svm"},
      {true, false, false, GetLangText(109)},
  };
  for (const Row& r : rows) {
    MenuInputs in;
    in.running = r.running;
    in.lastProtExists = r.exists;
    in.lastProt = "/m/a.svm";
    const MainMenuState s = ComputeMainMenu(in);
    EXPECT_EQ(s[M::PrintLastReport].enabled, r.enabled) << r.running << r.exists;
    EXPECT_EQ(s.printLastHint, r.hint);
  }
}

TEST(MainMenuRules, ReadinessInformationOnlyWhenIdleAndNotReady) {
  struct Row {
    bool running;
    int readiness;
    bool show;
    int text, button, action;
  };
  // Idle with readiness 2 expects text row 86, button row 85 and action 6; readiness 4 during a
  // run expects the same zeros as readiness 1.
  const Row rows[] = {
      {false, 1, false, 0, 0, 0},  {false, 2, true, 86, 85, 6}, {false, 3, true, 84, 83, 5},
      {false, 4, true, 82, 81, 1}, {true, 4, false, 0, 0, 0},
  };
  for (const Row& r : rows) {
    MenuInputs in;
    in.running = r.running;
    in.readiness = r.readiness;
    const ReadinessInfo ri = ComputeMainMenu(in).readinessInfo;
    EXPECT_EQ(ri.show, r.show) << r.readiness;
    EXPECT_EQ(ri.textRow, r.text);
    EXPECT_EQ(ri.buttonRow, r.button);
    EXPECT_EQ(ri.action, r.action);
  }
}

TEST(MainMenuRules, ChecksFollowLanguageLayoutAndFont) {
  MenuInputs in;
  in.language = kLangGerman;
  in.isDay = false;
  // Written in lower case, unlike the font's own spelling, and the item must be checked all the
  // same.
  in.fontName = "comic sans ms";
  const MainMenuState s = ComputeMainMenu(in);
  EXPECT_TRUE(s[M::LanguageGerman].checked);
  EXPECT_FALSE(s[M::LanguageEnglish].checked);
  EXPECT_TRUE(s[M::Night].checked);
  EXPECT_FALSE(s[M::Day].checked);
  EXPECT_TRUE(s[M::FontComicSans].checked);
  EXPECT_FALSE(s[M::FontVerdana].checked);
}

// The two loudest-point entries: checked by the running search, usable
// only with usable inputs and running audio, but a running search can
// always be left.
TEST(MainMenuRules, LoudestPointEntries) {
  struct Row {
    bool audio;
    int readiness, search;
    bool enabled, micChecked, refChecked;
  };
  const Row rows[] = {
      {true, 1, 0, true, false, false},   {true, 4, 0, false, false, false},
      {false, 1, 0, false, false, false}, {true, 2, 1, true, true, false},
      {true, 1, 2, true, false, true},    {false, 4, 2, true, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.audio << "/" << r.readiness << "/" << r.search);
    MenuInputs in;
    in.twoMicrophones = true;
    in.calibrationEnabled = r.audio && r.readiness != 4;
    in.readiness = r.readiness;
    in.loudestPoint = r.search;
    const MainMenuState s = ComputeMainMenu(in);
    EXPECT_EQ(s[M::LoudestPointMeasurement].enabled, r.enabled);
    EXPECT_EQ(s[M::LoudestPointReference].enabled, r.enabled);
    EXPECT_EQ(s[M::LoudestPointMeasurement].checked, r.micChecked);
    EXPECT_EQ(s[M::LoudestPointReference].checked, r.refChecked);
  }
}

TEST(MainMenuRules, EveryItemHasACaption) {
  SetCurrentLanguage(kLangEnglish);
  // Casting the index works only while the items are numbered from 0 without gaps.
  for (std::size_t i = 0; i < kMenuItemCount; ++i) {
    const std::string c = MenuCaption(static_cast<M>(i));
    EXPECT_FALSE(c.empty()) << i;
    EXPECT_EQ(c.find("Invalid"), std::string::npos) << i;
  }
  EXPECT_EQ(MenuCaption(M::StartMeasurement), "Start Measurement");
  EXPECT_EQ(MenuCaption(M::Exit), "Exit");
}

}  // namespace
}  // namespace sv
