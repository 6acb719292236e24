#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio/AudioMaster.h"
#include "audio/AudioSettings.h"
#include "audio/WasapiBackend.h"
#include "tests/session/SessionRig.h"

namespace sv::test {
namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A session on the monitor of a null sink of the private PulseAudio
// server, its audio started and its calibration made at the volume the
// input has now.
struct NullSinkSession {
  explicit NullSinkSession(const char* name) : sink(name + std::to_string(::getpid())) {}
  ~NullSinkSession() {
    if (rig.session) rig.session->Audio().StopAudio(false);
    if (!module.empty()) Shell("pactl unload-module " + module);
  }
  bool Open() {
    module =
        Shell("pactl load-module module-null-sink sink_name=" + sink + " rate=48000 channels=2");
    if (module.empty()) return false;
    rig.store.WriteInteger(kAudioSettingsKey, "IOMode", kModeWasapi);
    rig.store.WriteString(kAudioSettingsKey, "wasIn", sink + ".monitor");
    rig.Make(true);
    rig.session->StartAudio();
    was = dynamic_cast<WasapiBackend*>(rig.session->Audio().Backend(kModeWasapi));
    if (!rig.session->Audio().IsAudioStarted() || was == nullptr) return false;
    rig.store.WriteInteger(kSettingsKey, "KalWasVol", was->Was().GetInVol());
    return true;
  }
  std::string sink, module;
  SessionRig rig;
  WasapiBackend* was = nullptr;
};

// The core-audio input on a null sink of the private PulseAudio server: a
// change of the input volume while idle after a calibration clears the
// calibration and makes the readiness "no valid calibration" (2).
TEST(InputVolume, ChangeWhileIdleClearsTheCalibration) {
  if (std::getenv("SV_TEST_PULSE") == nullptr)
    GTEST_SKIP() << "no private PulseAudio server (scripts/run-tests.sh starts one)";
  NullSinkSession s("svvol");
  ASSERT_TRUE(s.Open());
  SessionRig& rig = s.rig;
  const std::string& sink = s.sink;
  ASSERT_GT(rig.session->SetupData().GetCalTimeAktuell(), 0);
  // Calibrated on this input: both actions offered, the calibration's hint
  // names its time.
  {
    AudioMaster& audio = rig.session->Audio();
    const AudioSettings& a = audio.Settings();
    rig.store.WriteString(kSettingsKey, "KalIODev",
                          audio.Backend(kModeWasapi)->Describe(a, true).currentDeviceName);
    rig.store.WriteInteger(kSettingsKey, "KalIOMode", kModeWasapi);
    rig.store.WriteString(kSettingsKey, "KalWasIn", a.wasIn);
    rig.store.WriteBool(kSettingsKey, "KalC1", a.WasKanal);
  }
  rig.session->UpdateReadiness();
  ASSERT_NE(rig.session->StatusID(), 2);
  EXPECT_TRUE(rig.session->Actions().calibrationEnabled);
  EXPECT_TRUE(rig.session->Actions().correctionEnabled);
  EXPECT_EQ(rig.session->Actions().calibrationHint.rfind(GetLangText(194), 0), 0u);

  Shell("pactl -- set-source-volume " + sink + ".monitor -6dB");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (rig.session->SetupData().GetCalTimeAktuell() > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    rig.session->DrainCommands(rig.poster);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(rig.session->SetupData().GetCalTimeAktuell() > 0);
  EXPECT_EQ(rig.session->StatusID(), 2);
  // No valid calibration: no correction factors can be determined.
  EXPECT_TRUE(rig.session->Actions().calibrationEnabled);
  EXPECT_FALSE(rig.session->Actions().correctionEnabled);
  EXPECT_EQ(rig.session->Actions().correctionHint, GetLangText(197));
  bool warned = false;
  for (const auto& n : rig.op.notices) warned = warned || n.caption == GetLangText(855);
  EXPECT_TRUE(warned);
  // Without audio neither can be done.
  rig.session->Audio().StopAudio(false);
  rig.session->UpdateReadiness();
  EXPECT_EQ(rig.session->StatusID(), 4);
  EXPECT_FALSE(rig.session->Actions().calibrationEnabled);
  EXPECT_FALSE(rig.session->Actions().correctionEnabled);
}

// A change of the input volume while a run records is an event of the run
// (in its record, and so in its chain); the run goes on with its
// calibration.
TEST(InputVolume, ChangeDuringARunIsAnEventOfTheRun) {
  if (std::getenv("SV_TEST_PULSE") == nullptr)
    GTEST_SKIP() << "no private PulseAudio server (scripts/run-tests.sh starts one)";
  NullSinkSession s("svrunvol");
  ASSERT_TRUE(s.Open());
  SessionRig& rig = s.rig;
  const std::string& sink = s.sink;
  ASSERT_EQ(rig.StartInto(rig.UserFolder() / "run.svm"),
            MeasurementSession::StartResult::Started);

  Shell("pactl -- set-source-volume " + sink + ".monitor -6dB");
  auto recorded = [&] {
    const TDaten& d = rig.session->protDaten();
    for (int i = 0; i < d.GetSmsCount(); ++i)
      if (d.GetSms(i).meldung.Utf8() == TS100(GetLangText(857)).Utf8()) return true;
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!recorded() && std::chrono::steady_clock::now() < deadline) {
    rig.session->DrainCommands(rig.poster);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(recorded());
  EXPECT_TRUE(rig.session->MeasurementRunning());
  EXPECT_GT(rig.session->SetupData().GetCalTimeAktuell(), 0);
}

}  // namespace
}  // namespace sv::test
