#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/MeasurementSession.h"
#include "audio/AsioHost.h"
#include "audio/AudioBackend.h"
#include "audio/AudioMaster.h"
#include "audio/JackAsioDriver.h"
#include "data/TDaten.h"
#include "data/TSvPresetHandler.h"
#include "engine/SampleRings.h"
#include "engine/TCalcerBlocks.h"
#include "platform/CommandCodes.h"
#include "platform/SettingsStore.h"
#include "platform/TDateTime.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv::test {

// An audio mode whose devices are a table: it starts at once (the test
// writes the samples itself), describes itself with a given sound-card
// line, and plays its noise only on an output it lists.
class ScriptedAudioBackend final : public AudioBackend {
 public:
  explicit ScriptedAudioBackend(int mode) : mode_(mode) {}
  int Mode() const override { return mode_; }
  std::vector<AudioDeviceInfo> InputDevices() override { return inputs; }
  std::vector<AudioDeviceInfo> OutputDevices() override { return outputs; }
  bool AllowsTwoInputs(const AudioSettings&) const override { return false; }
  bool PrepareSettings(AudioSettings&) override { return !inputs.empty(); }
  Status StartInput(const AudioSettings&) override {
    running_ = !inputs.empty();
    return running_ ? Status() : Status::Fail("no input");
  }
  void StopInput(bool) override { running_ = false; }
  bool IsInputRunning() const override { return running_; }
  int SampleRate() const override { return 48000; }
  DeviceDescription Describe(const AudioSettings&, bool running) const override {
    DeviceDescription d;
    d.soundLabel = running ? label : GetLangText(6);
    if (running) d.recordSoundCard = label;
    d.currentDeviceName = d.currentInputName = "scripted";
    return d;
  }
  std::string SettingsSummary(const AudioSettings&, bool, bool) const override { return {}; }
  Status StartOutput(const AudioSettings&) override {
    ++outputStarts;
    outRunning_ = true;
    return Status();
  }
  void StopOutput() override { outRunning_ = false; }
  bool IsOutputRunning() const override { return outRunning_; }

  std::vector<AudioDeviceInfo> inputs{{0, "in", "Scripted input", 2}};
  std::vector<AudioDeviceInfo> outputs;
  std::string label = "Scripted: input, Right Channel";
  int outputStarts = 0;

 private:
  int mode_;
  bool running_ = false;
  bool outRunning_ = false;
};

// Records what the session shows; the calls that stand for the table's
// codes are kept as those codes.
class RecordingView final : public SessionView {
 public:
  void LiveValuesChanged(const LiveState& s) override {
    ++liveSets;
    Note(s.redrawAll ? kCmdForgetUpperTexts : kCmdLiveValues);
  }
  void RunStarting() override { Note(kCmdProtocolViewer, 2); }
  void RunStateChanged() override { Note(kCmdIntervalButton); }
  void Repaint(ViewPart part) override {
    static constexpr int kCodes[] = {kCmdRestartGraphTimer, kCmdRedrawGraph,   kCmdRepaintGraph,
                                     kCmdRepaintClock,      kCmdRepaintMeters, kCmdLayoutMeters,
                                     kCmdSoundCardLine,     kCmdRepaintLowerDisplay};
    Note(kCodes[static_cast<int>(part)]);
  }
  void DeviceLost(bool runEnded) override { Note(kCmdDeviceLost, runEnded); }
  void InfoWindowAction(int button) override { Note(kCmdInfoWindowAction, button); }
  void ProtocolViewer(int argument) override { Note(kCmdProtocolViewer, argument); }
  void HintsEditorClosed(bool saved) override {
    Note(saved ? kCmdHintsSaved : kCmdHintsCancelled);
  }
  void CalibrationStep(int step) override { Note(kCmdKalStep, step); }
  void CalibrationRemote(bool on) override { Note(kCmdKalRemote, on); }
  void MenusChanged() override {
    if (onMenus) onMenus();
  }
  void EventAdded(const SpecialEventEntry& e) override { events.push_back(e); }
  void EndWindowChanged() override { ++endWindowChanges; }
  void ChainHeadPublished(const std::string& line) override { heads.push_back(line); }
  int Count(int code) const {
    int n = 0;
    for (const auto& c : commands) n += c.code == code;
    return n;
  }
  std::vector<MainCommand> commands;
  std::vector<SpecialEventEntry> events;
  std::vector<std::string> heads;  // the chain heads published, in order
  int endWindowChanges = 0;
  int liveSets = 0;
  std::function<void()> onMenus;  // runs when the menus change (a test may throw here)

