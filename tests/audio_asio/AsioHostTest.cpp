#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/AsioHost.h"
#include "audio/PinkNoise.h"
#include "engine/SampleIntake.h"
#include "engine/SampleRings.h"
#include "platform/MainCommand.h"
#include "platform/OperatorNotices.h"
#include "tests/audio_asio/ScriptedAsioDriver.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using testing::AsioScript;
using testing::ScriptedAsioDriver;
using testing::ScriptedAsioProvider;

// The host gets this same function as its text source, so expected captions are compared by row
// number and not by wording.
std::string T(int row) {
  return GetLangText(row, kLangEnglish);
}

// Everything the main window gives the host, with one scripted driver
// family.
// The rings and the noise table are large; every rig shares one of each and
// resets them.
SampleRings& SharedRings() {
  // Built on first use and kept until the program ends. What one test leaves in the rings stays
  // there until the next Rig resets the write index.
  static SampleRings rings;
  return rings;
}
PinkNoise& SharedPink() {
  static PinkNoise pink(1234);
  return pink;
}

// Members are built in the order of declaration: the intake takes a reference to the rings, so the
// rings must stand above it.
struct Rig {
  SampleRings& rings = SharedRings();
  SampleIntake intake{rings, nullptr};
  ScriptedNotices notices;
  QueuedCommandPoster poster;
  PinkNoise& pink = SharedPink();
  ScriptedAsioProvider provider;
  AudioSettings settings;
  // Declared last, so it is destroyed first, while the notices, poster and provider it holds
  // pointers to still exist.
  std::unique_ptr<AsioHost> host;

  // Prepares the host but does not start it, so a test can still change the settings, the noise
  // level or the output request before Start. Without twoMics the second input ID is -1, meaning
  // no second input, and the ring channel mode is set to match.
  explicit Rig(AsioScript script = {}, bool twoMics = false) {
    provider.Add("Scripted ASIO", std::move(script));
    settings.IOMode = kModeAsio;
    settings.ASIODeviceName = "Scripted ASIO";
    settings.ASIOInputID = 0;
    settings.ASIOInputIDV = twoMics ? 1 : -1;
    settings.ASIOOutputID = 0;
    rings.SetChannelMode(twoMics ? kChannelModeTwo : kChannelModeOne);
    // FeedAndCheck expects positions counted from zero, so what an earlier test wrote must not
    // show in the index.
    rings.ResetWriteIndex();
    pink.SetPinkPos(0);
    pink.SetLevel(-60.0);
    AudioEnvironment env;
    env.rings = &rings;
    env.intake = &intake;
    env.notices = &notices;
    env.poster = &poster;
    env.text = T;
    env.pink = &pink;
    host = std::make_unique<AsioHost>(env, std::vector<AsioDriverProvider*>{&provider});
  }
  // Passes the settings as they are at the time of the call, so the same rig can start again after
  // a stop, as the reset test does.
  bool Start() { return host->StartInput(settings).ok(); }
  // Valid only between a successful start and the stop: once the driver is released, current() is
  // null.
  ScriptedAsioDriver& driver() { return *provider.current(); }
};

std::string FallbackText() {
  return T(53) + "\r\n\r\n" + T(54);
}

TEST(AsioHost, BufferSizeIsAtLeast1024WhenTheDriverAllowsIt) {
  struct Case {
    std::int32_t preferred, maximum, expected;
  };
  // The expected size is the preferred one raised to 1024 and then cut to the maximum: 256 with
  // maximum 2048 gives 1024, with maximum 512 it gives 512, and 2048 stays as it is.
  for (const Case c : {Case{256, 2048, 1024}, Case{256, 512, 512}, Case{2048, 4096, 2048},
                       Case{1024, 1024, 1024}}) {
    AsioScript s;
    s.preferred = c.preferred;
    s.maxSize = c.maximum;
    Rig rig(s);
    ASSERT_TRUE(rig.Start()) << c.preferred << "/" << c.maximum;
    EXPECT_EQ(rig.host->BufferSize(), c.expected);
    // The size the host reports and the size the driver was given must agree, because the ring
    // position advances by it at each switch.
    EXPECT_EQ(rig.driver().bufferSize(), c.expected);
    EXPECT_TRUE(rig.notices.Log().empty());
  }
}

