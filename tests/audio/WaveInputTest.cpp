#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

#include "audio/AudioMaster.h"
#include "audio/PinkNoise.h"
#include "audio/TWaveBackend.h"
#include "engine/SampleIntake.h"
#include "engine/SampleRings.h"
#include "engine/TCalcer.h"
#include "engine/TdBFilter.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"
#include "platform/OperatorNotices.h"
#include "platform/SettingsStore.h"
#include "tests/audio/AlsaTestConfig.h"

namespace sv {
namespace {

using namespace std::chrono_literals;
using test::AlsaConfig;
using test::AlsaTestConfig;
using test::WaveNumberOf;

std::string RowText(int row) {
  return "<" + std::to_string(row) + ">";
}

// The audio side of a main window on the real ALSA wave path.
struct WaveRig {
  MemorySettingsStore store;
  SampleRings rings;
  SampleIntake intake{rings, nullptr};
  RecordRing recordRing;
  ScriptedNotices notices;
  QueuedCommandPoster poster;
  PinkNoise pink{7};
  int readerResets = 0;
  AudioMaster master{Parts()};

  AudioMaster::Parts Parts() {
    AudioMaster::Parts p;
    p.store = &store;
    p.rings = &rings;
    p.intake = &intake;
    p.recordRing = &recordRing;
    p.notices = &notices;
    p.poster = &poster;
    p.pink = &pink;
    p.text = RowText;
    p.resetLevelCalc = [this] { ++readerResets; };
    p.ResetCalculation = [this] { ++readerResets; };
    return p;
  }

  TWaveBackend* wave() { return static_cast<TWaveBackend*>(master.Backend(kModeWave)); }

