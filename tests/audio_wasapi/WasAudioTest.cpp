#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "audio/AudioSettings.h"
#include "audio/PinkNoise.h"
#include "audio/TWasAudio.h"
#include "audio/TwasIn.h"
#include "audio/WasapiBackend.h"
#include "engine/SampleIntake.h"
#include "engine/SampleRings.h"
#include "tests/audio_wasapi/PulseTestSupport.h"

namespace sv {
namespace {

using namespace std::chrono_literals;
using test::Db;
using test::Rms;

// Handed to Init as the code for volume messages; the volume test then waits in the poster for
// this same code.
constexpr int kVolumeCode = 259;
constexpr std::size_t kSkip = 9600;     // 200 ms at 48 kHz after the signal appears
// 24000 samples hold 500 whole periods of the 1 kHz sine (48 samples each), so the RMS does not
// depend on the phase at which the window starts. Half a window is still 250 whole periods.
constexpr std::size_t kWindow = 24000;  // 0.5 s measured
constexpr auto kSignalTimeout = 8s;     // an idle null sink may take ~2 s to start a stream

// For tests without the fixture. GTEST_SKIP returns from the function it is expanded in, so this
// must stand in the test body itself; called from a helper it would only leave the helper.
#define REQUIRE_PULSE()                                                              \
  do {                                                                               \
    if (std::getenv("SV_TEST_PULSE") == nullptr)                                     \
      GTEST_SKIP() << "SV_TEST_PULSE is not set: run through scripts/run-tests.sh, " \
                      "which starts a private PulseAudio server";                    \
  } while (0)

// Until the first open, everything answers "not initialised" or "nothing open",
// without touching a server.
TEST(WasAudioNoServer, CallsBeforeInitAnswerSafely) {
  TWasAudio was("unix:/nonexistent/sv2019-no-such-server");
  EXPECT_EQ(was.Init_Capture("anything"), kWasNotInitialised);
  EXPECT_EQ(was.Init_Render("anything", 48000, false, 32), kWasNotInitialised);
  EXPECT_EQ(was.Start_Render(), 1);
  EXPECT_EQ(was.StartIn(), 1);
  EXPECT_EQ(was.GetInVol(), -1);
  EXPECT_EQ(was.GetOutVol(), -1);
  EXPECT_EQ(was.GetInId("x"), -1);
  // Index 0 lies outside the still empty list and yields a placeholder text.
  EXPECT_EQ(was.Name_in(0), "No valid device");
  was.StopIn();
  was.Stop_Render();
}

TEST(WasAudioNoServer, UnreachableServerFailsInitWithAMessage) {
  TWasAudio was("unix:/nonexistent/sv2019-no-such-server");
  QueuedCommandPoster poster;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(was.Init(&poster, true, kVolumeCode));
  // The bound keeps a connection attempt that hangs from passing as an ordinary failure.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  EXPECT_NE(was.LastError().find("cannot be reached"), std::string::npos) << was.LastError();
  EXPECT_EQ(was.Num_in(), 0);
}

// Gives each test a sink of its own and a poster to collect commands. The sink is held by pointer
// because it may only be created once SetUp knows that a server is there; after a skip it stays
// null.
class WasAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("SV_TEST_PULSE") == nullptr) {
      GTEST_SKIP() << "SV_TEST_PULSE is not set: run through scripts/run-tests.sh, which "
                      "starts a private PulseAudio server";
    }
    sink = std::make_unique<test::PrivateSink>();
    ASSERT_TRUE(sink->ok()) << "could not load a null sink on the test server";
  }

  std::unique_ptr<test::PrivateSink> sink;
  QueuedCommandPoster poster;
};