TEST(AsioHost, DriverWithOnly44100StartsAt44100WithoutAnyBox) {
  AsioScript s;
  s.rates = {44100.0};
  Rig rig(s);
  ASSERT_TRUE(rig.Start());
  EXPECT_EQ(rig.host->SampleRate(), 44100);
  // Checks that the host really set the rate on the driver and does not merely report it.
  EXPECT_EQ(rig.driver().setRate(), 44100.0);
  EXPECT_TRUE(rig.notices.Log().empty());
}

TEST(AsioHost, DriverWithOnly96000StartsAt96000WithTheRingsFollowing) {
  AsioScript s;
  s.rates = {96000.0};
  Rig rig(s);
  ASSERT_TRUE(rig.Start());
  EXPECT_EQ(rig.host->SampleRate(), 96000);
  EXPECT_EQ(rig.driver().setRate(), 96000.0);
  EXPECT_EQ(rig.rings.Length(), 2 * SampleRingLength);
  EXPECT_EQ(rig.rings.SampleRate(), 96000);
  EXPECT_TRUE(rig.notices.Log().empty());
  rig.host->StopInput(false);
  rig.rings.SetSampleRate(48000);  // the rings are shared by the tests
}

TEST(AsioHost, DriverWithNoMeasurableRateFailsNamingItsRateAndFallsBackToWave) {
  AsioScript s;
  s.rates = {192000.0};
  s.currentRate = 192000.0;
  Rig rig(s);
  EXPECT_FALSE(rig.Start());
  EXPECT_FALSE(rig.host->IsInputRunning());
  EXPECT_TRUE(rig.host->FallBackToWave());
  EXPECT_EQ(rig.provider.current(), nullptr) << "the driver must be released";
  const auto log = rig.notices.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].caption, "Check 96000");
  EXPECT_EQ(log[0].text.rfind("Sample clock or rate cannot be determined or is not present.", 0),
            0u)
      << log[0].text;
  EXPECT_NE(log[0].text.find("192000 samples/s"), std::string::npos) << log[0].text;
  EXPECT_EQ(log[1].caption, T(55));
  EXPECT_EQ(log[1].text, FallbackText());
}

// Feeds `switches` half-buffers and checks that every sample reached the
// rings in order, whoever processed it.
void FeedAndCheck(Rig& rig, int switches, bool twoMics) {
  ScriptedAsioDriver& d = rig.driver();
  const std::int32_t n = d.bufferSize();
  std::vector<std::int32_t> indexes;
  for (int k = 0; k < switches; ++k) {
    // Switch returns the index of the half-buffer it used; the order is checked after the loop.
    indexes.push_back(d.Switch());
    // After switch k the rings hold k + 1 half-buffers: with n = 1024 and k = 2 the write index
    // must be 3072.
    const std::int32_t expected = SampleRings::WrapIndex((k + 1) * n % SampleRingLength);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (rig.rings.SnapshotWriteIndex() != expected &&
           std::chrono::steady_clock::now() < deadline) {
      // The samples may be converted on the input thread, after Switch has returned, so the
      // position is polled for up to five seconds. The next half-buffer is not sent until this one
      // has arrived.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(rig.rings.SnapshotWriteIndex(), expected) << "half-buffer " << k << " lost";
  }
  // A double buffer is used in turn: 0, 1, 0, 1 and so on, starting with 0.
  for (int k = 0; k < switches; ++k) EXPECT_EQ(indexes[k], k % 2);
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(switches) * n; ++i) {
    // The ring is read without wrapping, so switches * n must not exceed the ring length.
    ASSERT_EQ(rig.rings.MeasRing()[i], static_cast<double>(ScriptedAsioDriver::Signal(i))) << i;
    if (twoMics) {
      // The second input carries the negated signal, so swapped or doubled channels would be
      // noticed.
      ASSERT_EQ(rig.rings.RefRing()[i], -static_cast<double>(ScriptedAsioDriver::Signal(i)));
    }
  }
}

