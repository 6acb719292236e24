#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/MeasurementSession.h"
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
  int Count(int code) const {
    int n = 0;
    for (const auto& c : commands) n += c.code == code;
    return n;
  }
  std::vector<MainCommand> commands;
  std::vector<SpecialEventEntry> events;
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
      Write(1200, stopAmp, -1);
      utcMs_ += 25;
      session->Tick(Now());
    };
    p.pinkSeed = 1;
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

  // The A-weighted level in dB of a 1 kHz tone of amplitude `amp` at the
  // rig's calibration; the weighting filter gives +0.13 dB at 1 kHz and
  // 48 kHz (its frequency-response test holds that figure).
  static constexpr double kAGain1k = 0.13;
  static double ToneLevel(double amp) {
    return kCal + 20 * std::log10(amp / std::sqrt(2.0)) + kAGain1k;
  }

  const std::filesystem::path& UserFolder() const { return user_; }
  const std::filesystem::path& Folder() const { return dir_.path(); }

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
  // A stop gets the calculation thread's next tick (a tone of `stopAmp`), as
  // when samples keep coming; otherwise no tick comes while it waits.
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
