// A recorded run as proof: the heads of its hash chain published while it
// records are what its saved file gives, a run killed before its end is
// restored continuing them, the file is signed once it is final (or saved
// unsigned, and the operator told), and what changes the result while the
// run records becomes one of its events.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/MeasurementSession.h"
#include "data/BackupRestore.h"
#include "data/TDaten.h"
#include "platform/CommandCodes.h"
#include "signing/InstallationKey.h"
#include "signing/Signer.h"
#include "signing/Verifier.h"
#include "signing/Witness.h"
#include "tests/session/SessionRig.h"

namespace sv::test {
namespace {

namespace fs = std::filesystem;

// Clock-aligned one-minute blocks, one value a second; no end window.
TSvPreset MinuteBlocks() {
  TSvPreset p;
  p.paM1 = 60;
  p.isUser = true;
  p.endDirect = true;
  p.kalNach = false;
  return p;
}

class RunProof : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.keyFolder = rig.Folder() / "config";
    // The stop gets its tick: the final block is stored, as with a live input.
    rig.tickWhileStopping = true;
    rig.Make(true);
    rig.UsePreset(MinuteBlocks());
    rig.session->SetupData().SetDrawInterval(1);
    target = rig.UserFolder() / "run.svm";
  }
  void Start() { ASSERT_EQ(rig.StartInto(target), MeasurementSession::StartResult::Started); }
  void Stop() {
    rig.StopByTheOperator();
    ASSERT_FALSE(rig.session->MeasurementRunning());
  }
  // A run whose preset asks for the calibration after it, stopped by the
  // operator after 70 s: the end window is open, the file not written yet.
  void RunIntoTheEndWindow() {
    TSvPreset p = MinuteBlocks();
    p.endDirect = false;
    p.kalNach = true;
    rig.UsePreset(p);
    Start();
    rig.Run(70, 0.01);
    rig.op.answers.push_back(Answer::Yes);
    rig.session->stopMessung(1);
    ASSERT_TRUE(rig.session->EndWindow());
    EXPECT_FALSE(fs::exists(target));
  }
  std::string Witness() const {
    std::string text;
    for (const std::string& h : rig.view.heads) text += h + "\n";
    return text;
  }
  signing::VerifyReport Verify(const fs::path& file, const std::string& witness) {
    signing::VerifyOptions o;
    o.file = file;
    auto lines = signing::ParseWitness(witness);
    EXPECT_TRUE(lines.ok()) << witness;
    if (lines.ok()) o.witness = *lines;
    return signing::VerifyMeasurementFile(o);
  }
  std::vector<std::string> RecordEvents(const fs::path& file) {
    TDaten d;
    EXPECT_TRUE(d.LoadFromFile(file, false).ok());
    std::vector<std::string> out;
    for (int i = 0; i < d.GetSmsCount(); ++i) out.push_back(d.GetSms(i).meldung.Utf8());
    return out;
  }

  SessionRig rig;
  fs::path target;
};

bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