 private:
  void Note(int code, std::intptr_t argument = 0) { commands.push_back({code, argument}); }
};

// A session on temporary folders with a simulated clock and scripted
// audio: the test writes a 1 kHz tone into the rings as an intake would,
// and every 25 ms of simulated time the engine ticks and the posted
// commands are handled, as the main thread would.
class SessionRig {
 public:
  static constexpr double kCal = 140.0;

  explicit SessionRig(bool prepareCalibration = true) : tz_("Europe/Berlin") {
    SetCurrentLanguage(kLangEnglish);
    user_ = dir_ / "user";
    std::filesystem::create_directories(user_);
    std::filesystem::create_directories(dir_ / "base");
    store.WriteString("Software\\Orvant Soft\\Sonvera2019", "Verzeichnis", user_.string());
    startUtc_ = LocalToUtc(EncodeDateTime({2026, 6, 1}, {20, 0, 0, 0}));
    utcMs_ = DateTimeToMs(startUtc_);
    Make(prepareCalibration);
  }

  void Make(bool prepareCalibration) {
    session.reset();
    MeasurementSession::Parts p;
    p.store = &store;
    p.op = customOp != nullptr ? customOp : &op;
    p.view = &view;
    p.poster = &poster;
    p.folders.basisPfad = dir_ / "base";
    p.folders.userRoot = dir_.path();
    p.folders.userPfad = user_;
    p.folders.shippedPresets = dir_ / "presets";
    p.folders.userPresets = user_ / "SV_PRESETS";
    p.folders.defaultDatenDatei = dir_ / "base" / "Default.svm";
    p.clock = [this] { return Now(); };
    p.engineThreads = false;
    p.engineStepWhileStopping = [this] {
      if (!tickWhileStopping) return;
      if (stopAmp >= 0) Write(1200, stopAmp, -1);
      utcMs_ += 25;
      session->Tick(Now());
    };
    p.pinkSeed = 1;
    p.keyFolder = keyFolder;
    session = std::make_unique<MeasurementSession>(p);
    if (prepareCalibration) {
      TDaten& d = session->SetupData();
      d.SetCalValVor(kCal);
      d.SetCalTimeVor(Now().local - 0.01);
      d.SetKorrArt(0);
      d.SetKorrTime(Now().local - 0.01);
      session->ValidateCalibration(false);
      session->ApplyPresetAndSettings();
    }
    session->Rings().SetChannelMode(kChannelModeOne);
    // The first tick only sets the engine up.
    session->Tick(Now());
    session->DrainCommands(poster);
  }

  TickTime Now() const {
    TickTime t;
    t.utc = MsToDateTime(utcMs_);
    t.local = UtcToLocal(t.utc);
    return t;
  }
  void AdvanceMs(std::int64_t ms) { utcMs_ += ms; }

  // `seconds` of a 1 kHz tone of peak amplitude `amp` (0: digital silence);
  // with `refAmp` not negative the reference ring gets a tone of that
  // amplitude too.
  void Run(double seconds, double amp, double refAmp = -1) {
    const long ticks = std::lround(seconds * 40);
    for (long k = 0; k < ticks; ++k) {
      Write(1200, amp, refAmp);
      utcMs_ += 25;
      session->Tick(Now());
      session->DrainCommands(poster);
    }
  }

  // `seconds` in which the calculation ticks on but the driver delivers
  // nothing (a gap in the input).
  void RunWithoutInput(double seconds) {
    const long ticks = std::lround(seconds * 40);
    for (long k = 0; k < ticks; ++k) {
      utcMs_ += 25;
      session->Tick(Now());
      session->DrainCommands(poster);
    }
  }

  // `seconds` in which the driver delivers a tone of amplitude `amp` but the
  // calculation does not run (a stall); it catches up at the next tick.
  void StallCalculation(double seconds, double amp) {
    const long ticks = std::lround(seconds * 40);
    for (long k = 0; k < ticks; ++k) {
      Write(1200, amp, -1);
      utcMs_ += 25;
    }
  }

