#include <gtest/gtest.h>

#include "remote/TIpHandling.h"
#include "settings/ProgramOptionsRules.h"
#include "texts/LangText.h"

namespace sv {
namespace {

TEST(ProgramOptionsLists, StoredValuesSelectTheirItemOrTheFallback) {
  EXPECT_EQ(SelectWindowPage(6), 6);
  EXPECT_EQ(SelectWindowPage(7), 7);  // "Regulations watched"
  EXPECT_EQ(SelectWindowPage(8), 0);
  EXPECT_EQ(SelectWindowPage(-1), 0);
  // Display boxes: each box has its own fallback item.
  EXPECT_EQ(DisplayItemFor(12, 0), 4);
  EXPECT_EQ(DisplayItemFor(15, 0), 5);
  EXPECT_EQ(DisplayItemFor(14, 0), 15);
  for (int fallback : {0, 1, 2, 3}) EXPECT_EQ(DisplayItemFor(99, fallback), fallback);
  struct Rlz {
    double stored;
    int item;
  } rlz[] = {{0.25, 0}, {0.5, 1}, {1, 2}, {5, 6}, {0, 7}, {1.5, 2}, {-1, 2}};
  for (const Rlz& c : rlz) EXPECT_EQ(RlzItemFor(c.stored), c.item) << c.stored;
  const std::pair<int, int> ae[] = {{10, 0}, {5, 1}, {0, 5}, {-1, 6}, {7, 5}};
  for (auto [v, item] : ae) EXPECT_EQ(AeLimitItemFor(v), item) << v;
  const std::pair<int, int> iv[] = {{1, 0}, {10, 3}, {300, 8}, {7, 3}};
  for (auto [v, item] : iv) EXPECT_EQ(IntervalItemFor(v), item) << v;
}

TEST(ProgramOptionsFileNames, TheTwoBoxesExcludeEachOtherAndGateAutoStart) {
  using F = FileNameChecks;
  struct Case {
    const char* what;
    F before;
    int click;  // 0 auto file name, 1 fixed file name
    bool checked;
    F after;
  } cases[] = {
      {"fixed while auto", {true, false, true, true}, 1, true, {false, true, true, true}},
      {"auto while fixed", {false, true, true, true}, 0, true, {true, false, true, true}},
      {"auto off, nothing left", {true, false, true, true}, 0, false, {false, false, false, false}},
      {"fixed off, nothing left",
       {false, true, true, true},
       1,
       false,
       {false, false, false, false}},
      {"auto on again: enabled, unchecked",
       {false, false, false, false},
       0,
       true,
       {true, false, false, true}},
  };
  for (const Case& c : cases) {
    const F got = c.click == 0 ? ClickAutoFileName(c.before, c.checked)
                               : ClickUseFileName(c.before, c.checked);
    EXPECT_EQ(got, c.after) << c.what;
  }
}

TEST(ProgramOptionsFileNames, LongNamesShowTheirLast64Characters) {
  EXPECT_EQ(FileLabel("File", "/a/b.SVM"), "File: /a/b.SVM");
  const std::string n64(64, 'x');
  EXPECT_EQ(FileLabel("Folder", n64), "Folder: " + n64);
  EXPECT_EQ(FileLabel("Folder", "/" + n64), "Folder: ..." + n64);
  // Characters, not bytes: a name of 64 umlauts is shown whole.
  std::string umlauts;
  for (int i = 0; i < 64; ++i) umlauts += "\xC3\xA4";
  EXPECT_EQ(FileLabel("F", umlauts), "F: " + umlauts);
  EXPECT_EQ(FileLabel("F", "\xC3\xA4" + umlauts), "F: ..." + umlauts);
}

TEST(ProgramOptionsRecording, BarsAndLabels) {
  EXPECT_EQ(RecordingBarLabel(4, 884, kLangEnglish), "4s " + GetLangText(884, kLangEnglish));
  EXPECT_FALSE(RecordingBarsEnabled(false));
  const std::pair<int, int> max[] = {{60, 60}, {5, 10}, {500, 120}, {64, 60}, {65, 70}};
  for (auto [in, out] : max) EXPECT_EQ(RecMaxShown(in), out) << in;
  EXPECT_EQ(RecVorShown(0), 1);
  EXPECT_EQ(RecNachShown(0), 1);
}

TEST(ProgramOptionsValuesTest, FromAndBackToTheSettings) {
  ProgramSettings s;
  s.rlz = 1.5;
  s.oben = 99;
  s.untenR = 13;
  s.blinkmode = 9;
  s.autoFileName = false;
  s.fileName = false;
  s.autoStart = true;
  TIpHandling ips(TANetInfo{{"127.0.0.1", "lo: loopback"}, {"10.0.0.2", "eth0: wired"}});
  ips.SetIpState(1, true);
  const ProgramOptionsValues v = OptionsFromSettings(s, 7, &ips);
  EXPECT_EQ(v.rlz, 1.0);
  EXPECT_EQ(v.oben, 0);
  EXPECT_EQ(v.untenR, 13);
  EXPECT_EQ(v.blinkmode, 0);
  EXPECT_FALSE(v.files.autoStart);
  EXPECT_FALSE(v.files.autoStartEnabled);
  EXPECT_EQ(v.drawInterval, 10);
  EXPECT_EQ(v.ipStates, (std::vector<bool>{false, true}));

  ProgramSettings back;
  OptionsToSettings(v, back);
  EXPECT_EQ(back.rlz, 1.0);
  EXPECT_EQ(back.oben, 0);
  EXPECT_FALSE(back.autoStart);
  // Every other value travels unchanged.
  ProgramSettings plain;
  OptionsToSettings(OptionsFromSettings(plain, 10, nullptr), back);
  ProgramSettings expected = plain;
  EXPECT_EQ(back.oben, expected.oben);
  EXPECT_EQ(back.recMax, expected.recMax);
  EXPECT_EQ(back.druckGitter, expected.druckGitter);

  ProgramOptionsValues w = v;
  w.ipStates = {true, false, true};  // one more than the list: ignored
  OptionsToIpList(w, ips);
  EXPECT_TRUE(ips.GetIpState(0));
  EXPECT_FALSE(ips.GetIpState(1));
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// The frequency weighting: the stored name, the list's item and back; an
// unknown name is the fixed filters.
TEST(ProgramOptionsWeighting, StoredNameSelectsItsItem) {
  struct Case {
    const char* stored;
    int item;
    const char* back;
  } cases[] = {{"fixed", 0, "fixed"}, {"iec", 1, "iec"}, {"IEC", 0, "fixed"}, {"", 0, "fixed"}};
  for (const Case& c : cases) {
    ProgramSettings s;
    s.weighting = c.stored;
    const ProgramOptionsValues v = OptionsFromSettings(s, 10, nullptr);
    EXPECT_EQ(WeightingItemFor(v.weighting), c.item) << c.stored;
    ProgramSettings back;
    OptionsToSettings(v, back);
    EXPECT_EQ(back.weighting, c.back) << c.stored;
  }
  EXPECT_EQ(WeightingForItem(1), FrequencyWeighting::Iec);
  EXPECT_EQ(WeightingForItem(0), FrequencyWeighting::Fixed);
  EXPECT_NE(WeightingItemText(1, kLangGerman), WeightingItemText(1, kLangEnglish));
  EXPECT_NE(WeightingNote(kLangGerman).find("96 kHz"), std::string::npos);
  EXPECT_NE(WeightingNote(kLangEnglish).find("96 kHz"), std::string::npos);
}

}  // namespace
}  // namespace sv
