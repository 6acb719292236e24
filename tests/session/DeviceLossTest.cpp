// A run ended by a lost device (the JACK server stopped, the PulseAudio
// source gone): like any other end it keeps its stop time and its last,
// partial block, in its file and in the emergency copy, and the operator is
// told that the run was stopped and where it was saved.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "audio/AudioMaster.h"
#include "data/TDaten.h"
#include "tests/audio_wasapi/PulseTestSupport.h"
#include "tests/session/SessionRig.h"
#include "tests/support/JackTone.h"
#include "tests/support/PrivateJackServer.h"

namespace sv::test {
namespace {

using namespace std::chrono_literals;
constexpr const char* kKey = "Software\\Orvant Soft\\Sonvera2019";

void AutoStart(SessionRig& rig) {
  rig.store.WriteBool(kKey, "AutoStart", true);
  rig.session->LoadOptions();
  ASSERT_EQ(rig.session->StartMeasurement(), MeasurementSession::StartResult::Started);
}

// What a run ended at `stoppedAt` (local) must have kept: the stop time,
// its last block ending there, the same in the emergency copy; the device-
// lost question says it was stopped and names the file.
void ExpectTheRunsEnd(SessionRig& rig, TDateTime startedAt, TDateTime stoppedAt) {
  const MeasurementSession::RunSave& r = rig.session->LastRunSave();
  ASSERT_TRUE(r.saved) << r.failure;
  ASSERT_FALSE(r.emergencyCopy.empty());
  for (const auto& file : {r.file, r.emergencyCopy}) {
    SCOPED_TRACE(file.string());
    TDaten back;
    ASSERT_TRUE(back.LoadFromFile(file, false));
    EXPECT_GT(back.GetStopTime(), startedAt);
    EXPECT_NEAR((back.GetStopTime() - stoppedAt) * 86400.0, 0.0, 1.0);
    ASSERT_GE(back.GetNumBlocks(), 1);
    const TBlockDaten5 last = back.GetBlock(back.GetNumBlocks() - 1);
    EXPECT_DOUBLE_EQ(last.ende, back.GetStopTime());
    EXPECT_GT(last.leq, 0);
  }
  // The window asks with the session's note after the stop.
  ASSERT_EQ(rig.view.Count(kCmdDeviceLost), 1);
  bool stopped = false;
  for (const MainCommand& c : rig.view.commands)
    if (c.code == kCmdDeviceLost) stopped = c.argument != 0;
  EXPECT_TRUE(stopped) << "the question must say that the run was stopped";
  rig.op.answers.push_back(Answer::No);
  rig.session->Audio().AskDeviceLost(stopped, rig.session->RunEndNote());
  ASSERT_FALSE(rig.op.notices.empty());
  const std::string& text = rig.op.notices.back().text;
  EXPECT_NE(text.find(GetLangText(201)), std::string::npos) << text;
  EXPECT_NE(text.find(r.file.string()), std::string::npos) << text;
  EXPECT_NE(text.find(r.emergencyCopy.string()), std::string::npos) << text;
}

// The engine's thread ticks on after the device died, without samples.
TEST(DeviceLoss, NoSamplesAfterTheLossStillCloseTheRun) {
  SessionRig rig;
  rig.tickWhileStopping = true;
  rig.stopAmp = -1;
  AutoStart(rig);
  const TDateTime start = rig.Now().local;
  rig.Run(95, 0.01);
  rig.AdvanceMs(3000);  // three seconds without a sample
  rig.session->HandleCommand(kCmdDeviceLost, kArgDeviceNotResponding);
  ASSERT_FALSE(rig.session->MeasurementRunning());
  ExpectTheRunsEnd(rig, start, rig.Now().local);
  // In German the note is German.
  SetCurrentLanguage(kLangGerman);
  EXPECT_NE(rig.session->RunEndNote().find("gespeichert"), std::string::npos);
  SetCurrentLanguage(kLangEnglish);
}

// Real audio, paced by the wall clock: the engine ticks every 25 ms as its
// thread would, the commands are handled in posting order; `until` ends it.
void RunPaced(SessionRig& rig, std::chrono::steady_clock::time_point& next,
              std::chrono::milliseconds atMost, const std::function<bool()>& until) {
  const auto end = std::chrono::steady_clock::now() + atMost;
  while (std::chrono::steady_clock::now() < end && !(until && until())) {
    next += 25ms;
    std::this_thread::sleep_until(next);
    rig.AdvanceMs(25);
    rig.session->Tick(rig.Now());
    rig.session->DrainCommands(rig.poster);
  }
}

// jackd stopped under a run: the driver's reset request ends the run, the
// restart finds no server, the device-lost question follows and says so.
TEST(DeviceLoss, JackServerStoppedUnderARun) {
  const char* shared = std::getenv("SV_TEST_JACK");
  if (shared == nullptr) GTEST_SKIP() << "no private JACK server (scripts/run-tests.sh starts one)";
  PrivateJackServer server(std::string(shared) + "-lost");
  ASSERT_TRUE(server.Start());
  SessionRig rig;
  rig.tickWhileStopping = true;
  rig.stopAmp = -1;
  JackAsioDriver* driver = rig.StartOnJack(server.name());
  ASSERT_NE(driver, nullptr);
  {
    JackTone tone(server.name(), "svlost-tone", 0.05);
    ASSERT_TRUE(tone.Ok());
    ASSERT_TRUE(tone.ConnectTo(driver->OwnPortName(true, 0)));
    AutoStart(rig);
    auto next = std::chrono::steady_clock::now();
    RunPaced(rig, next, 3s, {});
  }
  const TDateTime start = rig.session->protDaten().GetStartTime();
  server.Stop();
  auto next = std::chrono::steady_clock::now();
  RunPaced(rig, next, 15s, [&] { return rig.view.Count(kCmdDeviceLost) > 0; });
  ASSERT_FALSE(rig.session->MeasurementRunning());
  ASSERT_NO_FATAL_FAILURE(ExpectTheRunsEnd(rig, start, rig.Now().local));
  rig.session->Audio().StopAudio(false);
}

// The PulseAudio source vanishes under a run (its sink is unloaded).
TEST(DeviceLoss, PulseAudioSourceGoneUnderARun) {
  if (std::getenv("SV_TEST_PULSE") == nullptr)
    GTEST_SKIP() << "no private PulseAudio server (scripts/run-tests.sh starts one)";
  PrivateSink sink;
  ASSERT_TRUE(sink.ok());
  SessionRig rig;
  rig.tickWhileStopping = true;
  rig.stopAmp = -1;
  rig.store.WriteInteger(kAudioSettingsKey, "IOMode", kModeWasapi);
  rig.store.WriteString(kAudioSettingsKey, "wasIn", sink.monitor());
  rig.store.WriteBool(kAudioSettingsKey, "wasExclusive", false);
  rig.Make(true);
  rig.session->StartAudio();
  ASSERT_TRUE(rig.session->Audio().IsAudioStarted());
  TonePlayer tone(sink.name(), 0.05, 0.05);
  AutoStart(rig);
  auto next = std::chrono::steady_clock::now();
  RunPaced(rig, next, 4s, {});
  const TDateTime start = rig.session->protDaten().GetStartTime();
  sink.Remove();
  RunPaced(rig, next, 15s, [&] { return rig.view.Count(kCmdDeviceLost) > 0; });
  ASSERT_FALSE(rig.session->MeasurementRunning());
  ASSERT_NO_FATAL_FAILURE(ExpectTheRunsEnd(rig, start, rig.Now().local));
  rig.session->Audio().StopAudio(false);
}

}  // namespace
}  // namespace sv::test
