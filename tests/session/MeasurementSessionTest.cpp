#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

#include "app/core/MainDisplayState.h"
#include "app/core/MeasurementSession.h"
#include "data/TDaten.h"
#include "report/LeqGraphModel.h"
#include "report/TAuswertung.h"
#include "tests/session/SessionRig.h"

namespace sv::test {
namespace {

namespace fs = std::filesystem;
// Must match the key SessionRig writes the user folder under, since options and run state are read
// from the same place.
constexpr const char* kKey = "Software\\Orvant Soft\\Sonvera2019";

// Does not descend into subfolders, and the iterator gives no defined order, so callers may count
// or search the result but not rely on positions. The extension includes its dot, as in ".svm".
std::vector<fs::path> Files(const fs::path& dir, const std::string& ext) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ext) out.push_back(e.path());
  return out;
}

// The tests hand the result to UsePreset before the start, which puts it in the user slot and
// applies it.
TSvPreset MovingPreset(bool endDirect, bool kalNach) {
  TSvPreset p;
  p.paM1 = -60;  // one-minute moving window
  p.endDirect = endDirect;
  p.kalNach = kalNach;
  p.isUser = true;
  return p;
}

// A run started automatically into the user folder.
void AutoStart(SessionRig& rig) {
  // The flag goes into the store first because LoadOptions is what brings it into the session.
  rig.store.WriteBool(kKey, "AutoStart", true);
  rig.session->LoadOptions();
  // A failed ASSERT leaves this helper but not the calling test, which carries on with the failure
  // recorded.
  ASSERT_EQ(rig.session->StartMeasurement(), MeasurementSession::StartResult::Started);
}

