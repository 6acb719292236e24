/*
 * Drives AudioMaster with a scripted backend and an in-memory settings store, so that failing
 * starts, a crash during a start and devices with one input can be played through without
 * hardware. The master owns the backend, while the fixture keeps a raw pointer to set its switches
 * and read its counters. Both work on the same store, which lets the backend see the IOStart
 * marker at the moment it is started. The last tests cover the settings themselves: valid device
 * numbers and saving and loading.
 */
#include "audio/AudioMaster.h"

#include <gtest/gtest.h>

#include "audio/PinkNoise.h"
#include "engine/SampleIntake.h"
#include "engine/SampleRings.h"
#include "platform/MainCommand.h"
#include "platform/OperatorNotices.h"
#include "platform/SettingsStore.h"

namespace sv {
namespace {

// A scriptable driver for the edge cases a real device cannot be made to
// show on demand: it records what the master asked and what the crash
// marker said at that moment.
class ScriptedBackend final : public AudioBackend {
 public:
  // The store must be the one the master writes to; with another one StartInput would never see
  // the marker.
  ScriptedBackend(int mode, SettingsStore& store) : mode_(mode), store_(store) {}

  bool twoInputs = true;
  bool startOk = true;
  bool outputWithInput = false;
  int starts = 0, stops = 0;
  bool markerDuringStart = false;
  bool outputRequested = false;
  std::unique_ptr<MemorySettingsStore> storeAtStart;  // what a crash would leave

  int Mode() const override { return mode_; }
  std::vector<AudioDeviceInfo> InputDevices() override { return {{0, "in", "In", 2}}; }
  std::vector<AudioDeviceInfo> OutputDevices() override { return {{0, "out", "Out", 2}}; }
  bool AllowsTwoInputs(const AudioSettings&) const override { return twoInputs; }
  bool PrepareSettings(AudioSettings&) override { return true; }
  // Takes its picture of the store before it reports success or failure, because the master clears
  // the marker once the call is over. Each start replaces the previous picture.
  Status StartInput(const AudioSettings&) override {
    ++starts;
    markerDuringStart = store_.ReadBool(kAudioSettingsKey, "IOStart", false);
    storeAtStart = std::make_unique<MemorySettingsStore>();
    for (const auto& name : store_.ValueNames(kAudioSettingsKey))
      storeAtStart->Set(kAudioSettingsKey, name, *store_.Get(kAudioSettingsKey, name));
    running_ = startOk;
    // Output that belongs to the input session takes up the request here, so a changed request
    // shows no effect until the next start.
    if (startOk && outputWithInput) outRunning_ = outputRequested;
    return startOk ? Status() : Status::Fail("scripted failure");
  }
  void StopInput(bool) override {
    // Counts only stops that end a running input, so a repeated stop cannot disturb the exact
    // counts in the tests.
    if (running_) ++stops;
    running_ = false;
    if (outputWithInput) outRunning_ = false;
  }
  bool IsInputRunning() const override { return running_; }
  int SampleRate() const override { return 44100; }
  DeviceDescription Describe(const AudioSettings&, bool) const override {
    return {"label", "card", "dev", "in"};
  }
  std::string SettingsSummary(const AudioSettings&, bool m, bool) const override {
    return m ? "measuring" : "idle";
  }
  bool OutputRunsWithInput() const override { return outputWithInput; }
  void SetOutputRequested(bool on) override { outputRequested = on; }
  Status StartOutput(const AudioSettings&) override {
    outRunning_ = true;
    return Status();
  }
  void StopOutput() override { outRunning_ = false; }
  bool IsOutputRunning() const override { return outRunning_; }

 private:
  int mode_;
  SettingsStore& store_;
  bool running_ = false;
  bool outRunning_ = false;
};

class AudioMasterTest : public ::testing::Test {
 protected:
  // The pointer is taken before the move, which leaves b empty. It stays usable as long as the
  // master keeps this backend.
  AudioMasterTest() {
    auto b = std::make_unique<ScriptedBackend>(kModeAsio, store);
    asio = b.get();
    master.SetBackend(kModeAsio, std::move(b));
    master.Settings().IOMode = kModeAsio;
  }

