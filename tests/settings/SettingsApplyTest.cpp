#include <gtest/gtest.h>

#include <cerrno>

#include "audio/AudioMaster.h"
#include "data/TDaten.h"
#include "platform/MainCommand.h"
#include "remote/TIpHandling.h"
#include "settings/AudioSetup.h"
#include "settings/ProgramOptionsApply.h"
#include "settings/ProgramOptionsRules.h"
#include "settings/SetupRecordFile.h"
#include "tests/session/SessionRig.h"

namespace sv {
namespace {

using test::SessionRig;

constexpr const char* kKey = "Software\\Orvant Soft\\Sonvera2019";

void AutoStart(SessionRig& rig) {
  rig.store.WriteBool(kKey, "AutoStart", true);
  rig.session->LoadOptions();
  ASSERT_EQ(rig.session->StartMeasurement(), MeasurementSession::StartResult::Started);
}

ProgramOptionsValues ValuesOf(SessionRig& rig, const TIpHandling& ips) {
  return OptionsFromSettings(rig.session->Settings(), rig.session->SetupData().GetDrawInterval(),
                             &ips);
}

// The options confirmed while a run records: the switch for recordings of
// limit violations holds from the next excess on, not from the next run.
TEST(ProgramOptionsApply, RecordingSwitchReachesTheRunInProgress) {
  struct Case {
    bool atStart, afterOptions, recorderAsked;
  } cases[] = {{false, true, true}, {true, false, false}, {false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.atStart << " -> " << c.afterOptions);
    SessionRig rig;
    rig.store.WriteBool(kKey, "recRecordP", c.atStart);
    AutoStart(rig);
    TIpHandling ips(TANetInfo{});
    ProgramOptionsValues v = ValuesOf(rig, ips);
    v.recRecordP = c.afterOptions;
    ApplyProgramOptions(*rig.session, ips, v);
    const std::size_t before = rig.view.events.size();
    rig.session->HandleCommand(kCmdPeakState, 2);
    // "Exceed LCpeak", then what the recorder start logs (its file, or why
    // it could not start).
    ASSERT_GE(rig.view.events.size(), before + 1);
    EXPECT_EQ(rig.view.events[before].text.rfind("Exceed", 0), 0u);
    EXPECT_EQ(rig.view.events.size() > before + 1, c.recorderAsked);
    rig.session->stopMessung(2);
  }
}

TEST(ProgramOptionsApply, ValuesGoWhereTheyAreKept) {
  SessionRig rig;
  TIpHandling ips(TANetInfo{{"127.0.0.1", "lo"}, {"10.0.0.2", "eth0"}});
  ProgramOptionsValues v = ValuesOf(rig, ips);
  v.drawInterval = 60;
  v.recVor = 3;
  v.recNach = 7;
  v.recMax = 90;
  v.recRecordP = true;
  v.rlz = 0;
  v.ipStates = {false, true};
  v.oben = 13;
  ApplyProgramOptions(*rig.session, ips, v);
  MeasurementSession& s = *rig.session;
  EXPECT_EQ(s.SetupData().GetDrawInterval(), 60);
  const AudioSettings& a = s.Audio().Settings();
  EXPECT_EQ(a.recVor, 3);
  EXPECT_EQ(a.recNach, 7);
  EXPECT_EQ(a.recMax, 90);
  EXPECT_TRUE(a.recRecordP);
  EXPECT_EQ(s.Settings().rlz, 0);
  EXPECT_EQ(s.Settings().oben, 13);
  EXPECT_FALSE(ips.GetIpState(0));
  EXPECT_TRUE(ips.GetIpState(1));
  EXPECT_EQ(s.Settings().useIps, ips.GetUseState());
}

// Yes to the question clears the calibration in the set-up record; the
// settings file holds the new number of microphones at once, so the record
// goes to disk with it (a crash must not bring the old calibration back).
TEST(BasicSettingsFinish, ClearedSetupRecordIsOnDiskAtOnce) {
  for (Answer answer : {Answer::Yes, Answer::No}) {
    SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
    SessionRig rig;
    MeasurementSession& s = *rig.session;
    s.Settings().grundEinstellung = true;
    const TDateTime calibrated = s.SetupData().GetCalTimeVor();
    ASSERT_GT(calibrated, 0);
    const auto file = s.Folders().defaultDatenDatei;
    ASSERT_FALSE(std::filesystem::exists(file));
    rig.op.answers.push_back(answer);
    BasicSettingsModel two;
    two.setVuAssign(s.Settings().vuAssign);
    two.SetMikroanzahl(2, true);
    FinishBasicSettings(s, rig.store, two, rig.op, rig.poster);
    EXPECT_EQ(s.Settings().useTwoMics, answer == Answer::Yes);
    if (answer == Answer::No) {
      EXPECT_FALSE(std::filesystem::exists(file));
      EXPECT_EQ(s.SetupData().GetCalTimeVor(), calibrated);
      continue;
    }
    TDaten back;
    ASSERT_TRUE(back.LoadFromFile(file, false));
    EXPECT_EQ(back.GetCalTimeVor(), 0);
    EXPECT_EQ(back.GetKorrArt(), -1);
    EXPECT_TRUE(rig.store.ReadBool(kKey, "UseTwoMics", false));
  }
}

// A set-up record that cannot be written is reported in the operator's
// language, naming the file and the reason; nothing claims it was saved.
TEST(SetupRecordFile, FailureIsReportedWithTheFileAndTheReason) {
  const std::pair<int, const char*> langs[] = {{kLangEnglish, "Unable to save the file"},
                                               {kLangGerman, "kann nicht gespeichert werden"}};
  for (auto [lang, words] : langs) {
    SessionRig rig;
    SetCurrentLanguage(lang);
    const auto file = rig.session->Folders().defaultDatenDatei;
    SetInjectedWriteErrorForTests(ENOSPC);
    const bool saved = SaveSetupRecord(*rig.session, rig.op);
    SetInjectedWriteErrorForTests(0);
    EXPECT_FALSE(saved);
    ASSERT_EQ(rig.op.notices.size(), 1u);
    const std::string& text = rig.op.notices[0].text;
    EXPECT_NE(text.find(words), std::string::npos) << text;
    EXPECT_NE(text.find(file.string()), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(file));
    rig.op.notices.clear();
    EXPECT_TRUE(SaveSetupRecord(*rig.session, rig.op));
    EXPECT_TRUE(rig.op.notices.empty());
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  SetCurrentLanguage(kLangEnglish);
}

}  // namespace
}  // namespace sv