TEST(MeasurementSession, OneHourDinRunStoresValuesBlocksAndLevel) {
  SessionRig rig;
  AutoStart(rig);
  const std::string file = rig.session->protDaten().GetSaveName();
  EXPECT_EQ(fs::path(file).parent_path(), rig.UserFolder());
  EXPECT_TRUE(rig.session->MeasurementRunning());
  EXPECT_EQ(rig.store.ReadInteger(kKey, "Messung", -1), 1);
  EXPECT_TRUE(rig.store.ReadBool(kKey, "Laeuft", false));

  rig.Run(3600, 0.01);
  // The operator stops; the DIN preset asks for the calibration afterwards.
  rig.op.answers.push_back(Answer::Yes);
  rig.session->stopMessung(1);
  EXPECT_FALSE(rig.session->MeasurementRunning());
  ASSERT_TRUE(rig.session->EndWindow().has_value());
  EXPECT_FALSE(rig.session->EndWindow()->DoneVisible());
  EXPECT_EQ(rig.store.ReadInteger(kKey, "Messung", -1), 2);
  // The calibration after the run: 0.3 dB lower.
  rig.op.calibrations.push_back({SessionRig::kCal - 0.3, rig.Now().local});
  rig.session->HandleCommand(kCmdEndWindowCalibrate, 0);
  ASSERT_TRUE(rig.session->EndWindow().has_value());
  EXPECT_TRUE(rig.session->EndWindow()->DoneVisible());
  EXPECT_NEAR(rig.session->EndWindow()->cnd(), 0.3, 1e-9);
  rig.session->HandleCommand(kCmdEndWindowDone, 0);
  EXPECT_FALSE(rig.session->EndWindow().has_value());
  EXPECT_EQ(rig.store.ReadInteger(kKey, "Messung", -1), 0);

  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(file, false));
  // One value per save interval of the record.
  const int interval = back.GetDrawInterval() > 0 ? back.GetDrawInterval() : 10;
  EXPECT_GE(back.GetWerteAnzahl(), 3600 / interval - 1);
  EXPECT_LE(back.GetWerteAnzahl(), 3600 / interval);
  // Blocks: 20:00-20:30 and 20:30-21:00. The stop falls on the block
  // boundary and no samples came after it, so the engine closed no further
  // block: the one closed on the clock is not stored a second time.
  ASSERT_EQ(back.GetNumBlocks(), 2);
  EXPECT_LT(back.GetBlock(0).ende, back.GetBlock(1).ende);
  const double expected = SessionRig::ToneLevel(0.01);
  EXPECT_NEAR(back.GetBlock(0).leq, expected, 0.05);
  EXPECT_NEAR(back.GetBlock(1).leq, expected, 0.05);
  for (int i = 0; i < back.GetWerteAnzahl(); ++i) ASSERT_GT(back.GetWert(i).Leq, 0) << i;
  // A stored value carries the short-term Leq of its moment.
  EXPECT_NEAR(back.GetWert(back.GetWerteAnzahl() / 2).LeqK, expected, 0.05);
  EXPECT_DOUBLE_EQ(back.GetCalValNach(), SessionRig::kCal - 0.3);
  EXPECT_TRUE(back.GetCalTimeNach() > 0);
  // The finished file is read-only (MakeReadOnly defaults to true).
  const auto perms = fs::status(file).permissions();
  EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none);
  // The log summarised the two whole blocks.
  int summaries = 0;
  const std::string end = " " + GetLangText(426);
  for (const auto& line : rig.session->Log().Lines())
    summaries +=
        line.size() > end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
  EXPECT_GE(summaries, 2);

  // The graph restarts the Leq curve after each closed block and not at the
  // stop (whose last value is stamped at the next save boundary), in the
  // file and in the window's copy.
  for (TDaten* d : {&back, &rig.session->AnzeigeDaten()}) {
    const TDatenSnapshot snap = d->Snapshot();
    ASSERT_EQ(snap.blocks.size(), static_cast<std::size_t>(back.GetNumBlocks()));
    GraphRequest r;
    r.width = static_cast<double>(snap.values.size()) + 50;
    r.height = 200;
    r.marginLeft = 40;
    LeqGraphModel graph(GraphClock::Fixed(0));
    const GraphLayout L = graph.Layout(snap, r);
    std::vector<TDateTime> ups;
    for (const GraphCurve& c : L.curves) {
      if (c.id != kCurveLeq) continue;
      for (std::size_t i = 1; i < c.points.size(); ++i)
        if (c.points[i - 1].y == L.plotBottom && c.points[i].y == L.plotBottom)
          ups.push_back(
              snap.values[static_cast<std::size_t>(c.points[i].x - L.plotLeft)].TimeStamp);
    }
    // The block ends before the stop (the block the stop closes can repeat
    // the one closed on the clock in the same tick).
    std::set<TDateTime> ends;
    for (const TBlockDaten5& b : snap.blocks)
      if (b.ende < snap.header.STOP) ends.insert(b.ende);
    ASSERT_FALSE(ends.empty());
    ASSERT_EQ(ups.size(), ends.size());
    // The curve comes up at the first value of the next block.
    std::size_t k = 0;
    for (TDateTime e : ends) {
      EXPECT_GT(ups[k], e) << k;
      EXPECT_LE(ups[k], e + interval / 86400.0) << k;
      ++k;
    }
  }
}

// The run's file names the device the sound-card line shows, also for a run
// started right after the audio start (as the automatic start does, before
// the line's own repaint comes); the text protocol shows it as "Audio device
// used".
TEST(MeasurementSession, TheRunsFileNamesTheDeviceOfTheSoundCardLine) {
  SessionRig rig;
  const std::string line = "PulseAudio: Monitor of Null Output, Right Channel";
  rig.UseScriptedAudio(kModeWasapi).label = line;
  rig.session->StartAudio();
  ASSERT_TRUE(rig.session->Audio().IsAudioStarted());
  EXPECT_EQ(rig.session->Audio().sound_label(), line);
  AutoStart(rig);
  rig.Run(12, 0.01);
  rig.session->stopMessung(2);
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(rig.session->LastRunSave().file, false));
  EXPECT_EQ(back.GetSoundCard(), line);
  const auto lines = TAuswertung(kLangEnglish, FormatSettings::English()).MemoProtokoll(45, &back);
  bool shown = false;
  for (const std::string& l : lines)
    shown |= l.rfind(GetLangText(743, kLangEnglish), 0) == 0 && l.find(line) != std::string::npos;
  EXPECT_TRUE(shown);
  // The set-up record follows the line when it is drawn (code 31).
  rig.session->SetupData().SetSoundCard("---");
  rig.session->HandleCommand(kCmdSoundCardLine, 0);
  EXPECT_EQ(rig.session->SetupData().GetSoundCard(), line);
}