TEST_F(WasAudioTest, EnumerationListsMonitorAsCaptureAndSinkAsRender) {
  // Created before Init, so that the first enumeration already finds it.
  test::PrivateSink mono(1, 44100);
  ASSERT_TRUE(mono.ok());
  TWasAudio was;
  ASSERT_TRUE(was.Init(&poster, true, kVolumeCode)) << was.LastError();

  // The variable is more than a switch: its value is the name of a sink on the test server, and
  // the monitor's name is derived from it.
  const std::string svtest = std::getenv("SV_TEST_PULSE");
  const int in = was.GetInId(svtest + ".monitor");
  ASSERT_GE(in, 0);
  // Identifiers compare without case.
  EXPECT_EQ(was.GetInId("SVTEST.MONITOR"), was.GetInId("svtest.monitor"));
  const TDeviceInfo mon = was.Get_Info_In(in);
  EXPECT_EQ(mon.DeviceId, svtest + ".monitor");
  EXPECT_TRUE(mon.isMonitor);
  EXPECT_NE(mon.DeviceName.find("Monitor"), std::string::npos) << mon.DeviceName;
  EXPECT_TRUE(mon.can48);
  EXPECT_FALSE(mon.can441);
  EXPECT_FALSE(mon.IsMono);
  EXPECT_FALSE(mon.canExclusive);
  EXPECT_TRUE(mon.can32);  // probing stops at the first accepted depth

  const int out = was.GetOutId(svtest);
  ASSERT_GE(out, 0);
  const TDeviceInfo snk = was.Get_Info_Out(out);
  EXPECT_EQ(snk.DeviceId, svtest);
  EXPECT_FALSE(snk.isMonitor);
  EXPECT_TRUE(snk.can48);
  EXPECT_TRUE(snk.can32);
  EXPECT_FALSE(snk.canExclusive);
  EXPECT_FALSE(snk.IsMono);
  // Sinks are no capture endpoints.
  EXPECT_EQ(was.GetInId(svtest), -1);

  // A mono endpoint at 44.1 kHz: with fix48k no depth is probed for it.
  const int m = was.GetInId(mono.monitor());
  ASSERT_GE(m, 0);
  TDeviceInfo mi = was.Get_Info_In(m);
  EXPECT_TRUE(mi.IsMono);
  EXPECT_TRUE(mi.can441);
  EXPECT_FALSE(mi.can48);
  EXPECT_FALSE(mi.can16 || mi.can24 || mi.can32);
  // With false as the second argument the 44.1 kHz endpoint gets its depth probed as well, so
  // can32 turns true below. The index is looked up again instead of reusing m, so that nothing
  // here relies on positions surviving a rescan.
  ASSERT_TRUE(was.Rescan(true, false));
  mi = was.Get_Info_In(was.GetInId(mono.monitor()));
  EXPECT_TRUE(mi.IsMono);
  EXPECT_TRUE(mi.can32);
}

TEST_F(WasAudioTest, OpenErrorsAndExclusiveRenderAreRefused) {
  TWasAudio was;
  ASSERT_TRUE(was.Init(&poster, true, kVolumeCode)) << was.LastError();
  EXPECT_EQ(was.Init_Capture("no-such-source"), kWasNoEndpoint);
  EXPECT_NE(was.LastError().find("no-such-source"), std::string::npos);
  EXPECT_EQ(was.Init_Render("no-such-sink", 48000, false, 32), kWasNoEndpoint);
  EXPECT_LT(was.Init_Render(sink->name(), 48000, true, 32), 0);   // no exclusive mode
  EXPECT_LT(was.Init_Render(sink->name(), 44100, false, 32), 0);  // not the sink's rate
  EXPECT_EQ(was.Init_Render(sink->name(), 48000, false, 24), 0);
  EXPECT_EQ(was.GetOutInfo().bits, 24);
  EXPECT_GT(was.Get_Out_Buffer_Size(), 0);
  was.Stop_Render();

  // A rate the level meter cannot process is refused with the rate named; a
  // 96 kHz endpoint opens at its rate; a 44.1 kHz endpoint without a probed
  // depth opens in the server's format.
  test::PrivateSink fastest(2, 192000), fast(2, 96000), cd(2, 44100);
  ASSERT_TRUE(fastest.ok() && fast.ok() && cd.ok());
  ASSERT_TRUE(was.Rescan(true, true));
  EXPECT_LT(was.Init_Capture(fastest.monitor()), 0);
  EXPECT_NE(was.LastError().find("192000"), std::string::npos) << was.LastError();
  ASSERT_EQ(was.Init_Capture(fast.monitor()), 0) << was.LastError();
  EXPECT_EQ(was.GetInInfo().sr, 96000);
  was.StopIn();
  ASSERT_EQ(was.Init_Capture(cd.monitor()), 0) << was.LastError();
  EXPECT_EQ(was.GetInInfo().sr, 44100);
  EXPECT_EQ(was.GetInInfo().bits, 32);
  EXPECT_EQ(was.GetInInfo().buffer, 1764);  // one 40 ms period in frames
  was.StopIn();
  EXPECT_EQ(was.Init_Render(sink->name(), 48000, false, 24), 0);
  EXPECT_EQ(was.GetOutInfo().bits, 24);
  EXPECT_GT(was.Get_Out_Buffer_Size(), 0);
  was.Stop_Render();
}

