// A device that gives nothing real (ALSA "null": any amount at once, no
// clock behind it) is waited on like any other: its driver threads sleep
// between buffers and when idle, they do not spin a core. Measured as the
// process's own CPU time and context switches (getrusage), which other load
// on the machine does not inflate.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "audio/AlsaWave.h"
#include "tests/audio/AlsaTestConfig.h"
#include "tests/support/AudioMasterRig.h"

namespace sv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Usage {
  double cpuSeconds = 0;
  long voluntarySwitches = 0;
};

Usage Now() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {sec(u.ru_utime) + sec(u.ru_stime), u.ru_nvcsw + u.ru_nivcsw};
}

TEST(NoBusyWait, NullDeviceInputAndOutputAreWaitedOn) {
  test::AlsaConfig();
  const int in = test::WaveNumberOf("null", true);
  const int out = test::WaveNumberOf("null", false);
  ASSERT_GE(in, 0) << "ALSA lists no null capture device";
  ASSERT_GE(out, 0);
  test::AudioMasterRig rig;
  AudioMaster& master = rig.master;
  master.Settings().IOMode = kModeWave;
  master.Settings().waveID = in;
  master.Settings().waveOutID = out;
  master.SetChannelMode(kChannelModeOne);
  ASSERT_TRUE(master.IsAudioStarted());
  master.startPinkNoise();
  ASSERT_TRUE(master.IsAudioOutStarted());

  // The first seconds of "audio" go at once (as from a file); then the
  // device is paced by the clock.
  std::this_thread::sleep_for(500ms);
  const Usage a = Now();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(3s);
  const Usage b = Now();
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double share = (b.cpuSeconds - a.cpuSeconds) / wall;
  RecordProperty("cpu_share", std::to_string(share));
  // A spinning thread takes a whole core (1.0); two paced streams under the
  // sanitizers take a few per cent.
  EXPECT_LT(share, 0.3) << "the driver threads took " << share * 100 << " % of a core";
  master.stopAudioOut();
  master.StopAudio(true);
  EXPECT_FALSE(master.IsAudioStarted());
  EXPECT_EQ(rig.FirstNotice(), "");
}

TEST(NoBusyWait, OpenStreamThatWaitsForBuffersSleeps) {
  test::AlsaConfig();
  AlsaWaveStream stream(true);
  ASSERT_EQ(stream.Open("null", MakeWaveFormat(false, true), 2048, nullptr, nullptr), 0);
  // Opened, nothing queued, not started: nothing to do and nothing to poll.
  std::this_thread::sleep_for(100ms);
  const Usage a = Now();
  std::this_thread::sleep_for(1s);
  const Usage b = Now();
  RecordProperty("switches", std::to_string(b.voluntarySwitches - a.voluntarySwitches));
  // Polling every 5 ms would be about 200; this thread's own sleep is one.
  EXPECT_LT(b.voluntarySwitches - a.voluntarySwitches, 30);
  EXPECT_EQ(stream.Close(), 0);
}

}  // namespace
}  // namespace sv