// Whether the settings name an input at all: a fresh install (no wave
// device, -1) names none, nor do an empty driver or endpoint.
TEST(MeasurementSession, AnInputDeviceIsChosenOnlyWhenTheSettingsNameOne) {
  struct Case {
    const char* what;
    int mode;
    std::function<void(AudioSettings&)> set;
    bool chosen;
  };
  const Case cases[] = {
      {"fresh install: no wave device", kModeWave, [](AudioSettings& a) { a.waveID = -1; }, false},
      {"wave device 0", kModeWave, [](AudioSettings& a) { a.waveID = 0; }, true},
      {"wave device beyond the list", kModeWave, [](AudioSettings& a) { a.waveID = 5; }, false},
      {"JACK without a driver", kModeAsio, [](AudioSettings& a) { a.ASIODeviceName.clear(); },
       false},
      {"JACK driver", kModeAsio, [](AudioSettings& a) { a.ASIODeviceName = "JACK (default)"; },
       true},
      {"PulseAudio without a source", kModeWasapi, [](AudioSettings& a) { a.wasIn.clear(); },
       false},
      {"PulseAudio source", kModeWasapi, [](AudioSettings& a) { a.wasIn = "svtest.monitor"; },
       true},
      {"no mode", -1, [](AudioSettings&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionRig rig;
    rig.UseScriptedAudio(kModeWave).inputs = {{0, "in", "Scripted input", 2}};
    AudioSettings& a = rig.session->Audio().Settings();
    a.IOMode = c.mode;
    c.set(a);
    EXPECT_EQ(rig.session->InputDeviceChosen(), c.chosen);
  }
}

// The meters' quick read gives what the whole display state gives of the
// meters and the peak panels, idle and during a run.
TEST(MeasurementSession, MeterReadMatchesTheDisplayState) {
  SessionRig rig;
  auto same = [&](const char* when) {
    SCOPED_TRACE(when);
    const FormatSettings fs = FormatSettings::German();
    const MainDisplayState all = ReadDisplayState(*rig.session, rig.Now().local, fs);
    const MainDisplayState m = ReadMeterState(*rig.session, fs);
    EXPECT_EQ(m.meters, all.meters);
    EXPECT_EQ(m.inputs.decimals, all.inputs.decimals);
    EXPECT_EQ(m.format.decimalSeparator, ',');
    const PeakPanelsState &a = all.peaks, &b = m.peaks;
    EXPECT_EQ(b.currentPeak, a.currentPeak);
    EXPECT_EQ(b.peakHeadroom, a.peakHeadroom);
    EXPECT_EQ(b.intervalPanel, a.intervalPanel);
    EXPECT_EQ(b.intervalPeakDb, a.intervalPeakDb);
    EXPECT_EQ(b.intervalPeakTime, a.intervalPeakTime);
    EXPECT_EQ(b.runPanel, a.runPanel);
    EXPECT_EQ(b.runPeakDb, a.runPeakDb);
    EXPECT_EQ(b.runPeakTime, a.runPeakTime);
    EXPECT_EQ(b.realPeakWarn, a.realPeakWarn);
    EXPECT_EQ(b.realPeakLimit, a.realPeakLimit);
    EXPECT_EQ(b.currentCaption, a.currentCaption);
  };
  rig.Run(2, 0.5);
  same("idle");
  AutoStart(rig);
  ASSERT_TRUE(rig.session->MeasurementRunning());
  rig.Run(20, 0.5);
  ASSERT_TRUE(ReadMeterState(*rig.session, FormatSettings::German()).peaks.runPanel);
  same("running");
}

// Half a minute of digital silence comes before half a minute of tone. At a 10 s interval the
// whole minute would give about six values and the sounding half about three, so the bound of four
// tells the two apart.
TEST(MeasurementSession, SilenceAtTheStartIsNotStored) {
  SessionRig rig;
  AutoStart(rig);
  rig.Run(30, 0.0);
  rig.Run(30, 0.01);
  rig.session->stopMessung(2);
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(rig.session->protDaten().GetSaveName(), false));
  ASSERT_GT(back.GetWerteAnzahl(), 0);
  for (int i = 0; i < back.GetWerteAnzahl(); ++i) EXPECT_GT(back.GetWert(i).Leq, 0) << i;
  EXPECT_LE(back.GetWerteAnzahl(), 4);
}

// No Run lies between the two starts, so the simulated clock stands still and both derive their
// name from the same second.
TEST(MeasurementSession, TwoAutomaticStartsInOneSecondGetTwoNames) {
  SessionRig rig;
  AutoStart(rig);
  const std::string first = rig.session->protDaten().GetSaveName();
  rig.session->stopMessung(2);
  // The first file must really be on disk, or the second start would have no name to collide with.
  ASSERT_TRUE(fs::exists(first));
  ASSERT_EQ(rig.session->StartMeasurement(), MeasurementSession::StartResult::Started);
  const std::string second = rig.session->protDaten().GetSaveName();
  EXPECT_NE(first, second);
  // The second name has the date-time part twice.
  const std::string stem = fs::path(first).stem().string();
  // Cutting off the language text in front leaves the date-time part: a first stem of text + stamp
  // becomes text + stamp + stamp.
  const std::string stamp = stem.substr(GetLangText(37).size());
  EXPECT_EQ(fs::path(second).stem().string(), stem + stamp);
  rig.session->stopMessung(2);
}

TEST(MeasurementSession, ExistingFixedFileRefusedAndDialogCancelledStartsNothing) {
  SessionRig rig;
  const fs::path fixed = rig.UserFolder() / "fixed.svm";
  { std::ofstream(fixed) << "old"; }
  // These options aim the run at the fixed path and make an existing file there raise a question.
  // Answering No leads on to the file dialog.
  rig.store.WriteBool(kKey, "FileName", true);
  rig.store.WriteString(kKey, "Dateiname", fixed.string());
  rig.store.WriteBool(kKey, "OverWritePrompt", true);
  rig.session->LoadOptions();
  rig.op.answers.push_back(Answer::No);  // do not replace
  // and the file dialog is cancelled (no scripted file)
  EXPECT_EQ(rig.session->StartMeasurement(), MeasurementSession::StartResult::FileCancelled);
  EXPECT_FALSE(rig.session->MeasurementRunning());
  EXPECT_EQ(rig.op.fileRequests.size(), 1u);
  std::ifstream in(fixed);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "old");
  // A refused start must not leave a run state behind, not even a 0.
  EXPECT_FALSE(rig.store.ValueExists(kKey, "Messung"));
}