bool Contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// The heads published while the run records (after a backup that holds
// their records) are the chain of the saved file; the file is signed as
// the program's once it is final.
TEST_F(RunProof, PublishedHeadsAreTheSavedFilesChainAndTheFileIsSigned) {
  Start();
  rig.Run(100, 0.01);
  rig.session->SystemTimeChanged();  // an event among the chained records
  rig.Run(110, 0.01);
  // Three blocks closed; their heads come out once they have settled.
  ASSERT_GE(rig.view.heads.size(), 2u);
  EXPECT_EQ(rig.session->Live().chainHead, rig.view.heads.back());
  Stop();
  ASSERT_GE(rig.view.heads.size(), 4u);  // the stop's final block too
  const auto& save = rig.session->LastRunSave();
  ASSERT_TRUE(save.saved);
  EXPECT_EQ(save.sidecar, fs::path(target.string() + ".sig"));
  EXPECT_EQ(save.keyId.size(), 16u);
  EXPECT_TRUE(save.signFailure.empty()) << save.signFailure;
  EXPECT_TRUE(fs::exists(save.sidecar));

  const signing::VerifyReport r = Verify(target, Witness());
  EXPECT_EQ(r.exitCode, signing::kVerifyIntact) << r.verdict;
  EXPECT_EQ(r.origin, std::optional<std::string>("program"));
  EXPECT_EQ(r.chainCount, rig.session->Chain()->count());
  ASSERT_EQ(r.witness.size(), rig.view.heads.size());
  for (const auto& w : r.witness) EXPECT_TRUE(w.matches) << w.line;
  // The run log keeps every head, in the order published, and the signature.
  std::vector<std::string> logged;
  for (const std::string& line : rig.session->Log().Lines())
    if (line.rfind("Chain ", 0) == 0) logged.push_back(line);
  EXPECT_EQ(logged, rig.view.heads);
  EXPECT_TRUE(Contains(rig.session->Log().Lines(), GetLangText(64)));  // the end line stays
  EXPECT_TRUE(HasPrefix(rig.session->Log().Lines(), "Signed: " + save.sidecar.string()))
      << ::testing::PrintToString(rig.session->Log().Lines());
}

// Killed while it records: the crash backup, events included, is restored
// and continues every head published before the kill.
TEST_F(RunProof, ARunKilledWhileItRecordsIsRestoredContinuingItsHeads) {
  Start();
  rig.Run(50, 0.01);
  rig.session->SystemTimeChanged();
  rig.Run(150, 0.01);
  ASSERT_GE(rig.view.heads.size(), 2u);
  const std::string witness = Witness();
  // The kill: the backup folder as it is now, before anything else runs.
  const fs::path crashed = rig.Folder() / "crashed";
  fs::create_directories(crashed);
  for (const auto& e : fs::directory_iterator(rig.Folder() / "base"))
    if (e.path().extension() == ".svb") fs::copy_file(e.path(), crashed / e.path().filename());

  const BackupFolderInfo info = ExamineBackupFolder(crashed, FormatSettings::English(), kLangEnglish);
  ASSERT_TRUE(info.okVisible) << info.infoText;
  const fs::path restored = rig.Folder() / "restored.svm";
  ASSERT_TRUE(RestoreBackup(info, restored, nullptr, kLangEnglish).ok());
  signing::SignRequest sign;
  sign.file = restored;
  sign.origin = signing::SignOrigin::Restored;
  sign.keyFolder = rig.keyFolder;
  ASSERT_TRUE(signing::SignMeasurementFile(sign).ok);
  const signing::VerifyReport r = Verify(restored, witness);
  EXPECT_EQ(r.exitCode, signing::kVerifyIntact) << r.verdict;
  EXPECT_EQ(r.origin, std::optional<std::string>("restored after a crash"));
  for (const auto& w : r.witness) EXPECT_TRUE(w.matches) << w.line;
  // The run's own events come back with their times, before the restore's.
  const std::vector<std::string> events = RecordEvents(restored);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), GetLangText(925));
  EXPECT_EQ(events.back().rfind(GetLangText(866), 0), 0u) << events.back();
}