  // Waits until at least `n` samples have been published.
  bool WaitForSamples(std::int32_t n, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (rings.SnapshotWriteIndex() >= n) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
};

struct AssignCase {
  bool highRes;
  int channelMode;
  bool kanal;
  int measFromLeft;  // 1 left, 0 right
};

void PrintTo(const AssignCase& c, std::ostream* os) {
  *os << (c.highRes ? "32" : "16") << " bit, channel mode " << c.channelMode
      << (c.kanal ? ", Kanal (left)" : ", not Kanal (right)");
}

class WaveAssignTest : public ::testing::TestWithParam<AssignCase> {};

std::string AssignName(const ::testing::TestParamInfo<AssignCase>& info) {
  const AssignCase& c = info.param;
  return std::string(c.highRes ? "Bits32" : "Bits16") +
         (c.channelMode == 3 ? "_TwoMics" : "_OneMic") + (c.kanal ? "_KanalLeft" : "_KanalRight");
}

// The `file` PCM on a named pipe hands out exactly the frames the test fed
// and then waits, however fast the machine: every ring slot can be compared
// with the frame it came from, and the ring holds still while it is
// compared. The first buffer (the marker frames) must never arrive; slot 0
// holds file frame 2048.
TEST_P(WaveAssignTest, ChannelsReachTheRingsAsAssigned) {
  const AssignCase c = GetParam();
  const AlsaTestConfig& cfg = AlsaConfig();
  const std::string pcm = c.highRes ? "svfifo32" : "svfifo16";
  const int dev = WaveNumberOf(pcm, true);
  ASSERT_GE(dev, 0) << "test PCM not in the ALSA device hints";

  // The marker buffer and 24 buffers of signal.
  constexpr std::int32_t kCheck = 24 * static_cast<std::int32_t>(kWaveInFrames);
  constexpr std::size_t kFed = AlsaTestConfig::kMarkerFrames + kCheck;
  test::FifoFeed feed(pcm);
  ASSERT_TRUE(feed.ok());
  ASSERT_TRUE(c.highRes ? feed.Write(cfg.raw32.data(), kFed * 8)
                        : feed.Write(cfg.raw16.data(), kFed * 4));

  WaveRig rig;
  rig.master.Settings().IOMode = kModeWave;
  rig.master.Settings().waveID = dev;
  rig.master.Settings().HighRes = c.highRes;
  rig.master.Settings().Kanal = c.kanal;
  rig.master.SetChannelMode(c.channelMode);
  ASSERT_TRUE(rig.master.IsAudioStarted())
      << (rig.notices.Log().empty() ? "" : rig.notices.Log()[0].text);
  EXPECT_EQ(rig.rings.ChannelMode(), c.channelMode);
  ASSERT_TRUE(rig.WaitForSamples(kCheck, 10s));
  EXPECT_EQ(rig.rings.SnapshotWriteIndex(), kCheck) << "more arrived than was fed";

  const double* meas = rig.rings.MeasRing();
  const double* ref = rig.rings.RefRing();
  for (std::int32_t i = 0; i < kCheck; ++i) {
    const std::size_t frame = static_cast<std::size_t>(AlsaTestConfig::kMarkerFrames + i);
    auto value = [&](int left) {
      const std::size_t at = 2 * frame + (left ? 0 : 1);
      return c.highRes ? cfg.raw32[at] * (1.0 / 2147483647.0) : cfg.raw16[at] * (1.0 / 32767.0);
    };
    ASSERT_EQ(meas[i], value(c.measFromLeft)) << "slot " << i;
    if (c.channelMode == 3) {
      ASSERT_EQ(ref[i], value(1 - c.measFromLeft)) << "slot " << i;
    } else {
      ASSERT_EQ(ref[i], 0.0) << "slot " << i;
    }
  }
  EXPECT_EQ(rig.rings.SnapshotWriteIndex(), kCheck);

  // Ending the feed lets the waiting driver return its buffers.
  feed.Close();
  rig.master.StopAudio(true);
  EXPECT_FALSE(rig.master.IsAudioStarted());
  EXPECT_EQ(rig.master.sound_label(), "<25>");
  EXPECT_EQ(rig.wave()->BuffersQueued(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Assignments, WaveAssignTest,
    ::testing::Values(AssignCase{false, 1, true, 1}, AssignCase{false, 1, false, 0},
                      AssignCase{true, 1, true, 1}, AssignCase{true, 1, false, 0},
                      AssignCase{true, 3, true, 1}, AssignCase{true, 3, false, 0},
                      AssignCase{false, 3, false, 0}),
    AssignName);

// A driver that never hands its buffers back (here: a device blocked in a
// read that never returns) must not hold the stop, nor the window that
// called it: the stop gives up after its timeout and reports the device as
// lost (code 17 with 2).
TEST(WaveInput, StopGivesUpADeviceThatKeepsItsBuffers) {
  const int dev = WaveNumberOf("svstuck", true);
  ASSERT_GE(dev, 0);
  test::FifoFeed feed("svstuck");  // opened, never written
  ASSERT_TRUE(feed.ok());
  WaveRig rig;
  rig.wave()->SetBuffersBackTimeout(300ms);
  rig.master.Settings().IOMode = kModeWave;
  rig.master.Settings().waveID = dev;
  rig.master.SetChannelMode(1);
  ASSERT_TRUE(rig.master.IsAudioStarted());
  const int abandonedBefore = TWaveBackend::AbandonedStreams();
  // Stop only once the driver thread sits in its read of the empty pipe.
  ASSERT_TRUE(feed.WaitForBlockedReader(10s));

  const auto t0 = std::chrono::steady_clock::now();
  rig.master.StopAudio(true);
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(took, 3s) << "the stop waited for the stuck driver";
  EXPECT_FALSE(rig.master.IsAudioStarted());
  EXPECT_EQ(TWaveBackend::AbandonedStreams(), abandonedBefore + 1);
  int lost = 0;
  for (const MainCommand& m : rig.poster.TakeAll())
    if (m.code == kCmdDeviceLost && m.argument == kArgDeviceNotResponding) ++lost;
  EXPECT_EQ(lost, 1);

  // The same backend starts again on a working device.
  const int file = WaveNumberOf("svfile32", true);
  rig.master.Settings().waveID = file;
  rig.master.StartAudio();
  EXPECT_TRUE(rig.master.IsAudioStarted());
  rig.master.StopAudio(true);
  feed.Close();  // the given-up driver thread wakes and leaves
}

// A device that runs at 96 kHz and not at 48 kHz is opened at 96 kHz: its
// buffers keep their duration (4,096 frames), the rings follow the rate,
// the samples arrive as the device gives them; a device that runs at
// 48 kHz stays there.
TEST(WaveInput, DeviceAtNinetySixKilohertzOnlyRunsAtItsRate) {
  const AlsaTestConfig& cfg = AlsaConfig();
  const int dev = WaveNumberOf("sv96", true);
  ASSERT_GE(dev, 0) << "test PCM not in the ALSA device hints";
  constexpr std::int32_t kCheck = 4 * 4096;
  test::FifoFeed feed("svfifo32");
  ASSERT_TRUE(feed.ok());
  ASSERT_TRUE(feed.Write(cfg.raw32.data(), (4096 + kCheck) * 8));
  WaveRig rig;
  rig.master.Settings().IOMode = kModeWave;
  rig.master.Settings().waveID = dev;
  rig.master.Settings().HighRes = true;
  rig.master.SetChannelMode(1);
  ASSERT_TRUE(rig.master.IsAudioStarted())
      << (rig.notices.Log().empty() ? "" : rig.notices.Log()[0].text);
  EXPECT_EQ(rig.master.SampleRate(), 96000);
  EXPECT_EQ(rig.rings.SampleRate(), 96000);
  EXPECT_EQ(rig.rings.Length(), 2 * SampleRingLength);
  ASSERT_TRUE(rig.WaitForSamples(kCheck, 10s));
  EXPECT_EQ(rig.rings.SnapshotWriteIndex(), kCheck) << "more arrived than was fed";
  // The first buffer (4,096 frames) never reaches the rings.
  const double* meas = rig.rings.MeasRing();
  for (std::int32_t i = 0; i < kCheck; ++i) {
    const std::size_t at = 2 * static_cast<std::size_t>(4096 + i) + 1;  // right channel
    ASSERT_EQ(meas[i], cfg.raw32[at] * (1.0 / 2147483647.0)) << "slot " << i;
  }
  feed.Close();
  rig.master.StopAudio(true);

  rig.master.Settings().waveID = WaveNumberOf("svfile32", true);
  rig.master.StartAudio();
  ASSERT_TRUE(rig.master.IsAudioStarted());
  EXPECT_EQ(rig.master.SampleRate(), 48000);
  EXPECT_EQ(rig.rings.Length(), SampleRingLength);
  rig.master.StopAudio(true);
}

TEST(WaveInput, StoredDeviceNumberBeyondTheListFallsBackToZero) {
  AlsaConfig();
  WaveRig rig;
  rig.master.Settings().waveID = 9999;
  rig.master.StartAudio();
  EXPECT_EQ(rig.master.Settings().waveID, 0);
  rig.master.StopAudio(false);
  // A negative high part means "no device" and falls back the same way.
  rig.master.Settings().waveID = static_cast<std::int64_t>(-1) << 32 | 1;
  rig.master.StartAudio();
  EXPECT_EQ(rig.master.Settings().waveID, 0);
  rig.master.StopAudio(false);
}

TEST(WaveInput, StartPostsTheRefreshCommandsAndResetsTheReaders) {
  AlsaConfig();
  WaveRig rig;
  rig.master.Settings().waveID = WaveNumberOf("svfile16", true);
  rig.master.Settings().HighRes = false;
  rig.master.SetChannelMode(1);
  ASSERT_TRUE(rig.master.IsAudioStarted());
  EXPECT_EQ(rig.readerResets, 2);
  std::vector<MainCommand> posted = rig.poster.TakeAll();
  const std::vector<MainCommand> expected{{27, 0}, {45, 5}, {31, 0}, {16, 0}, {25, 0}, {16, 5}};
  EXPECT_EQ(posted, expected);
  EXPECT_EQ(rig.master.sound_label(), "ALSA: <2>svfile16, <1>, EXT");
  const DeviceDescription d = rig.master.UpdateDeviceDescription();
  EXPECT_EQ(d.recordSoundCard, "ALSA: svfile16, <1>, EXT");
  EXPECT_EQ(d.currentDeviceName, "svfile16");
  EXPECT_EQ(rig.master.AudioSettingsSummary("card", false), "card\r\n<7>\r\n<10>");
  rig.master.StopAudio(true);
  EXPECT_EQ(rig.master.UpdateDeviceDescription().soundLabel, "<6>");
}

TEST(WaveInput, FailedOpenShowsTheStepAndStaysStopped) {
  AlsaConfig();
  WaveRig rig;
  rig.master.Settings().waveID = WaveNumberOf("svbroken", true);
  ASSERT_GE(rig.master.Settings().waveID, 0);
  rig.master.Settings().isExt = false;
  rig.master.SetChannelMode(1);
  EXPECT_FALSE(rig.master.IsAudioStarted());
  const auto log = rig.notices.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, " Open Wave In Normal");
  EXPECT_EQ(log[0].kind, NoticeKind::Warning);
  EXPECT_FALSE(log[0].text.empty());
  EXPECT_EQ(rig.master.sound_label(), "<6>");
  EXPECT_EQ(rig.store.ReadBool(kAudioSettingsKey, "IOStart", true), false);
  rig.master.StopAudio(true);  // nothing runs: nothing to do
  EXPECT_EQ(rig.notices.Log().size(), 1u);
}

// Real-time pacing through the private PulseAudio: the stop must wait for
// both buffers, after which nothing reaches the rings any more.
TEST(WaveInput, StopReturnsAfterBothBuffersAreBack) {
  if (!std::getenv("SV_TEST_PULSE")) GTEST_SKIP() << "needs the private PulseAudio (SV_TEST_PULSE)";
  AlsaConfig();
  const int dev = WaveNumberOf("svfile_rt", true);
  ASSERT_GE(dev, 0);
  WaveRig rig;
  rig.master.Settings().waveID = dev;
  rig.master.SetChannelMode(1);
  ASSERT_TRUE(rig.master.IsAudioStarted());
  ASSERT_TRUE(rig.WaitForSamples(4096, 8s)) << "no samples from the real-time PCM";
  TWaveBackend& wave = *rig.wave();
  rig.master.StopAudio(true);
  EXPECT_EQ(wave.BuffersQueued(), 0);
  const std::int32_t at = rig.rings.SnapshotWriteIndex();
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(rig.rings.SnapshotWriteIndex(), at);
  EXPECT_TRUE(rig.notices.Log().empty());
}

// The level the engine must show for the test tone (1 kHz at half scale,
// -9.0 dB unweighted by the engine's exchange rate): the same samples
// A-weighted offline by a fresh filter, mean square of the last second.
double ExpectedAWeightedLevel() {
  const AlsaTestConfig& cfg = AlsaConfig();
  std::vector<double> x(48000 * 3);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = cfg.raw32[2 * (AlsaTestConfig::kMarkerFrames + i)] * (1.0 / 2147483647.0);
  TdBFilter f;
  f.DoAFilterDouble(x.data(), static_cast<int>(x.size()));
  double sum = 0;
  for (std::size_t i = x.size() - 48000; i < x.size(); ++i) sum += x[i] * x[i];
  return kExchangeDivisor * std::log10(sum / 48000);
}

// The whole live path: the tone captured in real time through ALSA,
// converted, A-weighted and averaged by the running calculation thread.
TEST(WaveInput, EngineMeasuresTheKnownLevelOfTheCapturedTone) {
  if (!std::getenv("SV_TEST_PULSE")) GTEST_SKIP() << "needs the private PulseAudio (SV_TEST_PULSE)";
  AlsaConfig();
  const int dev = WaveNumberOf("svfile_rt", true);
  ASSERT_GE(dev, 0);
  const double expected = ExpectedAWeightedLevel();
  WaveRig rig;
  EngineState state;
  TCalcer calcer(rig.rings, &rig.recordRing, state, nullptr);
  CalcerParameters p;
  p.leqWeighting = kWeightingA;
  p.peakWeighting = kWeightingC;
  p.leqKSamples = 8;   // 1 s
  p.leqSamples = -80;  // sliding 10 s
  calcer.SetParameters(p);
  calcer.Start();
  AudioMaster::Parts parts = rig.Parts();
  parts.ResetCalculation = [&] { calcer.ResetCalculation(); };
  AudioMaster master(parts);
  master.Settings().waveID = dev;
  master.Settings().Kanal = true;  // the half-scale 1 kHz tone on the left
  master.SetChannelMode(1);
  ASSERT_TRUE(master.IsAudioStarted());
  // Up to ~2 s until an idle null sink starts, then 2.5 s of tone.
  ASSERT_TRUE(rig.WaitForSamples(48000 * 5 / 2, 12s));
  // The peak since the start holds the step into the tone (and any gap a
  // busy machine left in the capture): read the peak of the last half
  // second only.
  {
    std::lock_guard<std::mutex> lock(state.engineMutex);
    state.levelSnapshot.peakEnergy1 = 0;
  }
  std::this_thread::sleep_for(500ms);
  double leqK = 0, leq = 0, peak = 0;
  {
    std::lock_guard<std::mutex> lock(state.engineMutex);
    const LevelSnapshot& s = state.levelSnapshot;
    leqK = kExchangeDivisor * std::log10(s.leqKEnergy1);
    leq = s.leqEnergy > 0 && s.leqFactor > 0
              ? kExchangeDivisor * std::log10(s.leqEnergy / s.leqFactor)
              : 0.0;
    peak = s.peakWindowSamples > 0 ? 20 * std::log10(std::sqrt(s.peakEnergy1 / s.peakWindowSamples))
                                   : 0.0;
  }
  master.StopAudio(true);
  calcer.Terminate();
  EXPECT_NEAR(expected, -9.0, 0.2);  // the filter's gain at 1 kHz is small
  EXPECT_NEAR(leqK, expected, 0.1);
  EXPECT_NEAR(leq, expected, 0.1);
  EXPECT_NEAR(peak, -6.02, 0.3);
  RecordProperty("LAeqK", std::to_string(leqK));
  RecordProperty("expected", std::to_string(expected));
}

// Classic wave output: the `file` playback PCM writes what is played, so
// the stream can be compared with the table × gain, same on both channels,
// continuing without a gap from one buffer to the next.
TEST(WaveOutput, PlaysTheTableAtTheGainOnBothChannels) {
  const AlsaTestConfig& cfg = AlsaConfig();
  const int out = WaveNumberOf("svout", false);
  ASSERT_GE(out, 0);
  std::remove(cfg.OutFile().c_str());
  WaveRig rig;
  rig.master.Settings().waveOutID = out;
  rig.master.Settings().HighRes = false;
  rig.master.Settings().isExt = false;
  rig.master.SetLevel(-6);
  rig.pink.SetPinkPos(kPinkTableLength - 5000);  // the wrap falls in the second buffer
  rig.master.startPinkNoise();
  ASSERT_TRUE(rig.master.IsAudioOutStarted())
      << (rig.notices.Log().empty() ? "" : rig.notices.Log()[0].text);
  constexpr std::size_t kFrames = 3 * kWaveOutFrames;
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < end) {
    std::error_code ec;
    if (std::filesystem::file_size(cfg.OutFile(), ec) >= kFrames * 4 && !ec) break;
    std::this_thread::sleep_for(5ms);
  }
  rig.master.stopAudioOut();
  EXPECT_FALSE(rig.master.IsAudioOutStarted());
  EXPECT_TRUE(rig.notices.Log().empty());

  std::ifstream f(cfg.OutFile(), std::ios::binary);
  std::vector<std::int16_t> played(2 * kFrames);
  f.read(reinterpret_cast<char*>(played.data()), static_cast<std::streamsize>(played.size() * 2));
  ASSERT_EQ(f.gcount(), static_cast<std::streamsize>(played.size() * 2));
  const double g = rig.pink.OutGain();
  for (std::size_t i = 0; i < kFrames; ++i) {
    const std::size_t pos = (kPinkTableLength - 5000 + i) % kPinkTableLength;
    const auto expected =
        static_cast<std::int16_t>(std::nearbyint(rig.pink.PinkTable()[pos] * g * 32767));
    ASSERT_EQ(played[2 * i], expected) << "frame " << i;
    ASSERT_EQ(played[2 * i + 1], expected) << "frame " << i;
  }
}

// A device that stops delivering while it records is reported to the main window
// as code 17 with 2 (the device-lost question), and the stop still
// completes.
TEST(WaveInput, StalledDeviceIsReportedAndStopStillCompletes) {
  if (!std::getenv("SV_TEST_PULSE")) GTEST_SKIP() << "needs the private PulseAudio (SV_TEST_PULSE)";
  AlsaConfig();
  const std::string sink = "svalsa_lost";
  const std::string idFile = AlsaConfig().dir + "/module.txt";
  ASSERT_EQ(std::system(("pactl load-module module-null-sink sink_name=" + sink +
                         " rate=48000 channels=2 > '" + idFile + "'")
                            .c_str()),
            0);
  std::ifstream idIn(idFile);
  int module = -1;
  idIn >> module;
  ASSERT_GE(module, 0);
  const int dev = WaveNumberOf("svlost", true);
  ASSERT_GE(dev, 0);
  WaveRig rig;
  rig.master.Settings().waveID = dev;
  rig.master.SetChannelMode(1);
  ASSERT_TRUE(rig.master.IsAudioStarted());
  ASSERT_TRUE(rig.WaitForSamples(2048, 8s)) << "no samples from the extra null sink";
  // The sink stops: its monitor delivers nothing more, without an error.
  EXPECT_EQ(std::system(("pactl suspend-sink " + sink + " 1").c_str()), 0);
  const auto lost = rig.poster.WaitFor(17, 8s);
  std::system(("pactl unload-module " + std::to_string(module)).c_str());
  ASSERT_TRUE(lost.has_value()) << "the loss was not reported";
  EXPECT_EQ(lost->argument, 2);
  rig.notices.QueueAnswer(Answer::Yes);
  EXPECT_EQ(rig.master.AskDeviceLost(false), Answer::Yes);
  EXPECT_FALSE(rig.master.IsAudioStarted());
  EXPECT_EQ(rig.wave()->BuffersQueued(), 0);
  const auto log = rig.notices.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().text, "<199>\r\nsvlost\r\n<200>\r\n\r\n<202>");
}

}  // namespace
}  // namespace sv