// One row of the table: the two preset flags that go in, and whether an end window is expected
// after the stop.
struct EndCase {
  const char* name;
  bool endDirect;
  bool kalNach;
  bool endWindow;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside EndCase.
// Otherwise a failure would print the struct's raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class EndOfRun : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndOfRun, EndDirectAndKalNachDecideTheEndWindow) {
  const EndCase c = GetParam();
  SessionRig rig;
  rig.UsePreset(MovingPreset(c.endDirect, c.kalNach));
  AutoStart(rig);
  rig.Run(20, 0.01);
  rig.op.answers.push_back(Answer::Yes);
  rig.session->stopMessung(1);
  // The window opens in the rows with kalNach set, even when endDirect is set too; with endDirect
  // alone the run finishes inside stopMessung.
  EXPECT_EQ(rig.session->EndWindow().has_value(), c.endWindow);
  if (c.endWindow) {
    // "Done" waits for the calibration or the skip box.
    EXPECT_FALSE(rig.session->EndWindow()->DoneVisible());
    rig.session->EndWindowState()->SetSkipChecked(true);
    EXPECT_TRUE(rig.session->EndWindow()->DoneVisible());
    rig.session->HandleCommand(kCmdEndWindowDone, 0);
  }
  // Both paths meet here: whether closed by "Done" or never opened, the window is gone and the run
  // state is back to 0.
  EXPECT_FALSE(rig.session->EndWindow().has_value());
  EXPECT_EQ(rig.store.ReadInteger(kKey, "Messung", -1), 0);
  EXPECT_TRUE(fs::exists(rig.session->protDaten().GetSaveName()));
}