TEST(AsioHost, DirectProcessingConvertsEveryHalfBufferInTheCallback) {
  Rig rig({}, /*twoMics=*/true);
  ASSERT_TRUE(rig.Start());
  FeedAndCheck(rig, 12, true);
  EXPECT_EQ(rig.host->asioKanalLabel(), "Input 1");
  EXPECT_EQ(rig.host->asioRefKanalLabel(), "Input 2");
  // The line and the record name the sound system the operator has.
  const DeviceDescription d = rig.host->Describe(rig.settings, true);
  EXPECT_EQ(d.soundLabel, "JACK: Scripted ASIO" + T(4) + "Input 1" + T(5) + "Input 2.");
  EXPECT_EQ(d.recordSoundCard, "Scripted ASIO" + T(4) + "Input 1 (JACK)");
}

TEST(AsioHost, DriverThatNeverProcessesDirectlyDeliversEveryHalfBufferThroughTheInputThread) {
  AsioScript s;
  // The driver now tells the host not to process inside the callback, so the samples take the way
  // through the input thread.
  s.directProcess = false;
  s.preferred = 333;  // odd size, run as the maximum 2048 allows: 1024
  Rig rig(s);
  ASSERT_TRUE(rig.Start());
  FeedAndCheck(rig, 20, false);
}

TEST(AsioHost, SecondInputOnlyWhenItDiffersFromTheFirst) {
  Rig rig({}, true);
  // Changed after the constructor, which had set the second input to 1.
  rig.settings.ASIOInputIDV = 0;  // same as the measurement input
  ASSERT_TRUE(rig.Start());
  // No output was requested, so a single buffer means that the second input was left out.
  EXPECT_EQ(rig.driver().bufferInfos().size(), 1u);
  for (const std::string& call : rig.driver().Calls()) EXPECT_NE(call, "GetChannelInfo in 1");
}

// Each failing driver call: one error box naming the step, then the
// fallback box; the driver is released.
TEST(AsioHost, EveryFailingStepShowsItsNameAndTheErrorText) {
  struct Step {
    const char* call;
    const char* stepName;
    bool twoMics;
    bool output;
  };
  const Step steps[] = {
      {"GetBufferSize", "Get Buffer Size", false, false},
      {"GetChannelInfo in 0", "GetChannelInfo 1", false, false},
      {"GetChannelInfo in 1", "GetChannelInfo Ref", true, false},
      {"GetChannelInfo out 0", "GetChannelInfo Output", false, true},
      {"CreateBuffers", "Create Buffers 1", true, true},
      {"CreateBuffers", "Create Buffers 2", false, true},
      {"CreateBuffers", "Create Buffers 3", true, false},
      {"CreateBuffers", "Create Buffers 4", false, false},
      {"CanSampleRate 96000", "Check 96000", false, false},
      {"SetSampleRate", "SetSampleRate 48000", false, false},
      {"Start", "Start ASIO", false, false},
  };
  struct Code {
    ASIOError code;
    const char* text;
  };
  const Code codes[] = {
      {-1000, "Hardware input or output is not present or available."},
      {-999, "Hardware is malfunctioning."},
      {-998, "Input parameter invalid."},
      {-997, "Hardware is in a bad mode or used in a bad mode."},
      {-996, "Hardware is not running when sample position is inquired."},
      {-995, "Sample clock or rate cannot be determined or is not present."},
      {-994, "Not enough memory for completing the request."},
      {-5, "Unknow ASIO Error, ID: -5"},
      {1, "Unknow ASIO Error, ID: 1"},
  };
  for (const Step& step : steps) {
    for (const Code& code : codes) {
      AsioScript s;
      s.results[step.call] = code.code;
      const bool rateStep = std::string(step.call) == "CanSampleRate 96000";
      if (rateStep) s.rates = {};
      Rig rig(s, step.twoMics);
      rig.host->SetOutputRequested(step.output);
      SCOPED_TRACE(std::string(step.stepName) + " / " + code.text);
      EXPECT_FALSE(rig.Start());
      EXPECT_EQ(rig.provider.current(), nullptr);
      EXPECT_TRUE(rig.host->FallBackToWave());
      EXPECT_FALSE(rig.host->IsOutputRunning());
      const auto log = rig.notices.Log();
      ASSERT_EQ(log.size(), 2u);
      EXPECT_EQ(log[0].kind, NoticeKind::Error);
      EXPECT_EQ(log[0].caption, step.stepName);
      // The rate check names the device's rate after the error text.
      if (rateStep) {
        EXPECT_EQ(log[0].text.rfind(code.text, 0), 0u) << log[0].text;
      } else {
        EXPECT_EQ(log[0].text, code.text);
      }
      EXPECT_EQ(log[1].caption, T(55));
    }
    // Both success results pass.
    AsioScript s;
    s.results[step.call] = ASE_SUCCESS;
    Rig rig(s, step.twoMics);
    rig.host->SetOutputRequested(step.output);
    EXPECT_TRUE(rig.Start()) << step.stepName;
    EXPECT_TRUE(rig.notices.Log().empty());
  }
}