  MemorySettingsStore store;
  SampleRings rings;
  SampleIntake intake{rings, nullptr};
  RecordRing recordRing;
  ScriptedNotices notices;
  QueuedCommandPoster poster;
  PinkNoise pink{3};
  // Declared after the objects whose addresses Parts hands over, so they are built before the
  // master and destroyed after it.
  AudioMaster master{Parts(store)};

  // The store is a parameter so that a test can build a second master on the settings a crash left
  // behind, sharing the other parts.
  AudioMaster::Parts Parts(SettingsStore& st) {
    AudioMaster::Parts p;
    p.store = &st;
    p.rings = &rings;
    p.intake = &intake;
    p.recordRing = &recordRing;
    p.notices = &notices;
    p.poster = &poster;
    p.pink = &pink;
    // Returns the row number in brackets, so an expected "<6>" names the text row without
    // depending on its wording.
    p.text = [](int row) { return "<" + std::to_string(row) + ">"; };
    return p;
  }
  ScriptedBackend* asio = nullptr;
};

// The marker is set while the driver starts; a program killed there finds
// it at the next start-up and comes up in mode 0 without a device.
TEST_F(AudioMasterTest, KilledDuringStartComesUpInWaveModeWithoutDevice) {
  master.Settings().waveID = 2;
  master.SetChannelMode(1);
  ASSERT_TRUE(master.IsAudioStarted());
  EXPECT_TRUE(asio->markerDuringStart);
  // The default is true, so this passes only if the marker was really written back as false; a
  // missing value would fail.
  EXPECT_FALSE(store.ReadBool(kAudioSettingsKey, "IOStart", true));
  EXPECT_EQ(master.SampleRate(), 44100);

  // The next program run reads the settings as the crash left them.
  MemorySettingsStore& left = *asio->storeAtStart;
  // The mode and device are written here explicitly, so the check does not depend on whether the
  // first master had saved them before its start.
  left.WriteInteger(kAudioSettingsKey, "IOMode", kModeAsio);
  left.WriteInteger(kAudioSettingsKey, "WaveID", 2);
  AudioMaster next{Parts(left)};
  next.LoadSettings();
  EXPECT_EQ(next.IOMode(), kModeAsio);
  EXPECT_TRUE(next.ApplyCrashMarker());
  EXPECT_EQ(next.IOMode(), kModeWave);
  EXPECT_EQ(next.Settings().waveID, -1);
  EXPECT_FALSE(left.ReadBool(kAudioSettingsKey, "IOStart", true));
  EXPECT_EQ(left.ReadInteger(kAudioSettingsKey, "IOMode", -5), kModeWave);
  // The first call has cleared the marker, so a second one finds nothing to do; otherwise each
  // later start-up would drop the device again.
  EXPECT_FALSE(next.ApplyCrashMarker());
  master.StopAudio(false);
}

TEST_F(AudioMasterTest, TwoMicrophonesWhereTheDeviceCannotRunWithOne) {
  asio->twoInputs = false;
  master.SetChannelMode(3);
  EXPECT_TRUE(master.IsAudioStarted());
  EXPECT_EQ(rings.ChannelMode(), kChannelModeOne);
  EXPECT_EQ(asio->starts, 1);
  // Asking again for two changes nothing: no restart.
  master.SetChannelMode(3);
  EXPECT_EQ(asio->starts, 1);

  // Once the device allows two inputs, the same request does restart: one stop and a second start.
  // The final StopAudio makes the second stop.
  asio->twoInputs = true;
  master.SetChannelMode(3);
  EXPECT_EQ(rings.ChannelMode(), kChannelModeTwo);
  EXPECT_EQ(asio->starts, 2);
  EXPECT_EQ(asio->stops, 1);
  master.StopAudio(false);
  EXPECT_EQ(asio->stops, 2);
}

TEST_F(AudioMasterTest, FailedAsioStartFallsBackToWaveForTheNextStart) {
  // The failed start must leave a usable choice for the next one: wave mode with device 0, saved
  // to the store, and the marker cleared so that the failure does not look like a crash.
  asio->startOk = false;
  master.SetChannelMode(1);
  EXPECT_FALSE(master.IsAudioStarted());
  EXPECT_EQ(master.IOMode(), kModeWave);
  EXPECT_EQ(master.Settings().waveID, 0);
  EXPECT_EQ(store.ReadInteger(kAudioSettingsKey, "IOMode", -1), kModeWave);
  EXPECT_EQ(master.sound_label(), "<6>");
  EXPECT_FALSE(store.ReadBool(kAudioSettingsKey, "IOStart", true));
}

TEST_F(AudioMasterTest, OutputOfTheInputSessionRestartsAudio) {
  // The output lives inside the input session here, so switching it on or off needs a new start:
  // one for the input, a second with output, a third without it.
  asio->outputWithInput = true;
  master.SetChannelMode(1);
  master.startPinkNoise();
  EXPECT_TRUE(asio->outputRequested);
  EXPECT_TRUE(master.IsAudioOutStarted());
  EXPECT_EQ(asio->starts, 2);
  master.stopAudioOut();
  EXPECT_FALSE(asio->outputRequested);
  EXPECT_FALSE(master.IsAudioOutStarted());
  EXPECT_EQ(asio->starts, 3);
  EXPECT_TRUE(master.IsAudioStarted());
  master.SetLevel(-60);
  // The gain is 10^(dB/20), so -60 dB gives 10^-3.
  EXPECT_DOUBLE_EQ(pink.OutGain(), 0.001);
}

TEST_F(AudioMasterTest, SummaryAndDeviceLostQuestion) {
  master.SetChannelMode(1);
  EXPECT_EQ(master.sound_label(), "label");
  EXPECT_EQ(master.AudioSettingsSummary("card", true), "card\r\nmeasuring");
  // The answer has to be queued before the question is asked, as AskDeviceLost returns it
  // directly.
  notices.QueueAnswer(Answer::No);
  EXPECT_EQ(master.AskDeviceLost(true), Answer::No);
  const auto log = notices.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, "<6>");
  // The second line is the device name from Describe. Passing true puts row 201 between rows 200
  // and 202.
  EXPECT_EQ(log[0].text, "<199>\r\ndev\r\n<200>\r\n\r\n<201>\r\n\r\n<202>");
  EXPECT_TRUE(log[0].question);
  master.StopAudio(false);
  EXPECT_EQ(master.sound_label(), "<25>");
}

TEST(AudioSettingsTest, WaveIdValidity) {
  EXPECT_TRUE(IsValidWaveId(0, 1));
  EXPECT_FALSE(IsValidWaveId(1, 1));
  EXPECT_FALSE(IsValidWaveId(0, 0));
  EXPECT_FALSE(IsValidWaveId(-1, 5));
  // The low 32 bits hold 1, which would be valid among 5 devices; the negative high part must
  // still make the number invalid, so it may not be cut to 32 bits before the check.
  EXPECT_FALSE(IsValidWaveId(static_cast<std::int64_t>(-2) << 32 | 1, 5));
}

TEST(AudioSettingsTest, RoundTripThroughTheStore) {
  MemorySettingsStore store;
  AudioSettings s;
  EXPECT_EQ(s.waveID, -1);
  EXPECT_TRUE(s.HighRes);
  EXPECT_TRUE(s.isExt);
  s.IOMode = 2;
  s.waveID = 3;
  s.Kanal = true;
  s.wasIn = "svtest.monitor";
  s.Save(store);
  AudioSettings r;
  r.Load(store);
  EXPECT_EQ(r.IOMode, 2);
  EXPECT_EQ(r.waveID, 3);
  EXPECT_TRUE(r.Kanal);
  EXPECT_EQ(r.wasIn, "svtest.monitor");
  // The lower-case name must find the saved number as well; -9 would show that it did not.
  EXPECT_EQ(store.ReadInteger(kAudioSettingsKey, "waveid", -9), 3);
}

}  // namespace
}  // namespace sv