// The rings through the backend of mode 2, as the master drives it.
class WasBackendTest : public WasAudioTest {
 protected:
  void SetUp() override {
    WasAudioTest::SetUp();
    // A skip or a failed assertion in the base SetUp returns only from that function. Without this
    // check the lines below would run on and dereference a sink that is null after a skip.
    if (IsSkipped() || HasFatalFailure()) return;
    env.rings = &rings;
    env.intake = &intake;
    env.poster = &poster;
    env.pink = &pink;
    // Stands in for the text table: row 851 becomes "row851", so a test can predict a label
    // without knowing the real wording.
    env.text = [](int row) { return "row" + std::to_string(row); };
    settings.IOMode = kModeWasapi;
    // Input and output name the two ends of the same sink, which closes the loop from rendering
    // back to capture.
    settings.wasIn = sink->monitor();
    settings.wasOut = sink->name();
  }

  // The order matters: intake is constructed from rings, and env receives raw pointers to its
  // neighbours in SetUp. The backends are locals of the test bodies and are therefore gone before
  // these members are.
  SampleRings rings;
  SampleIntake intake{rings, nullptr};
  PinkNoise pink{1234};
  AudioEnvironment env;
  AudioSettings settings;
};

// One channel choice and the levels it must give for a tone of 0.5 on the left and 0.25 on the
// right.
struct ChannelCase {
  bool wasKanal;
  std::int32_t channelMode;
  double measAmp;  // expected amplitude in MeasRing
  double refAmp;   // in RefRing (0 = not checked)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChannelCase; without it a failing case would be shown as raw bytes.
void PrintTo(const ChannelCase& c, std::ostream* os) {
  *os << (c.wasKanal ? "WasKanal" : "!WasKanal") << " mode " << c.channelMode;
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WasCaptureLevel : public WasBackendTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(WasCaptureLevel, KnownSineArrivesAtItsLevelOnTheChosenChannel) {
  const ChannelCase c = GetParam();
  rings.SetChannelMode(c.channelMode);
  settings.WasKanal = c.wasKanal;
  WasapiBackend backend(env);
  ASSERT_TRUE(backend.PrepareSettings(settings)) << backend.Was().LastError();
  const Status st = backend.StartInput(settings);
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_EQ(backend.SampleRate(), 48000);
  EXPECT_EQ(backend.Was().GetInInfo().bits, 32);

  test::TonePlayer tone(sink->name(), 0.5, 0.25);
  int attempts = 0;
  auto got = test::CaptureSine(rings, kSkip, kWindow, kSignalTimeout, 3, &attempts);
  ASSERT_TRUE(got.has_value()) << "no signal reached the rings";
  ASSERT_FALSE(tone.failed());
  RecordProperty("attempts", attempts);
  EXPECT_TRUE(test::SinePeriodic(got->meas)) << "the sine arrived with a gap";
  RecordProperty("meas_error_db",
                 std::to_string(Db(Rms(got->meas)) - Db(c.measAmp / std::sqrt(2.0))));
  EXPECT_NEAR(Db(Rms(got->meas)), Db(c.measAmp / std::sqrt(2.0)), 0.1);
  if (c.refAmp > 0) {
    EXPECT_NEAR(Db(Rms(got->ref)), Db(c.refAmp / std::sqrt(2.0)), 0.1);
  }

  const DeviceDescription d = backend.Describe(settings, true);
  const std::string name =
      backend.Was().Get_Info_In(backend.Was().GetInId(sink->monitor())).DeviceName;
  EXPECT_EQ(d.soundLabel, "PulseAudio: " + name + (c.wasKanal ? ", row0" : ", row1"));
  EXPECT_EQ(d.currentDeviceName, name);
  backend.StopInput(true);
  EXPECT_FALSE(backend.IsInputRunning());
}

// WasKanal true takes the left channel into the measurement ring, false the right one. With two
// microphones the other channel goes to the reference ring, so the two amplitudes swap between the
// last two cases.
INSTANTIATE_TEST_SUITE_P(Channels, WasCaptureLevel,
                         ::testing::Values(ChannelCase{false, kChannelModeOne, 0.25, 0},
                                           ChannelCase{true, kChannelModeOne, 0.5, 0},
                                           ChannelCase{false, kChannelModeTwo, 0.25, 0.5},
                                           ChannelCase{true, kChannelModeTwo, 0.5, 0.25}),
                         [](const ::testing::TestParamInfo<ChannelCase>& info) {
                           // Test names must be unique and may not hold blanks or punctuation;
                           // {true, kChannelModeTwo} becomes "LeftTwoMics".
                           return std::string(info.param.wasKanal ? "Left" : "Right") +
                                  (info.param.channelMode == kChannelModeTwo ? "TwoMics"
                                                                             : "OneMic");
                         });

// A 96-kHz endpoint captures at its rate: the rings follow it and the tone
// arrives at its level.
TEST_F(WasBackendTest, NinetySixKilohertzEndpointCapturesAtItsRate) {
  test::PrivateSink fast(2, 96000);
  ASSERT_TRUE(fast.ok());
  rings.SetChannelMode(kChannelModeOne);
  settings.wasIn = fast.monitor();
  WasapiBackend backend(env);
  ASSERT_TRUE(backend.PrepareSettings(settings)) << backend.Was().LastError();
  const Status st = backend.StartInput(settings);
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_EQ(backend.SampleRate(), 96000);
  EXPECT_EQ(rings.SampleRate(), 96000);
  EXPECT_EQ(rings.Length(), 2 * SampleRingLength);
  test::TonePlayer tone(fast.name(), 0.5, 0.25);
  auto got = test::CaptureSine(rings, kSkip, kWindow, kSignalTimeout);
  ASSERT_TRUE(got.has_value()) << "no signal reached the rings";
  EXPECT_NEAR(Db(Rms(got->meas)), Db(0.25 / std::sqrt(2.0)), 0.1);
  backend.StopInput(true);
}

TEST_F(WasBackendTest, MonoEndpointFeedsItsOnlyChannel) {
  test::PrivateSink mono(1, 48000);
  ASSERT_TRUE(mono.ok());
  rings.SetChannelMode(kChannelModeTwo);
  settings.wasIn = mono.monitor();
  settings.WasKanal = false;  // a mono endpoint ignores the channel choice
  WasapiBackend backend(env);
  const Status st = backend.StartInput(settings);
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_TRUE(backend.Was().GetInInfo().isMono);
  // Equal amplitudes keep the expected level simple: the mean of 0.5 and 0.5 is 0.5 again.
  test::TonePlayer tone(mono.name(), 0.5, 0.5);  // the server mixes both into one
  auto got = test::CaptureSine(rings, kSkip, kWindow / 2, kSignalTimeout);
  ASSERT_TRUE(got.has_value()) << "no signal reached the rings";
  EXPECT_NEAR(Db(Rms(got->meas)), Db(0.5 / std::sqrt(2.0)), 0.1);
  EXPECT_NE(backend.Describe(settings, true).soundLabel.find(" (mono)"), std::string::npos);
  backend.StopInput(true);
}

TEST_F(WasBackendTest, ReopensRepeatedlyAndKeepsDelivering) {
  rings.SetChannelMode(kChannelModeOne);
  WasapiBackend backend(env);
  // Plays across all rounds, so each new capture meets a signal that is already there and only the
  // input is opened and closed.
  test::TonePlayer tone(sink->name(), 0.5, 0.5);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const Status st = backend.StartInput(settings);
    ASSERT_TRUE(st.ok()) << st.error();
    auto got = test::CaptureSine(rings, kSkip, kWindow / 2, kSignalTimeout);
    ASSERT_TRUE(got.has_value()) << "no signal after opening again";
    EXPECT_NEAR(Db(Rms(got->meas)), Db(0.5 / std::sqrt(2.0)), 0.1);
    backend.StopInput(true);
    // The thread must be gone when StopInput returns, before the next round starts another.
    EXPECT_EQ(backend.CaptureThread(), nullptr);
  }
  EXPECT_FALSE(tone.failed());
}

TEST_F(WasBackendTest, PinkNoiseReachesTheSinkAtTheSetLevel) {
  rings.SetChannelMode(kChannelModeOne);
  pink.SetLevel(-20.0);
  WasapiBackend backend(env);
  // The input runs before the output starts, so the noise is picked up from a capture that is
  // already delivering.
  Status st = backend.StartInput(settings);
  ASSERT_TRUE(st.ok()) << st.error();
  st = backend.StartOutput(settings);
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_TRUE(backend.IsOutputRunning());
  EXPECT_EQ(backend.Was().GetOutInfo().bits, 32);

  // The captured window must be the table times the gain, sample by sample,
  // from some table position on. A machine under heavy load may starve the
  // render thread for longer than the stream's buffer; such a window shows a
  // gap and is measured again, at most a few times.
  const std::vector<double>& table = pink.PinkTable();
  const double gain = pink.OutGain();
  const std::size_t n = table.size();
  struct Check {
    // The huge start value lets the loop below run at least once; it ends when a window stays
    // under 1e-4 or after three attempts.
    double maxDiff = 1e300;
    std::size_t firstBad = 0;
    double levelDb = 0.0;
  } check;
  int attempts = 0;
  while (attempts < 3 && check.maxDiff >= 1e-4) {
    ++attempts;
    auto got = test::CaptureAfterSignal(rings, 0.01, kSkip, kWindow, kSignalTimeout);
    ASSERT_TRUE(got.has_value()) << "no noise reached the rings";
    std::size_t best = 0;
    double bestErr = 1e300;
    // Finds where in the table the window starts: each position k is compared over 32 samples by
    // the sum of squared differences, and a candidate is dropped as soon as it is no better than
    // the best so far. The index wraps at n because the noise may run over the table's end.
    for (std::size_t k = 0; k < n; ++k) {
      double err = 0.0;
      for (std::size_t i = 0; i < 32 && err < bestErr; ++i) {
        const double d = got->meas[i] - gain * table[(k + i) % n];
        err += d * d;
      }
      if (err < bestErr) {
        bestErr = err;
        best = k;
      }
    }
    std::vector<double> expected(kWindow);
    // Forgets the findings of a previous attempt. maxDiff must then drop to 0, since the running
    // maximum could never fall below 1e300.
    check = Check{};
    check.maxDiff = 0.0;
    for (std::size_t i = 0; i < kWindow; ++i) {
      expected[i] = table[(best + i) % n];
      const double d = std::fabs(got->meas[i] - gain * expected[i]);
      // Must come before maxDiff is updated: only the first sample over the limit still finds the
      // maximum below it. With differences of 0.00002, 0.3 and 0.4 at samples 699, 700 and 701,
      // firstBad stays 700.
      if (d >= 1e-4 && check.maxDiff < 1e-4) check.firstBad = i;
      check.maxDiff = std::max(check.maxDiff, d);
    }
    // expected holds the bare table without the gain, so the ratio is the gain itself; a factor of
    // 0.1 gives the -20 dB that was set.
    check.levelDb = Db(Rms(got->meas) / Rms(expected));
  }
  RecordProperty("attempts", attempts);
  RecordProperty("max_sample_diff", std::to_string(check.maxDiff));
  RecordProperty("level_db", std::to_string(check.levelDb));
  EXPECT_LT(check.maxDiff, 1e-4) << "the noise arrived altered from sample " << check.firstBad
                                 << " on (gap or wrong order)";
  EXPECT_NEAR(check.levelDb, -20.0, 0.1);

  backend.StopOutput();
  EXPECT_FALSE(backend.IsOutputRunning());
  backend.StopInput(true);
}

TEST_F(WasAudioTest, VolumeChangesPostTheSessionCommand) {
  SampleRings rings;
  SampleIntake intake(rings, nullptr);
  TWasAudio was;
  ASSERT_TRUE(was.Init(&poster, true, kVolumeCode)) << was.LastError();
  ASSERT_EQ(was.Init_Capture(sink->monitor()), 0) << was.LastError();
  ASSERT_EQ(was.StartIn(), 0);
  EXPECT_EQ(was.GetInVol(), 0);  // 0 dB

  // The "--" ends the options of pactl, which would otherwise take "-6dB" for one.
  const std::string set = "pactl -- set-source-volume " + sink->monitor() + " ";
  ASSERT_EQ(test::RunCommand(set + "-6dB").status, 0);
  // The change reaches the client asynchronously, so the volume is read only after its command has
  // arrived.
  EXPECT_TRUE(test::WaitForCommand(poster, kVolumeCode, kWasVolumeChanged, 3s));
  // GetInVol counts in tenths of a decibel: -6 dB reads -60, and the -18.06 dB below rounds to
  // -181.
  EXPECT_EQ(was.GetInVol(), -60);

  // Raw volumes are absolute (a leading '-' would be relative); 32768 is half
  // of the cubic scale, 0.125 linear: -18.06 dB.
  ASSERT_EQ(test::RunCommand(set + "32768 32768").status, 0);
  EXPECT_TRUE(test::WaitForCommand(poster, kVolumeCode, kWasVolumeChanged, 3s));
  EXPECT_EQ(was.GetInVol(), -181);
  // Only the balance changes: the loudest channel stays where it was.
  ASSERT_EQ(test::RunCommand(set + "32768 16384").status, 0);
  // The left channel keeps 32768 and the right one drops to 16384. The maximum is unchanged, so
  // the command carries the channel argument and the overall reading stays at -181.
  EXPECT_TRUE(test::WaitForCommand(poster, kVolumeCode, kWasChannelVolumeChanged, 3s));
  EXPECT_EQ(was.GetInVol(), -181);

  ASSERT_EQ(test::RunCommand("pactl set-source-mute " + sink->monitor() + " 1").status, 0);
  EXPECT_TRUE(test::WaitForCommand(poster, kVolumeCode, kWasVolumeChanged, 3s));
  EXPECT_EQ(was.GetInVol(), 0);  // muted
  was.StopIn();
  EXPECT_EQ(was.GetInVol(), -1);  // nothing open
}

TEST_F(WasAudioTest, VanishedSourceIsReportedAsLostDevice) {
  SampleRings rings;
  rings.SetChannelMode(kChannelModeOne);
  SampleIntake intake(rings, nullptr);
  TWasAudio was;
  ASSERT_TRUE(was.Init(&poster, true, kVolumeCode)) << was.LastError();
  ASSERT_EQ(was.Init_Capture(sink->monitor()), 0) << was.LastError();
  ASSERT_EQ(was.StartIn(), 0);
  TwasIn in(was, intake, false);
  in.Start();
  // Unloading the sink takes its monitor along, which pulls the source away from under the running
  // capture.
  sink->Remove();
  EXPECT_TRUE(test::WaitForCommand(poster, kCmdDeviceLost, kArgDeviceNotResponding, 3s));
  EXPECT_TRUE(was.CaptureLost());
  was.StopIn();
  in.Terminate();
  // Reported once only.
  EXPECT_FALSE(test::WaitForCommand(poster, kCmdDeviceLost, kArgDeviceNotResponding, 100ms));
  // The sink object still knows its name after Remove, but the server has no such source any more.
  EXPECT_EQ(was.Init_Capture(sink->monitor()), kWasNoEndpoint);
}

TEST(WasAudioServerLoss, ServerGoingAwayDuringCaptureIsALostDevice) {
  REQUIRE_PULSE();
  test::OwnPulseServer server;
  ASSERT_TRUE(server.ok()) << "the test's own PulseAudio server did not start";
  QueuedCommandPoster poster;
  SampleRings rings;
  rings.SetChannelMode(kChannelModeOne);
  SampleIntake intake(rings, nullptr);
  // Connects to the test's own server, so that killing it leaves the shared one and the tests
  // running there alone.
  TWasAudio was(server.server());
  ASSERT_TRUE(was.Init(&poster, true, kVolumeCode)) << was.LastError();
  ASSERT_EQ(was.Init_Capture("svkill.monitor"), 0) << was.LastError();
  ASSERT_EQ(was.StartIn(), 0);
  TwasIn in(was, intake, false);
  in.Start();
  const auto deadline = std::chrono::steady_clock::now() + kSignalTimeout;
  // Waits for the first frames so that the server dies during a running capture and not while the
  // stream is still starting.
  while (in.Frames() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_GT(in.Frames(), 0u) << "the capture never ran";

  server.Kill();
  EXPECT_TRUE(test::WaitForCommand(poster, kCmdDeviceLost, kArgDeviceNotResponding, 3s));
  // Taken after the loss was reported, so the 5 s bound covers stopping the stream, ending the
  // thread and the failed new open together.
  const auto t0 = std::chrono::steady_clock::now();
  was.StopIn();
  in.Terminate();
  EXPECT_EQ(was.GetInVol(), -1);
  // A new open finds no server and says so, in bounded time.
  EXPECT_EQ(was.Init_Capture("svkill.monitor"), kWasNoEndpoint);
  EXPECT_NE(was.LastError().find("cannot be reached"), std::string::npos) << was.LastError();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

}  // namespace
}  // namespace sv
