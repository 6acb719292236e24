// The main thread's waits on the sound server: every start, restart and
// noise start answers as soon as the server has, and the output volume is
// read from the device whether or not the noise plays.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "audio/TWasAudio.h"
#include "audio/WasapiBackend.h"
#include "tests/audio_wasapi/PulseTestSupport.h"
#include "tests/support/AudioMasterRig.h"

namespace sv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far below the 3 s an unanswered wait would take, far above what the
// server needs (a few ms) even on a loaded machine.
constexpr auto kAtOnce = 300ms;

class PulseStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("SV_TEST_PULSE") == nullptr)
      GTEST_SKIP() << "SV_TEST_PULSE is not set: run through scripts/run-tests.sh";
    sink = std::make_unique<test::PrivateSink>();
    ASSERT_TRUE(sink->ok()) << "could not load a null sink on the test server";
  }

  std::unique_ptr<test::PrivateSink> sink;
  test::AudioMasterRig rig;
};

template <typename F>
Clock::duration Timed(F&& f) {
  const auto t0 = Clock::now();
  f();
  return Clock::now() - t0;
}

std::string Ms(Clock::duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
}

TEST_F(PulseStartTest, StartRestartAndNoiseAnswerAtOnce) {
  // Another client records the source already, as a recorder or a second
  // meter would: starting a stream then changes nothing the server reports,
  // and only the operation's own answer can end the wait.
  QueuedCommandPoster otherPoster;
  TWasAudio other;
  ASSERT_TRUE(other.Init(&otherPoster, true, 259)) << other.LastError();
  ASSERT_EQ(other.Init_Capture(sink->monitor()), 0) << other.LastError();
  ASSERT_EQ(other.StartIn(), 0) << other.LastError();

  AudioMaster& master = rig.master;
  SampleRings& rings = rig.rings;
  master.Settings().IOMode = kModeWasapi;
  master.Settings().wasIn = sink->monitor();
  master.Settings().wasOut = sink->name();

  const auto start = Timed([&] { master.SetChannelMode(kChannelModeOne); });
  ASSERT_TRUE(master.IsAudioStarted()) << rig.FirstNotice();
  EXPECT_LT(start, kAtOnce) << "the first start took " << Ms(start);
  RecordProperty("start_ms", Ms(start));

  const auto noise = Timed([&] { master.startPinkNoise(); });
  ASSERT_TRUE(master.IsAudioOutStarted());
  EXPECT_LT(noise, kAtOnce) << "the noise start took " << Ms(noise);
  RecordProperty("noise_ms", Ms(noise));

  // As after OK of the device dialog: stopped and started again.
  const auto restart = Timed([&] {
    master.StopAudio(true);
    master.StartAudio();
  });
  ASSERT_TRUE(master.IsAudioStarted());
  EXPECT_LT(restart, kAtOnce) << "the restart took " << Ms(restart);
  RecordProperty("restart_ms", Ms(restart));

  // The samples flow after the quick start.
  const std::int32_t before = rings.SnapshotWriteIndex();
  const auto deadline = Clock::now() + 8s;
  while (rings.SnapshotWriteIndex() == before && Clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_NE(rings.SnapshotWriteIndex(), before) << "no samples after the start";
  master.StopAudio(true);
  EXPECT_EQ(rig.FirstNotice(), "");
}

// Waits until `read()` gives `want`; the last value read.
template <typename F>
int Poll(F&& read, int want) {
  int got = read();
  const auto deadline = Clock::now() + 3s;
  while (got != want && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    got = read();
  }
  return got;
}

TEST_F(PulseStartTest, OutputVolumeIsReadWithoutAnOutputStream) {
  QueuedCommandPoster volumePoster;
  TWasAudio was;
  ASSERT_TRUE(was.Init(&volumePoster, true, 259)) << was.LastError();
  const std::string name = sink->name();
  EXPECT_EQ(was.GetOutVol(), -1);  // no stream: the open stream's volume is none
  EXPECT_EQ(was.GetOutVolOf(name), 0);
  const std::string set = "pactl -- set-sink-volume " + name + " ";
  ASSERT_EQ(test::RunCommand(set + "-6dB").status, 0);
  EXPECT_EQ(Poll([&] { return was.GetOutVolOf(name); }, -60), -60);
  // The loudest channel counts, as for the input.
  ASSERT_EQ(test::RunCommand(set + "32768 16384").status, 0);
  EXPECT_EQ(Poll([&] { return was.GetOutVolOf(name); }, -181), -181);
  ASSERT_EQ(test::RunCommand("pactl set-sink-mute " + name + " 1").status, 0);
  EXPECT_EQ(Poll([&] { return was.GetOutVolOf(name); }, 0), 0);
  EXPECT_EQ(was.GetOutVolOf("no-such-sink"), -1);
  EXPECT_EQ(was.GetOutVolOf(""), -1);

  // With a stream open the two calls agree.
  ASSERT_EQ(test::RunCommand("pactl set-sink-mute " + name + " 0").status, 0);
  ASSERT_EQ(was.Init_Render(name, 48000, false, 32), 0) << was.LastError();
  EXPECT_EQ(Poll([&] { return was.GetOutVolOf(name); }, -181), -181);
  EXPECT_EQ(was.GetOutVol(), was.GetOutVolOf(name));
  was.Stop_Render();
  EXPECT_EQ(was.GetOutVolOf(name), -181);

  // The backend reads the configured output, with or without the noise.
  AudioEnvironment env;
  env.rings = &rig.rings;
  env.intake = &rig.intake;
  env.poster = &rig.poster;
  env.pink = &rig.pink;
  AudioSettings s;
  s.wasIn = sink->monitor();
  s.wasOut = name;
  WasapiBackend backend(env);
  EXPECT_FALSE(backend.IsOutputRunning());
  EXPECT_EQ(backend.OutputVolume(s), -181);
  s.wasOut = "no-such-sink";
  EXPECT_EQ(backend.OutputVolume(s), -1);

  // Without a server there is no volume, and no wait for one either.
  TWasAudio none("unix:/nonexistent/sv2019-no-such-server");
  EXPECT_EQ(none.GetOutVolOf(name), -1);
}

}  // namespace
}  // namespace sv