// A key file others can read: the file is saved as always, unsigned, and
// the operator is told (a message and an event naming the key file).
TEST_F(RunProof, AKeyFileOthersCanReadLeavesTheFileSavedUnsignedAndSaysSo) {
  ASSERT_TRUE(signing::LoadInstallationKey(rig.keyFolder, true));
  const fs::path key = signing::KeyFilePath(rig.keyFolder);
  ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
  Start();
  rig.Run(70, 0.01);
  Stop();
  const auto& save = rig.session->LastRunSave();
  ASSERT_TRUE(save.saved);
  EXPECT_TRUE(fs::exists(target));
  EXPECT_FALSE(fs::exists(target.string() + ".sig"));
  EXPECT_TRUE(save.sidecar.empty());
  EXPECT_NE(save.signFailure.find(key.string()), std::string::npos) << save.signFailure;
  EXPECT_NE(save.signFailure.find("644"), std::string::npos) << save.signFailure;
  ASSERT_FALSE(rig.op.notices.empty());
  EXPECT_EQ(rig.op.notices.back().kind, NoticeKind::Warning);
  EXPECT_EQ(rig.op.notices.back().text, save.signFailure);
  ASSERT_FALSE(rig.view.events.empty());
  EXPECT_EQ(rig.view.events.back().text, save.signFailure);
  // After the run: the event is the operator's, not the record's.
  EXPECT_FALSE(HasPrefix(RecordEvents(target), "The measurement file"));
  // The file itself is whole: it signs later.
  signing::SignRequest later;
  later.file = target;
  later.keyFolder = rig.keyFolder;
  ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
  EXPECT_TRUE(signing::SignMeasurementFile(later).ok);
}

// A shutdown while the end window waits for the calibration after the run
// signs the file as saved, and the emergency copy beside it.
TEST_F(RunProof, AShutdownWithTheEndWindowOpenSignsTheFileAsSaved) {
  RunIntoTheEndWindow();
  rig.session->EndSession();
  const auto& save = rig.session->LastRunSave();
  ASSERT_TRUE(save.saved);
  ASSERT_FALSE(save.emergencyCopy.empty());
  for (const fs::path& f : {target, save.emergencyCopy}) {
    const signing::VerifyReport r = Verify(f, Witness());
    EXPECT_EQ(r.exitCode, signing::kVerifyIntact) << f << ": " << r.verdict;
    EXPECT_EQ(r.origin, std::optional<std::string>("program")) << f;
  }
}

// The calibration after the run gives the end window its verdict on the
// drift (a void run is a verdict about the levels, not about the file,
// which is signed when the window closes and verifies).
TEST_F(RunProof, TheEndWindowShowsTheDriftVerdictAndTheFileIsSignedAtItsClose) {
  RunIntoTheEndWindow();
  rig.op.calibrations.push_back({SessionRig::kCal + 0.8, rig.Now().local});
  rig.session->HandleCommand(kCmdEndWindowCalibrate, 0);
  const EndOfMeasurement* end = rig.session->EndWindowState();
  ASSERT_NE(end, nullptr);
  ASSERT_TRUE(end->Drift());
  EXPECT_EQ(end->Drift()->verdict, DriftVerdict::Void);
  for (const int language : {kLangGerman, kLangEnglish}) {
    SetCurrentLanguage(language);
    const FormatSettings fs =
        language == kLangGerman ? FormatSettings::German() : FormatSettings::English();
    const std::string text = end->InfoText(fs);
    EXPECT_NE(text.find(DriftSentence(*end->Drift(), language, fs)), std::string::npos) << text;
    EXPECT_NE(text.find(language == kLangGerman ? "Kalibrierabweichung +0,8 dB"
                                                : "Calibration drift of +0.8 dB"),
              std::string::npos)
        << text;
  }
  SetCurrentLanguage(kLangEnglish);
  // Not before the window closes.
  EXPECT_FALSE(fs::exists(target));
  rig.session->HandleCommand(kCmdEndWindowDone, 0);
  ASSERT_FALSE(rig.session->EndWindow());
  const signing::VerifyReport r = Verify(target, Witness());
  EXPECT_EQ(r.exitCode, signing::kVerifyIntact) << r.verdict;
  ASSERT_TRUE(r.drift);
  EXPECT_EQ(r.drift->verdict, DriftVerdict::Void);
}

// The audit trail: each change that affects the result while the run
// records is one of its events, in the record and so in its chain, in the
// operator's language.
struct AuditCase {
  const char* name;
  std::function<void(SessionRig&)> change;
  const char* german;
  const char* english;
};