// The lambda turns the row's name into the test's suffix, so names must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Cases, EndOfRun,
                         ::testing::Values(EndCase{"EndDirectNoCalibration", true, false, false},
                                           EndCase{"EndDirectWithCalibration", true, true, true},
                                           EndCase{"WindowNoCalibration", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeasurementSession, ShutdownWithTheEndWindowOpenWritesOneEmergencyCopy) {
  SessionRig rig;
  AutoStart(rig);
  rig.Run(20, 0.01);
  rig.op.answers.push_back(Answer::Yes);
  rig.session->stopMessung(1);
  ASSERT_TRUE(rig.session->EndWindow().has_value());
  // Both calls come while the end window is still open, and together they may leave just one
  // emergency copy.
  rig.session->EndSession();
  rig.session->Shutdown();
  const auto copies = Files(rig.UserFolder(), ".svm");
  int notstop = 0;
  // rfind with position 0 tests for a prefix; the run's own file has the same extension and must
  // not be counted.
  for (const auto& f : copies) notstop += f.filename().string().rfind("Notstop", 0) == 0;
  EXPECT_EQ(notstop, 1);
  EXPECT_TRUE(fs::exists(rig.UserFolder() / "Notstop0.svm"));
  EXPECT_EQ(rig.store.ReadInteger(kKey, "Messung", -1), 0);
}

TEST(MeasurementSession, MovingWindowBlocksAreStoredButNotSummarised) {
  SessionRig rig;
  rig.UsePreset(MovingPreset(true, false));
  rig.tickWhileStopping = true;
  AutoStart(rig);
  rig.Run(130, 0.01);
  rig.session->stopMessung(2);
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(rig.session->protDaten().GetSaveName(), false));
  // The stop's tick closes the run's one block.
  ASSERT_EQ(back.GetNumBlocks(), 1);
  EXPECT_NEAR(back.GetBlock(0).leq, SessionRig::ToneLevel(0.01), 0.05);
  // A block summary ends with the block's end time and "End".
  const std::string end = " " + GetLangText(426);
  for (const auto& line : rig.session->Log().Lines())
    EXPECT_FALSE(line.size() > end.size() &&
                 line.compare(line.size() - end.size(), end.size(), end) == 0)
        << line;
}

TEST(MeasurementSession, StopsStartsAndUnknownCodesThatChangeNothing) {
  SessionRig rig;
  // A stop without a run asks nothing and changes nothing.
  rig.session->stopMessung(1);
  // The same stop arriving as a command must be just as harmless when idle.
  rig.session->HandleCommand(kCmdStopMeasurement, 3);
  EXPECT_TRUE(rig.op.notices.empty());
  EXPECT_FALSE(rig.store.ValueExists(kKey, "Messung"));
  // Unknown codes and the ones some senders post are ignored.
  for (int code : {40, 262, 263, 267, 999, -5}) rig.session->HandleCommand(code, 1);
  AutoStart(rig);
  const std::string name = rig.session->protDaten().GetSaveName();
  // The refused second start must also leave the running file's name alone.
  EXPECT_EQ(rig.session->StartMeasurement(), MeasurementSession::StartResult::AlreadyRunning);
  EXPECT_EQ(rig.session->protDaten().GetSaveName(), name);
  rig.Run(15, 0.01);
  // The operator says No: the run goes on.
  rig.op.answers.push_back(Answer::No);
  rig.session->stopMessung(1);
  EXPECT_TRUE(rig.session->MeasurementRunning());
  rig.session->stopMessung(2);
  EXPECT_FALSE(rig.session->MeasurementRunning());
  // A second stop does nothing.
  const auto noticesBefore = rig.op.notices.size();
  // Both kinds of stop are tried on the finished run; a new notice would show that one had been
  // acted on.
  rig.session->stopMessung(2);
  rig.session->stopMessung(1);
  EXPECT_EQ(rig.op.notices.size(), noticesBefore);
}