TEST(AsioHost, ErrorTextsAndBytesPerSampleType) {
  EXPECT_EQ(AsioErrorText(ASE_OK), "Success");
  EXPECT_EQ(AsioErrorText(ASE_SUCCESS), "SUCCESS (Futurecall)");
  EXPECT_EQ(AsioErrorText(-993), "Unknow ASIO Error, ID: -993");
  // Pairs of sample type number and bytes per sample. A result of 0 stands for a number without a
  // known size, such as 5 or -1.
  const std::pair<int, int> table[] = {{0, 2},  {16, 2}, {1, 3},  {17, 3}, {2, 4},  {3, 4},
                                       {8, 4},  {11, 4}, {18, 4}, {19, 4}, {24, 4}, {27, 4},
                                       {4, 8},  {20, 8}, {32, 1}, {33, 1}, {40, 1}, {5, 0},
                                       {12, 0}, {21, 0}, {28, 0}, {34, 0}, {-1, 0}};
  for (const auto& [type, bytes] : table) EXPECT_EQ(AsioBytesPerSample(type), bytes) << type;
}

TEST(AsioHost, StaleDriverEntryIsNotListedAndCannotBeStarted) {
  ScriptedAsioProvider provider;
  // The entry is installed but its driver is not present, so Build must drop it.
  provider.Add("Removed Card", {}, /*present=*/false);
  provider.Add("Scripted ASIO", {});
  TAsioDriverList list({&provider});
  list.Build();
  ASSERT_EQ(list.Entries().size(), 1u);
  EXPECT_EQ(list.Entries()[0].name, "Scripted ASIO");
  EXPECT_EQ(list.Find("Removed Card"), -1);

  Rig rig;
  rig.provider.Add("Removed Card", {}, false);
  rig.settings.ASIODeviceName = "Removed Card";
  EXPECT_FALSE(rig.Start());
  // The start fails at the lookup by name, before a driver object is created.
  EXPECT_EQ(rig.provider.created(), 0);
  // Unlike after a failing driver step, the fallback returns false here and shows a different
  // text.
  EXPECT_FALSE(rig.host->FallBackToWave());
  const auto log = rig.notices.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].caption, T(52));
  EXPECT_EQ(log[0].text, T(50) + "Removed Card" + "\r\n" + T(51));
  EXPECT_EQ(log[1].caption, T(59));
  EXPECT_EQ(log[1].text, T(56) + "\r\n" + T(57) + "\r\n" + T(58));
}

TEST(AsioHost, LastDriverOfTheSameNameWins) {
  AsioScript second;
  // The second entry has its own buffer sizes, so the size in use tells which of the two was
  // started.
  second.preferred = 2048;
  second.maxSize = 4096;
  Rig rig;
  rig.provider.Add("Scripted ASIO", second);
  ASSERT_TRUE(rig.Start());
  EXPECT_EQ(rig.host->BufferSize(), 2048);
}

TEST(AsioHost, InitFailureIsShownAndTheStartGoesOn) {
  AsioScript s;
  // A failed Init is not fatal: the driver's own error text is shown and the remaining steps still
  // run.
  s.initOk = false;
  Rig rig(s);
  EXPECT_TRUE(rig.Start());
  const auto log = rig.notices.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, T(792));
  EXPECT_EQ(log[0].text, "scripted driver refuses to start");
}