class RunAudit : public RunProof, public ::testing::WithParamInterface<std::tuple<AuditCase, int>> {};

TEST_P(RunAudit, TheChangeIsAnEventOfTheRun) {
  const auto& [c, language] = GetParam();
  SetCurrentLanguage(language);
  Start();
  rig.Run(20, 0.01);
  c.change(rig);
  if (rig.session->MeasurementRunning()) {
    rig.Run(20, 0.01);
    Stop();
  }
  ASSERT_TRUE(rig.session->LastRunSave().saved);
  const std::string want = language == kLangGerman ? c.german : c.english;
  const std::vector<std::string> events = RecordEvents(rig.session->LastRunSave().file);
  EXPECT_TRUE(Contains(events, want)) << c.name << ": " << ::testing::PrintToString(events);
  const signing::VerifyReport r = Verify(rig.session->LastRunSave().file, "");
  EXPECT_EQ(r.exitCode, signing::kVerifyIntact) << r.verdict;
  SetCurrentLanguage(kLangEnglish);
}

const AuditCase kAuditCases[] = {
    {"calibration",
     [](SessionRig& rig) {
       TDaten& d = rig.session->SetupData();
       d.SetCalValVor(SessionRig::kCal + 0.4);
       d.SetCalTimeVor(rig.Now().local);
       rig.session->ValidateCalibration(false);
     },
     "Kalibrierung während der Messung geändert: 140,00 dB -> 140,40 dB",
     "Calibration changed during the measurement: 140.00 dB -> 140.40 dB"},
    {"correction",
     [](SessionRig& rig) {
       TDaten& d = rig.session->SetupData();
       d.SetKorrLEQ(1.5);
       d.SetKorrPeak(-2);
       rig.session->ValidateCalibration(false);
     },
     "Korrekturfaktoren während der Messung geändert: K1 0,0 -> 1,5 dB, K2 0,0 -> -2,0 dB",
     "Correction factors changed during the measurement: K1 0.0 -> 1.5 dB, K2 0.0 -> -2.0 dB"},
    {"preset",
     [](SessionRig& rig) {
       TSvPreset p = MinuteBlocks();
       p.roM1 = 95;
       rig.UsePreset(p);
     },
     "Voreinstellung während der Messung geändert: ", "Preset changed during the measurement: "},
    {"clock", [](SessionRig& rig) { rig.session->SystemTimeChanged(); }, "Systemzeit geändert",
     "System Time Changed"},
    {"audio gap", [](SessionRig& rig) { rig.RunWithoutInput(2.5); },
     "Lücke im Audioeingang: 2,", "Audio input gap: 2."},
    {"stall", [](SessionRig& rig) { rig.StallCalculation(4, 0.01); },
     " s lang keine Pegelwerte: die Berechnung stockte", "No level values for 4."},
    {"driver reset",
     [](SessionRig& rig) { rig.session->HandleCommand(static_cast<int>(kAsioResetMessage), 0); },
     "Audiogerät zurückgesetzt: ", "Audio device reset: "},
    {"device lost", [](SessionRig& rig) { rig.session->HandleCommand(kCmdDeviceLost, 0); },
     "Audiogerät ausgefallen: ", "Audio device lost: "},
};

INSTANTIATE_TEST_SUITE_P(Changes, RunAudit,
                         ::testing::Combine(::testing::ValuesIn(kAuditCases),
                                            ::testing::Values(kLangGerman, kLangEnglish)),
                         [](const auto& info) {
                           std::string n = std::get<0>(info.param).name;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n + (std::get<1>(info.param) == kLangGerman ? "_de" : "_en");
                         });

// A steady run raises none of these events.
TEST_F(RunProof, ASteadyRunHasNoAuditEvents) {
  Start();
  rig.Run(130, 0.01);
  Stop();
  EXPECT_EQ(RecordEvents(target), std::vector<std::string>{});
}

}  // namespace
}  // namespace sv::test