// The end of a run lets the hints editor hand over its text before the
// record is written, whatever ended the run.
TEST(MeasurementSession, HintsEditorEndsBeforeTheRunIsSaved) {
  for (int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    SessionRig rig;
    AutoStart(rig);
    rig.Run(15, 0.01);
    rig.op.onEndHints = [&](int) {
      rig.session->protDaten().SetHinweisText("typed during the run", 0);
    };
    rig.op.answers.push_back(Answer::Yes);
    rig.session->stopMessung(mode);
    if (rig.session->EndWindow()) rig.session->CloseEndWindow(1);
    ASSERT_FALSE(rig.session->MeasurementRunning());
    // Once; told a lost device (mode 2), which keeps the text unasked.
    ASSERT_EQ(rig.op.hintsEditorEnds.size(), 1u);
    EXPECT_EQ(rig.op.hintsEditorEnds[0] == 2, mode == 2);
    TDaten back;
    ASSERT_TRUE(back.LoadFromFile(rig.session->protDaten().GetSaveName(), false));
    EXPECT_EQ(back.GetHinweisText(0), "typed during the run");
  }
}

TEST(MeasurementSession, UnwritableTargetEndsWithAnEmergencyCopyFirst) {
  SessionRig rig;
  AutoStart(rig);
  rig.Run(65, 0.01);
  // The target's folder vanishes under the run.
  const fs::path target = rig.Folder() / "gone" / "run.svm";
  // Nothing creates the "gone" folder, so saving at the stop fails. The emergency copy goes to the
  // user folder, and the operator is then asked for another file.
  rig.session->protDaten().SetSaveName(target.string());
  const fs::path chosen = rig.UserFolder() / "chosen.svm";
  rig.op.files.push_back(std::string("abc"));  // too short: not tried
  rig.op.files.push_back(chosen.string());
  rig.session->stopMessung(2);
  EXPECT_TRUE(fs::exists(rig.UserFolder() / "Notstop0.svm"));
  EXPECT_TRUE(fs::exists(chosen));
  // The data takes on the name that finally worked.
  EXPECT_EQ(rig.session->protDaten().GetSaveName(), chosen.string());
  ASSERT_FALSE(rig.op.notices.empty());
  EXPECT_EQ(rig.op.notices.front().caption, GetLangText(918));
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(chosen, false));
  EXPECT_GT(back.GetWerteAnzahl(), 0);
}

TEST(MeasurementSession, BringUpOncePerExcess) {
  for (int mode : {4, 0}) {
    SessionRig rig;
    rig.UsePreset(MovingPreset(true, false));
    // Both values are in the store before AutoStart calls LoadOptions.
    rig.store.WriteInteger(kKey, "AEMode", mode);
    rig.store.WriteInteger(kKey, "AELimit", 0);
    AutoStart(rig);
    // Over the limit (99.5 dB) for half the one-minute window, then quiet
    // until the window has emptied, then over it again.
    rig.Run(30, 0.9);
    EXPECT_EQ(rig.session->BringUpCount(), mode == 0 ? 0 : 1);
    // Still the same excess, so the count must not grow.
    rig.Run(10, 0.9);
    EXPECT_EQ(rig.session->BringUpCount(), mode == 0 ? 0 : 1);
    // The loud part ends at 40 s and the quiet at 105 s, so the one-minute window then reaches
    // back to 45 s and holds silence alone. A quiet spell under 60 s would leave loud samples in
    // it.
    rig.Run(65, 0.0);
    EXPECT_FALSE(rig.session->LimitPoppedUp());
    rig.Run(30, 0.9);
    EXPECT_EQ(rig.session->BringUpCount(), mode == 0 ? 0 : 2);
    rig.session->stopMessung(2);
  }
}

