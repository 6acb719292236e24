#include "settings/BasicSettingsRules.h"

#include <gtest/gtest.h>

#include "data/TDaten.h"
#include "texts/LangText.h"

namespace sv {
namespace {

TextLookup English() {
  return [](int row) { return GetLangText(row, kLangEnglish); };
}

TEST(BasicSettingsModel, ItemsAndGroups) {
  BasicSettingsModel m;
  EXPECT_EQ(m.GetMikroanzahl(), 1);
  EXPECT_EQ(m.GetVuAssign(), 2);
  EXPECT_FALSE(m.VuGroupEnabled());

  m.SetMikroanzahl(2, true);
  EXPECT_EQ(m.MicItem(), 1);
  EXPECT_TRUE(m.VuGroupEnabled());
  EXPECT_TRUE(m.MicGroupEnabled());
  m.SetMikroanzahl(3, false);  // refused: nothing changes
  EXPECT_EQ(m.GetMikroanzahl(), 2);
  EXPECT_TRUE(m.MicGroupEnabled());
  m.SetMikroanzahl(1, false);
  EXPECT_FALSE(m.VuGroupEnabled());
  EXPECT_FALSE(m.MicGroupEnabled());

  const std::pair<int, int> vuItems[] = {{1, 1}, {2, 0}, {3, 2}, {0, -1}, {7, -1}};
  for (auto [value, item] : vuItems) {
    m.setVuAssign(value);
    EXPECT_EQ(m.GetVuAssign(), value);
    EXPECT_EQ(m.VuItem(), item) << value;
  }
  const std::pair<int, int> clicks[] = {{0, 2}, {1, 1}, {2, 3}};
  for (auto [item, value] : clicks) {
    m.ClickVuItem(item);
    EXPECT_EQ(m.GetVuAssign(), value);
  }
  m.ClickMicItem(1);
  EXPECT_EQ(m.GetMikroanzahl(), 2);
  EXPECT_TRUE(m.VuGroupEnabled());
  m.ClickMicItem(0);
  EXPECT_EQ(m.GetMikroanzahl(), 1);
  EXPECT_FALSE(m.VuGroupEnabled());
}

TEST(BasicSettingsApply, CountChangeAsksOnlyAfterTheFirstConfirmation) {
  struct Case {
    const char* what;
    bool confirmed, oldTwo;
    int newCount;
    Answer answer;
    int askedRow;  // 0: no question
    bool wantTwo, wantStore, calCleared, korrCleared;
  };
  const Case cases[] = {
      {"first start, one to two: no question", false, false, 2, Answer::Yes, 0, true, true, false,
       false},
      {"first start, unchanged: stored anyway", false, false, 1, Answer::Yes, 0, false, true, false,
       false},
      {"to two, yes", true, false, 2, Answer::Yes, 186, true, true, true, true},
      {"to two, no", true, false, 2, Answer::No, 186, false, false, false, false},
      {"to one, yes", true, true, 1, Answer::Yes, 188, false, true, false, true},
      {"to one, no", true, true, 1, Answer::No, 188, true, false, false, false},
      {"unchanged", true, true, 2, Answer::Yes, 0, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDaten setup;
    setup.InitValues();
    setup.SetCalTimeVor(46000.5);
    setup.SetCalTimeNach(46000.7);
    setup.SetCalArt(0);
    setup.SetKorrArt(2);
    setup.SetKorrTime(46000.6);
    ScriptedNotices notices;
    notices.QueueAnswer(c.answer);
    BasicSettingsChange in;
    in.confirmedBefore = c.confirmed;
    in.oldTwoMics = c.oldTwo;
    in.newCount = c.newCount;
    const BasicSettingsOutcome out = ApplyBasicSettings(in, notices, setup, English());
    const auto log = notices.Log();
    if (c.askedRow == 0) {
      EXPECT_TRUE(log.empty());
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].caption, "Change the amount of mics used");
      EXPECT_EQ(log[0].text, GetLangText(c.askedRow, kLangEnglish));
    }
    EXPECT_EQ(out.useTwoMics, c.wantTwo);
    EXPECT_EQ(out.storeCount, c.wantStore);
    EXPECT_EQ(out.channelModeArg, c.wantTwo ? 3 : 1);
    EXPECT_EQ(setup.GetCalTimeVor() == 0 && setup.GetCalTimeNach() == 0 && setup.GetCalArt() == -1,
              c.calCleared);
    if (!c.calCleared) {
      EXPECT_EQ(setup.GetCalTimeVor(), 46000.5);
      EXPECT_EQ(setup.GetCalArt(), 0);
    }
    EXPECT_EQ(setup.GetKorrArt() == -1 && setup.GetKorrTime() == 0, c.korrCleared);
    EXPECT_FALSE(out.vuChanged);
  }
}

TEST(BasicSettingsApply, MeterAssignmentChange) {
  TDaten setup;
  ScriptedNotices notices;
  BasicSettingsChange in;
  in.confirmedBefore = true;
  in.oldVuAssign = 2;
  in.newVuAssign = 3;
  const BasicSettingsOutcome out = ApplyBasicSettings(in, notices, setup, English());
  EXPECT_TRUE(out.vuChanged);
  EXPECT_EQ(out.vuAssign, 3);
  EXPECT_FALSE(out.storeCount);
}

}  // namespace
}  // namespace sv