TEST(AsioHost, AnswersDriverMessages) {
  Rig rig;
  ASSERT_TRUE(rig.Start());
  ScriptedAsioDriver& d = rig.driver();
  // Asks for the selector numbers 0 to 11 one by one, so that a selector claimed by mistake is
  // noticed as well as a forgotten one.
  for (int v = 0; v < 12; ++v) {
    const bool supported = v == 2 || v == 3 || v == 4 || v == 6 || v == 7 || v == 9;
    EXPECT_EQ(d.Message(kAsioSelectorSupported, v), supported ? 1 : 0) << v;
  }
  EXPECT_EQ(d.Message(kAsioEngineVersion, 0), 2);
  EXPECT_EQ(d.Message(kAsioLatenciesChanged, 0), 1);
  EXPECT_EQ(d.Message(kAsioSupportsTimeInfo, 0), 1);
  EXPECT_EQ(d.Message(kAsioBufferSizeChange, 0), 0);
  EXPECT_EQ(d.Message(99, 0), 0);
  // None of the questions so far may post a command; of the messages sent here, only the reset
  // request does.
  EXPECT_EQ(rig.poster.Pending(), 0u);
  EXPECT_EQ(d.Message(kAsioResetRequest, 0), 1);
  const auto posted = rig.poster.TakeAll();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].code, static_cast<int>(kAsioResetMessage));
}

TEST(AsioHost, ResetRequestRestartsOrReportsTheLostDevice) {
  // Stopped: nothing happens.
  {
    Rig rig;
    int stops = 0;
    // The first callback stops audio, the second starts it. With a stopped host neither may run.
    EXPECT_EQ(rig.host->HandleResetRequest([&] { ++stops; }, [] {}), AsioResetAction::None);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(rig.poster.Pending(), 0u);
  }
  // Rate readable and above 40,000: stop, start again with a new driver.
  {
    Rig rig;
    ASSERT_TRUE(rig.Start());
    const auto action =
        rig.host->HandleResetRequest([&] { rig.host->StopInput(true); }, [&] { rig.Start(); });
    EXPECT_EQ(action, AsioResetAction::Restart);
    EXPECT_TRUE(rig.host->IsInputRunning());
    // Two drivers were created in all, so the restart did not go on with the old one.
    EXPECT_EQ(rig.provider.created(), 2);
    EXPECT_EQ(rig.poster.Pending(), 0u);
  }
  // Rate unreadable, or too low: stopped, device lost (code 17 with 2).
  for (const bool unreadable : {true, false}) {
    AsioScript s;
    if (unreadable) {
      s.results["GetSampleRate"] = ASE_NotPresent;
    } else {
      s.currentRate = 32000.0;
    }
    Rig rig(s);
    // Both scripts still allow a normal start; the rate is judged only when the reset is handled.
    ASSERT_TRUE(rig.Start());
    int starts = 0;
    const auto action =
        rig.host->HandleResetRequest([&] { rig.host->StopInput(true); }, [&] { ++starts; });
    EXPECT_EQ(action, AsioResetAction::DeviceLost);
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(rig.host->IsInputRunning());
    const auto posted = rig.poster.TakeAll();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], (MainCommand{17, 2}));
  }
}

TEST(AsioHost, ChangedSampleRateStopsAudioAndWarnsOnTheMainThread) {
  Rig rig;
  ASSERT_TRUE(rig.Start());
  // Reporting the rate already in use must have no effect.
  rig.driver().RateChanged(48000.0);
  EXPECT_EQ(rig.poster.Pending(), 0u);
  // A different rate posts a command at once, while the warning box waits until StopInput.
  rig.driver().RateChanged(44100.0);
  const auto posted = rig.poster.TakeAll();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].code, 3);
  EXPECT_TRUE(rig.notices.Log().empty()) << "no box from the driver thread";
  rig.host->StopInput(true);
  const auto log = rig.notices.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, T(101));
  EXPECT_EQ(log[0].text, T(712) + "44100 " + T(713) + "\r\n" + T(714));
}