TEST(MeasurementSession, LeqHeadroomBelowTheLimitRefusesTheStart) {
  SessionRig rig;
  // With 90 in place of 140, a full-scale sine would read about 90 - 3.01 + 0.13 = 87 dB.
  // ValidateCalibration follows the change, as it does in the rig's own setup.
  rig.session->SetupData().SetCalValVor(90);
  rig.session->ValidateCalibration(false);
  rig.store.WriteBool(kKey, "AutoStart", true);
  rig.session->LoadOptions();
  EXPECT_EQ(rig.session->StartMeasurement(), MeasurementSession::StartResult::NoLeqHeadroom);
  ASSERT_EQ(rig.op.notices.size(), 1u);
  EXPECT_EQ(rig.op.notices[0].caption, GetLangText(226));
  EXPECT_FALSE(rig.session->MeasurementRunning());
}

}  // namespace
}  // namespace sv::test

namespace sv::test {
namespace {

TEST(MeasurementSession, ClockChangesAndEngineProblemsBecomeEvents) {
  SessionRig rig;
  // Idle: a change of the clock is no run event.
  rig.session->SystemTimeChanged();
  EXPECT_TRUE(rig.session->EventList().empty());
  AutoStart(rig);
  rig.Run(2, 0.01);
  rig.session->SystemTimeChanged();
  rig.session->HandleCommand(kCmdEngineProblem, kArgRecordDataProblem);
  // For plain numbers the argument acts as a running total and the event shows the increase: 10 -
  // 0 = 10, then 14 - 10 = 4.
  rig.session->HandleCommand(kCmdEngineProblem, 10);
  rig.session->HandleCommand(kCmdEngineProblem, 14);
  // The run goes on.
  rig.Run(2, 0.01);
  EXPECT_TRUE(rig.session->MeasurementRunning());
  std::vector<std::string> texts;
  // The list holds the newest event first; inserting at the front turns it round, so texts[0] is
  // the clock change.
  for (const auto& e : rig.session->EventList()) texts.insert(texts.begin(), e.text);
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0], GetLangText(925));
  EXPECT_EQ(texts[1], "Record Data Problem");
  EXPECT_EQ(texts[2], "10");  // the difference to the previous value (0)
  EXPECT_EQ(texts[3], "4");
  rig.session->stopMessung(2);
  TDaten back;
  ASSERT_TRUE(back.LoadFromFile(rig.session->protDaten().GetSaveName(), false));
  ASSERT_GE(back.GetSmsCount(), 4);
  // In the stored file the order is oldest first, so the clock change is at index 0 without
  // reversing.
  EXPECT_EQ(back.GetSms(0).meldung.Utf8(), GetLangText(925));
}

}  // namespace
}  // namespace sv::test

namespace sv::test {
namespace {

TEST(MeasurementSession, HighestPeakOfTheRunForTheMeters) {
  SessionRig rig;
  AutoStart(rig);
  // Three quiet seconds take the clock from 20:00:00 to 20:00:03, the time expected for the peak
  // below.
  rig.Run(3, 0.01);
  rig.Run(1, 0.1);  // the loudest second
  rig.Run(2, 0.01);
  // The German format settings give the date as 01.06.2026, although the texts are English.
  const auto info = rig.session->HighestPeakInfo(true, FormatSettings::German());
  EXPECT_EQ(info.header, GetLangText(301));
  // A 0.1 peak at 140 dB full scale: 120 dB, plus the C filter's 0.13 dB.
  EXPECT_EQ(info.text.rfind("120", 0), 0u) << info.text;
  EXPECT_NE(info.text.find(GetLangText(302) + " 01.06.2026"), std::string::npos) << info.text;
  EXPECT_NE(info.text.find(GetLangText(303) + " 20:00:03"), std::string::npos) << info.text;
  rig.session->stopMessung(2);
}

}  // namespace
}  // namespace sv::test