  // The A-weighted level in dB of a 1 kHz tone of amplitude `amp` at the
  // rig's calibration; the weighting filter gives +0.13 dB at 1 kHz and
  // 48 kHz (its frequency-response test holds that figure).
  static constexpr double kAGain1k = 0.13;
  static double ToneLevel(double amp) {
    return kCal + 20 * std::log10(amp / std::sqrt(2.0)) + kAGain1k;
  }

  const std::filesystem::path& UserFolder() const { return user_; }
  const std::filesystem::path& Folder() const { return dir_.path(); }

  // Mode `mode` on a scripted device (owned by the session's audio side),
  // started; the samples still come from the test.
  ScriptedAudioBackend& UseScriptedAudio(int mode) {
    auto b = std::make_unique<ScriptedAudioBackend>(mode);
    ScriptedAudioBackend& ref = *b;
    session->Audio().SetBackend(mode, std::move(b));
    session->Audio().Settings().IOMode = mode;
    return ref;
  }

  // The session made anew on the first input and output of the JACK server
  // `server`, started; the driver (whose own input port a tone client
  // connects to), or null when it did not start.
  JackAsioDriver* StartOnJack(const std::string& server) {
    store.WriteInteger(kAudioSettingsKey, "IOMode", kModeAsio);
    store.WriteString(kAudioSettingsKey, "ASIODeviceName",
                      JackAsioDriverProvider::EntryName(server));
    store.WriteInteger(kAudioSettingsKey, "ASIOInputID", 0);
    store.WriteInteger(kAudioSettingsKey, "ASIOOutputID", 0);
    Make(true);
    session->StartAudio();
    if (!session->Audio().IsAudioStarted()) return nullptr;
    auto* host = dynamic_cast<AsioHost*>(session->Audio().Backend(kModeAsio));
    return host ? dynamic_cast<JackAsioDriver*>(host->CurrentDriver()) : nullptr;
  }

  // A run recorded automatically into the fixed file `target`.
  MeasurementSession::StartResult StartInto(const std::filesystem::path& target) {
    const char* key = "Software\\Orvant Soft\\Sonvera2019";
    store.WriteBool(key, "AutoStart", true);
    store.WriteBool(key, "FileName", true);
    store.WriteString(key, "Dateiname", target.string());
    store.WriteBool(key, "OverWritePrompt", false);
    session->LoadOptions();
    return session->StartMeasurement();
  }
  // The operator's stop ("Yes" to the question), and "Done" in the end
  // window with the calibration after the run skipped.
  void StopByTheOperator() {
    op.answers.push_back(Answer::Yes);
    session->stopMessung(1);
    if (session->EndWindow()) {
      session->EndWindowState()->SetSkipChecked(true);
      session->HandleCommand(kCmdEndWindowDone, 0);
    }
  }

  void UsePreset(const TSvPreset& preset) {
    session->Presets().SetPreset(TSvPresetHandler::kUserId, preset);
    session->Presets().SetCurrent(TSvPresetHandler::kUserId);
    session->ApplyPresetAndSettings();
  }

  MemorySettingsStore store;
  ScriptedSessionOperator op;
  // An operator of the test's own instead of `op` (set before Make).
  SessionOperator* customOp = nullptr;
  // Where the runs' files are signed (set before Make; empty: unsigned).
  std::filesystem::path keyFolder;
  // A stop gets the calculation thread's next tick (a tone of `stopAmp`, no
  // samples at all when it is negative: a device that died), as the thread
  // ticks on; otherwise no tick comes while it waits.
  bool tickWhileStopping = false;
  double stopAmp = 0.01;
  RecordingView view;
  QueuedCommandPoster poster;
  std::unique_ptr<MeasurementSession> session;

 private:
  void Write(int n, double amp, double refAmp) {
    SampleRings& r = session->Rings();
    std::int32_t idx = r.WriteIndexForWriter();
    double* m = r.MeasRing();
    double* ref = r.RefRing();
    for (int i = 0; i < n; ++i) {
      const double s = std::sin(2 * M_PI * static_cast<double>(phase_) / 48.0);
      m[idx] = amp * s;
      if (refAmp >= 0) ref[idx] = refAmp * s;
      phase_ = (phase_ + 1) % 48;
      idx = SampleRings::WrapIndex(idx + 1);
    }
    r.PublishWriteIndex(idx);
  }

  ScopedTimeZone tz_;
  TempDir dir_;
  std::filesystem::path user_;
  TDateTime startUtc_ = 0;
  std::int64_t utcMs_ = 0;
  int phase_ = 0;
};

}  // namespace sv::test