TEST(AsioHost, StopReportsStopAlwaysAndDisposeOnlyWhenAsked) {
  // The Stop error is shown in both rounds, the DisposeBuffers error only with report set. The
  // driver is released although both calls fail.
  for (const bool report : {false, true}) {
    AsioScript s;
    s.results["Stop"] = ASE_HWMalfunction;
    s.results["DisposeBuffers"] = ASE_InvalidMode;
    Rig rig(s);
    ASSERT_TRUE(rig.Start());
    rig.host->StopInput(report);
    EXPECT_EQ(rig.provider.current(), nullptr);
    const auto log = rig.notices.Log();
    ASSERT_EQ(log.size(), report ? 2u : 1u);
    EXPECT_EQ(log[0].caption, "Stop ASIO");
    if (report) {
      EXPECT_EQ(log[1].caption, "Dispose Buffer");
    }
    EXPECT_FALSE(rig.host->IsInputRunning());
  }
}

// Float output with an integer input: the output half-buffers carry the
// noise table × gain as floats, without a gap between switches.
TEST(AsioHost, PinkNoisePlaysThroughTheOutputChannel) {
  AsioScript s;
  s.inputType = 16;
  s.outputType = 3;
  s.preferred = 1024;
  Rig rig(s);
  // Set after the constructor, which had chosen -60 dB. A level of -20 dB is a gain of 0.1.
  rig.pink.SetLevel(-20.0);
  rig.host->SetOutputRequested(true);
  ASSERT_TRUE(rig.Start());
  EXPECT_TRUE(rig.host->IsOutputRunning());
  ScriptedAsioDriver& d = rig.driver();
  const std::int32_t n = d.bufferSize();
  const auto infos = d.bufferInfos();
  // One input and one output, with the output last; the code below takes it from the back.
  ASSERT_EQ(infos.size(), 2u);
  ASSERT_FALSE(infos.back().isInput);
  const auto& table = rig.pink.PinkTable();
  const int switches = 8;
  for (int k = 0; k < switches; ++k) {
    const std::int32_t i = d.Switch();
    const float* out = static_cast<const float*>(infos.back().buffers[i]);
    for (std::int32_t f = 0; f < n; ++f) {
      // Frame f of switch k comes from table position k * n + f, wrapped at the table end: k = 2
      // and f = 5 with n = 1024 give 2053.
      const std::size_t pos = (static_cast<std::size_t>(k) * n + f) % table.size();
      ASSERT_EQ(out[f], static_cast<float>(table[pos] * std::pow(10.0, -20.0 / 20.0)))
          << "switch " << k << " frame " << f;
    }
    // The fill thread refills the block just taken before the next switch
    // needs it again; only a block it has finished is played.
    const std::int32_t filled = static_cast<std::int32_t>((k + 3) * n % table.size());
    // Waits until two blocks are ready again, since the noise position is steady only when the
    // fill thread has caught up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (rig.host->ReadyOutputBlocks() != 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(rig.host->ReadyOutputBlocks(), 2);
    // By then k + 1 blocks were played and 2 are waiting, so the position is (k + 3) * n: 3072
    // after the first switch with n = 1024.
    ASSERT_EQ(rig.pink.PinkPos(), filled);
  }
  EXPECT_EQ(d.outputReadyCalls(), switches);
  // The input (16 bit) still reaches the rings.
  EXPECT_EQ(rig.rings.SnapshotWriteIndex(), switches * n);
  rig.host->StopInput(true);
  EXPECT_FALSE(rig.host->IsOutputRunning());
}

TEST(AsioHost, OutputReadyIsDroppedForGoodAfterItsFirstError) {
  AsioScript s;
  s.results["OutputReady"] = ASE_NotPresent;
  Rig rig(s);
  rig.host->SetOutputRequested(true);
  ASSERT_TRUE(rig.Start());
  // Six switches, but the call that failed at the first one must not be repeated.
  for (int k = 0; k < 6; ++k) rig.driver().Switch();
  EXPECT_EQ(rig.driver().outputReadyCalls(), 1);
}

}  // namespace
}  // namespace sv
