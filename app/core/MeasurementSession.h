#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/EndOfMeasurement.h"
#include "app/core/EngineSetup.h"
#include "app/core/LiveStatePublisher.h"
#include "app/core/LevelEngine.h"
#include "app/core/ProgramFolders.h"
#include "app/core/ProgramSettings.h"
#include "app/core/RunLog.h"
#include "app/core/SessionOperator.h"
#include "app/core/RunSupervision.h"
#include "app/core/TLimitEvents.h"
#include "data/EventBackup.h"
#include "data/TSvPreset.h"
#include "engine/LevelSnapshot.h"
#include "engine/SampleRings.h"
#include "platform/MainCommand.h"
#include "platform/TDateTime.h"
#include "remote/TWebDisplayFeed.h"
#include "signing/LiveChain.h"
#include "signing/Sidecar.h"

namespace sv {

class AudioMaster;
class LiveRegulations;
class RunHistory;
class ShutdownBlocker;
class PinkNoise;
class RecordRing;
class SampleIntake;
class SettingsStore;
class TCalcer;
class TDaten;
class TRunRecorder;
class TSvPresetHandler;
class TUpdateTime;
class TVuThread;
class TWertCreate;
namespace calibration {
class TKalibrierung;
class TaKorr;
}  // namespace calibration
namespace regulations {
struct Rule;
}  // namespace regulations

// The parts of the window another thread (or the session) asks to be drawn
// again: the graph's timer (code 0), bitmap (2) and box (51, 256), the clock
// (14), the meters (16), the meters' layout (25), the sound-card line (31)
// and the read-out under the graph (50).
enum class ViewPart { GraphTimer, Graph, GraphBox, Clock, Meters, MeterLayout, SoundLine, ReadOut };

// Everything the session shows goes through a view, in typed calls: its own
// changes (live values, stored values, the run's state, the end window, the
// log, the events, the status line, the menus) and what the engine, the
// drivers, the web server and the dialogs ask of the window (the table's
// codes in brackets). All calls come on the session's thread (the main
// thread). The default does nothing.
class SessionView {
 public:
  virtual ~SessionView() = default;
  // A new set of live values is out (the session's publisher calls this
  // after every set, before its other subscribers).
  virtual void LiveValuesChanged(const LiveState& s) { (void)s; }
  // The run stored new values in its records: the graph and the read-out.
  virtual void IntervalStored() {}
  // The run closed a block.
  virtual void BlockClosed() {}
  // A run is about to start: the protocol viewer closes (22 with 2).
  virtual void RunStarting() {}
  // A run started (70), stopped or finished.
  virtual void RunStateChanged() {}
  virtual void EndWindowChanged() {}
  virtual void LogChanged() {}
  virtual void EventAdded(const SpecialEventEntry& e) { (void)e; }
  // The event list was emptied (the start of a run, "Clear Event Log").
  virtual void EventsCleared() {}
  virtual void StatusChanged() {}
  virtual void MenusChanged() {}
  // The language was switched (71).
  virtual void LanguageChanged() {}
  // A head of the run's hash chain was published ("Chain <i>: <hex>"),
  // once the crash backup holds every record it covers.
  virtual void ChainHeadPublished(const std::string& line) { (void)line; }

  virtual void Repaint(ViewPart part) { (void)part; }
  virtual void BringUpForLimit() {}                           // 4
  virtual void DeviceLost(bool runEnded) { (void)runEnded; }  // 17
  virtual void ShowCommandLineFile() {}                       // 20
  virtual void InfoWindowAction(int button) { (void)button; }  // 21
  virtual void ProtocolViewer(int argument) { (void)argument; }  // 22: 2 close it, 3 it closed
  virtual void HintsEditorClosed(bool saved) { (void)saved; }    // 28, 29
  virtual void ShowHighestPeak(int which) { (void)which; }       // 32
  virtual void WebClientsChanged() {}                            // 53
  virtual void CalibrationStep(int step) { (void)step; }         // 264
  virtual void CalibrationRemote(bool on) { (void)on; }          // 265
  virtual void OpenHintsEditor(int place) { (void)place; }       // 269
};

// The calibration wizard's button for a command message from the web page
// (261 live level, 262 cancel, 263 middle, 266 apply, 267 right); false when
// the wizard does not take remote control or the code is none of these.
bool ControlCalibration(calibration::TKalibrierung& k, int code);

// The whole-program-run side of the main window that is not a window: the
// engine and its threads, the audio side, the three measurement records,
// the presets, the run lifecycle (start checks, recording, stop, end
// window, emergency saves), the command dispatch, limits and events, the
// readiness and the input-volume supervision. The program's window owns one
// and stays a view; the headless monitor and the tests drive the same
// object. Every public call comes from one thread (the main thread);
// the engine and driver threads reach it only through the poster.
class MeasurementSession {
 public:
  struct Parts {
    SettingsStore* store = nullptr;       // required
    SessionOperator* op = nullptr;        // required
    SessionView* view = nullptr;          // optional
    MainCommandPoster* poster = nullptr;  // where the threads post; required
    ProgramFolders folders;
    // The clock (local and UTC); the wall clock when empty.
    std::function<TickTime()> clock;
    // Start the engine's threads (calculation, meters, clock). Tests and
    // simulated runs leave them off and call Tick themselves.
    bool engineThreads = true;
    // Without the threads: what the calculation thread's next tick would do
    // while a stop waits for it (new samples, then Tick); empty: no tick
    // comes, as with a device that delivers nothing.
    std::function<void()> engineStepWhileStopping;
    // A fixed pink-noise seed (tests); 0 seeds from the clock.
    std::uint64_t pinkSeed = 0;
    // Keeps the machine awake and holds off its shutdown while a run
    // records; optional.
    ShutdownBlocker* blocker = nullptr;
    // Save the set-up record ("Default.svm") at shutdown. A tool that
    // measures with overrides of its own leaves the program's set-up alone.
    bool saveSetup = true;
    // The live values are shown and judged as during a run even while none
    // records (the headless meter, whose browsers and light show its levels).
    bool liveAsRunning = false;
    // Where the installation's signing key is (the folder of the settings
    // file): each file a run ends in is signed with it once it is final.
    // Empty: runs are saved unsigned.
    std::filesystem::path keyFolder;
    // What the signatures name as the files' origin.
    signing::SignOrigin signOrigin = signing::SignOrigin::Program;
    // Every run writes its second-by-second history (off only where a
    // benchmark compares).
    bool writeHistory = true;
    // Where a failure of the history is told (once per run); the event list
    // when empty.
    std::function<void(const std::string&)> historyProblem;
  };

  explicit MeasurementSession(Parts parts);
  ~MeasurementSession();
  MeasurementSession(const MeasurementSession&) = delete;
  MeasurementSession& operator=(const MeasurementSession&) = delete;

  // --- Commands --------------------------------------------------------
  // One command message, handled in posting order. Unknown codes are
  // ignored (and logged once); nothing escapes.
  void HandleCommand(int code, std::intptr_t argument);
  // Handles everything a queued poster holds (tests, the headless tool).
  void DrainCommands(QueuedCommandPoster& queue);

  // --- Run lifecycle ---------------------------------------------------
  enum class StartResult {
    Started,
    AlreadyRunning,
    NoLeqHeadroom,
    NoCorrection,
    FileCancelled,
    PreStartCancelled,
    Calibrate,
    Options,
    ProtocolData,
    PeakHeadroomRefused,
    NoEngine,
  };
  StartResult StartMeasurement();
  // Stop modes: 1 the operator, 2 forced (device lost, session end), 3 the
  // duration has elapsed.
  void stopMessung(int stopMode);
  void FinishMeasurement(int mode);
  void CloseEndWindow(int mode);
  // The operating system ends the session: a run ends with mode 2 (through
  // the end window if it is open) after the event "Windows shut-down forces
  // end of measurement".
  void EndSession();
  // The system clock was changed.
  void SystemTimeChanged();

  // --- Preset, settings, calibration -------------------------------------
  // The start, layout and option values from the store (the preset and
  // settings are applied afterwards); SaveOptions writes the option values.
  ProgramSettings& Settings() { return options_; }
  const ProgramFolders& Folders() const { return folders_; }
  // Where the files of runs and restores are signed (empty: they are not).
  const std::filesystem::path& KeyFolder() const { return parts_.keyFolder; }
  SettingsStore& Store() { return *parts_.store; }
  void LoadOptions();
  void SaveOptions();
  // Writes the set-up record to its file ("Default.svm", its folder made
  // when missing). A failure is told to `notices` (the operator when null),
  // naming the file, the reason and what to do. True when saved.
  bool SaveSetupRecord(OperatorNotices* notices = nullptr);
  // Applies the current preset and the settings (engine, limits, labels).
  void ApplyPresetAndSettings();
  // Validates calibration and correction of the set-up record, computes
  // the headroom values; returns false when something was reset.
  bool ValidateCalibration(bool showWarning = true);
  // The level calibration (the menu's, the pre-start window's, and with
  // `after` the one at the end of a run): levels re full scale, a 2-sample
  // peak and a 10-s short Leq while the wizard measures, an accepted result
  // stored in the set-up record and the calibration's audio set-up in the
  // settings, then the preset and the offsets again. nullopt: nothing
  // accepted.
  std::optional<CalibrationOutcome> Calibrate(bool after);
  // "Korrekturfaktoren ermitteln": the correction-factor wizard with the
  // engine set for it (C-weighted fast peak, 10-s A-weighted short Leq),
  // the accepted factors stored in the set-up record, the loudest-point
  // measurement kept in the settings. False when it did not run (the input
  // volume is not the calibrated one, or the operator cancelled the reset
  // question).
  bool DetermineCorrection();
  // "Lauteste Stelle bestimmen (Mic)" and "(REF)": the loudest-point
  // search, in which the operator walks the audience area with the
  // measurement microphone (or, with two microphones, the reference
  // microphone) and its RMS levels are shown large. Each entry sets whether
  // it uses the reference microphone and switches the one search on or off;
  // switching off stops the audio output. While it is on the meters and the
  // level engine take the reference input when `UseSecondIn`, and the meter
  // box works the pink noise. Not during a run; a run's start, a settings
  // dialog, a calibration and the correction assistant end it.
  void ToggleLoudestPointSearch(bool useReference);
  void EndLoudestPointSearch();
  bool IsFindPeak() const { return isFindPeak_; }
  // Two microphones are used and the search runs on the reference one.
  bool UseSecondIn() const { return isFindPeak_ && useRefForLLF_ && options_.useTwoMics; }
  // A right click on the upper (pTop) or lower fields (pbMitte): during the
  // search it resets the RMS peak hold, on the upper fields only when idle.
  void FieldsRightClicked(bool upperFields);
  // The noise output: playing, and its level in dB (`OutLevelDB`).
  bool IsOutRunning() const;
  int NoiseLevelDb() const;
  // Code 18 with 1: starts the noise when the mode has an output for it;
  // otherwise tells the operator so and offers the audio set-up (only a
  // note while a wizard is open). True when the noise plays.
  bool StartNoise();
  // The open calibration wizard (the web page's calibration controls act on
  // it); null when none is open.
  calibration::TKalibrierung* OpenCalibration() { return calibration_; }
  // What the web page shows of the open calibration (closed without one).
  TWebCalibration CalibrationWebState() const;
  // The activity state the web page sees: the run's, the search's or the
  // pink noise's, and 5 while a calibration takes remote control.
  int WebActivityState() const;
  void UpdateReadiness();
  int StatusID() const { return StatusID_; }
  const std::string& StatusHint() const { return StatusHint_; }
  // What the readiness allows of the calibration and correction actions.
  struct ReadinessActions {
    bool calibrationEnabled = false;  // also the two loudest-point entries
    bool correctionEnabled = false;
    std::string calibrationHint, correctionHint;
  };
  const ReadinessActions& Actions() const { return actions_; }

  // --- Audio and engine -------------------------------------------------
  AudioMaster& Audio() { return *audio_; }
  SampleRings& Rings() { return engine_->Rings(); }
  SampleIntake& Intake() { return *intake_; }
  TCalcer& Calcer() { return engine_->Calcer(); }
  TWertCreate& Werte() { return engine_->Werte(); }
  EngineState& Engine() { return engine_->State(); }
  // One calculation tick at `now` followed by the commands it posted, when
  // the engine's threads are off.
  void Tick(const TickTime& now);
  // Starts the audio input with the configured microphones.
  void StartAudio();
  // Whether the settings name an input device to start at all: a wave
  // device among those the system has (ALSA), a driver (JACK), a capture
  // endpoint (PulseAudio). A fresh install names none; the start-up then
  // opens the audio set-up instead of measuring on some device.
  bool InputDeviceChosen();
  // Levels relative to full scale (no calibration offset), for a meter
  // that has no calibration; a run cannot start then.
  void SetLevelsReFullScale(bool on);
  bool LevelsReFullScale() const { return reFullScale_; }
  // Whether the levels shown are in dB SPL of a valid calibration of the
  // input in use: during a run always (it started calibrated), and for the
  // headless meter (`liveAsRunning`) unless its levels are re full scale; idle when
  // the set-up record holds a calibration and the readiness found it made
  // on this input; never while the calibration measures or the levels are
  // re full scale. Without it no field is judged and the peak panel shows
  // "CAL".
  bool LevelsCalibrated() const;
  // "Show no values": the calibration measures on levels re full scale.
  bool ShowsNoValues() const { return calibrating_; }

  // --- State ------------------------------------------------------------
  bool MeasurementRunning() const { return MeasurementRunning_.load(); }
  int statusMessung() const { return statusMessung_.load(); }
  int statusInfo() const { return statusInfo_.load(); }
  // The report texts of the set-up record were edited: the browsers fetch
  // the event name again.
  void HeaderTextsChanged() { ++statusInfo_; }
  TDaten& SetupData() { return *SetupData_; }
  TDaten& protDaten() { return *protDaten_; }
  TDaten& AnzeigeDaten() { return *AnzeigeDaten_; }
  TSvPresetHandler& Presets() { return *presets_; }
  const TSvPreset& CurrentPreset() const { return CurrentPreset_; }
  const RunLog& Log() const { return log_; }
  const std::vector<SpecialEventEntry>& EventList() const { return eventList_; }
  // "Clear Event Log": refused (false) while a run is in progress.
  bool ClearEventList();
  // An event from outside the session (the festival view's connection):
  // into the event list, and into the run record while a run is in progress.
  void AddEvent(const std::string& text, bool showIcon);
  // Told each head of the run's hash chain as it is published: the block
  // it follows (its place in the record's block array), the records
  // chained and the head as hex digits (the festival view sends it).
  using ChainHeadListener =
      std::function<void(int blockIndex, std::int64_t count, const std::string& headHex)>;
  void SetChainHeadListener(ChainHeadListener l) { chainHeadListener_ = std::move(l); }
  const TLimitEvents& Limits() const { return limits_; }
  const std::optional<EndOfMeasurement>& EndWindow() const { return hEOM_; }
  EndOfMeasurement* EndWindowState() { return hEOM_ ? &*hEOM_ : nullptr; }
  const std::string& StatusPanel(int i) const {
    return statusPanels_.at(static_cast<std::size_t>(i));
  }
  double LeqHeadroom() const { return LeqHeadroom_; }
  double PeakHeadroom() const { return PeakHeadroom_; }
  bool LimitPoppedUp() const { return limitPoppedUp_; }
  int BringUpCount() const { return bringUpCount_; }
  // The files the last stop wrote (tests, the headless tool's report).
  const std::vector<std::filesystem::path>& EmergencyCopies() const { return emergencyCopies_; }
  // How the last finished run was saved: `saved` with the `file` that holds
  // it, or why not (`failure`) and the one emergency copy that holds it
  // (empty when none could be written either: then only the crash backup).
  struct RunSave {
    bool saved = false;
    std::filesystem::path target;  // the run's save name at its end
    std::filesystem::path file;    // where it was saved (the target or the operator's choice)
    std::filesystem::path emergencyCopy;
    std::string failure;
    // The signature of `file` (empty when it was not signed), its key, and
    // why a file stays unsigned (the operator was told).
    std::filesystem::path sidecar;
    std::string keyId;
    std::string signFailure;
    std::string keyNote;  // a new signing key was made
  };
  const RunSave& LastRunSave() const { return lastSave_; }
  // Where the last finished run is, for the operator (after "The
  // measurement has been stopped."): the file it was saved to and its
  // emergency copy, or that it is in the crash backup only.
  std::string RunEndNote() const;
  std::string SaveName() const;

  // Live values (the value lock guards them; any thread may read).
  struct LiveValues {
    double leqD = 0, LeqFactor = 0;
    double localPeak = 0, localPeakV = 0;
    double localLeqK = 0;
    std::int32_t SekFertig = 0;
    double leq120D = 0, leqFullD = 0;
  };
  LiveValues GetLiveValues() const;
  double GetCPeak() const;
  double GetLEQ10() const;

  // The run's hash chain while it is recorded (null outside a run record),
  // and the last head published ("Chain <i>: <hex>"; empty before the
  // first head of the run).
  const signing::LiveChain* Chain() const { return chain_.get(); }
  const std::string& ChainHead() const { return chainHead_; }

  // The one publisher of live values: the window, its web page and Art-Net
  // light, the headless monitor and whatever comes later subscribe here.
  LiveStatePublisher& Publisher() { return publisher_; }
  // The last set published.
  const LiveState& Live() const { return publisher_.Last(); }
  bool LiveAsRunning() const { return parts_.liveAsRunning; }
  // A new set from the engine's present snapshot without taking the
  // display's peak hold (a repaint); `redrawAll` makes the window draw every
  // text anew.
  void RepaintLive(bool redrawAll = false);
  // "Deutsch"/"English": the texts, the labels of the preset when idle.
  void SetLanguage(int language);

  // The highest peak for the window at the meters (code 32): of the run
  // (`ofRun`) or of the current interval; header and text in the current
  // language, numbers in `fs`.
  struct PeakInfo {
    std::string header;
    std::string text;
  };
  PeakInfo HighestPeakInfo(bool ofRun, const FormatSettings& fs);
  // "Reset VU Peak-Hold": the meters let go of their held peaks.
  void ResetPeakHold();
  // The meters start their levels afresh (after their settings changed).
  void ResetMeterCalculation();
  // The meters' levels (linear full scale; channel 2 is 0 with one input).
  void GetMeterLevels(double& peak1, double& peak2, double& rms1, double& rms2);
  // The calibration offset of the RMS values (dB).
  double RmsOffset() const { return korrRMS_; }

  // The order of shutdown (engine threads, audio, set-up record, options).
  void Shutdown();

  // --- Run history and watched regulations (SessionHistory.cpp) ---------
  // The rules watched live from now on (the monitor's --rules), instead of
  // the program option "Regulations watched". A meter that shows its levels
  // as a run would starts their windows at once; otherwise at the next run.
  void WatchRules(std::vector<regulations::Rule> rules);
  const LiveRegulations& Regulations() const { return *regulations_; }
  // The history of the current (or last) run.
  const RunHistory& History() const { return *history_; }

 private:
  TDateTime NowLocal() const;
  std::string Text(int row) const;
  void SetStatusPanel(int i, std::string text);
  void Dispatch(int code, std::intptr_t argument);

  // Start steps.
  bool ChooseSaveFile();
  std::string AutomaticFileName() const;
  static int CheckTargetFile(const std::filesystem::path& file, int megabytes);
  PreStartCheck BuildPreStartCheck(int fileCheck);
  bool CheckPeakHeadroom();
  void PrepareRunRecord();
  void BeginRunLog(TDateTime start);
  void ResetLeqAccumulators();

  // Stop steps.
  void aufzeichnungStoppenExecute();
  // The run's one save under its name; on failure an emergency copy and
  // the file dialog. True when the run is in a file of the operator's.
  bool SaveRunRecord();
  bool SaveAsAfterFailure();
  // "Notstop<n>.svm" in the user's folder; empty when it cannot be written.
  std::filesystem::path EmergencySave();
  void CalibrateAfterRun();

  // The run's hash chain and the crash backup of its events.
  void BeginRunChain();
  void WireRecorder();
  // The crash backup (the record's backup and the events'); `force` takes
  // it even when none is due. The chain's heads it holds are published
  // after it.
  void BackUpRun(bool force);
  void AdvanceRunChain();
  // Every second while a run records: records that have settled are
  // chained, and a head that is due is backed up and published at once.
  void ChainTimer();
  // The stop: every record chained, a last backup, the heads published.
  void FinishRunChain();
  void PublishHeldHeads();
  // Signs the files the run ended in; a failure is told to the operator.
  void SignRunFiles(const std::vector<std::filesystem::path>& files);
  // The changes that affect a run's result while it records (calibration,
  // correction factors, preset, the input's delivery, the calculation's
  // pace) become events of the run.
  void BeginRunAudit();
  void AuditRunSettings();
  void SuperviseRun();
  // The run's history and the live regulations (SessionHistory.cpp).
  void DrainSeconds();
  void BeginRunHistory();
  void EndRunSeconds();
  void SettleRunHistory(bool saved);
  void TellHistoryProblem(const std::string& text);
  void RestartRegulations(bool forRun);

  // Command handlers.
  void FetchLiveValues();
  void PublishLive(const LiveLevels& levels, bool redrawAll);
  // Handles what the session's own main-thread parts (the run recorder,
  // the bring-up check) asked for, after the command that asked.
  void RunFollowUps();
  void BringUpCheck();
  // The record's sound card from the running device's description.
  void TakeSoundCard();
  void OnBlockClosed(std::intptr_t argument);
  void OnLogBlockSummary(int index);
  void OnBlockLeqHigh();
  void WriteMaximaLines();
  void OnEngineProblem(std::intptr_t argument);
  void OnCrashBackup();
  void OnInputVolume(std::intptr_t argument);
  void CheckInputVolume(bool notification);
  void SpecialEvent(const std::string& text, bool showIcon);
  void StartEventRecorder();
  void SetMenusRunning(bool running);
  void WriteRunMarkers(int messung, std::optional<bool> laeuft, std::optional<TDateTime> start);
  void RebuildEngine();
  // The meters and the level engine on the input the search asks for.
  void UseSearchInput();
  EngineInputs CurrentEngineInputs() const;

  Parts parts_;
  ProgramSettings options_;
  ProgramFolders folders_;

  // Engine and audio.
  std::unique_ptr<RecordRing> recordRing_;
  std::unique_ptr<LevelEngine> engine_;
  std::unique_ptr<SampleIntake> intake_;
  std::unique_ptr<PinkNoise> pink_;
  std::unique_ptr<TVuThread> vu_;
  std::unique_ptr<TUpdateTime> clockThread_;
  std::unique_ptr<AudioMaster> audio_;
  std::atomic<std::int32_t> clipCounter_{0};

  // Records and presets.
  std::unique_ptr<TDaten> SetupData_, protDaten_, AnzeigeDaten_;
  std::unique_ptr<TSvPresetHandler> presets_;
  TSvPreset CurrentPreset_;
  std::unique_ptr<TRunRecorder> recorder_;
  std::unique_ptr<signing::LiveChain> chain_;
  std::vector<signing::LiveChain::BlockHead> heldHeads_;  // chained, waiting for a backup
  std::string chainHead_;
  EventBackup eventBackup_;

  // Run state.
  std::atomic<bool> MeasurementRunning_{false};
  std::atomic<int> statusMessung_{0};
  std::atomic<int> statusInfo_{0};
  bool runPrepared_ = false;  // protDaten holds a run (until FinishMeasurement)
  bool closing_ = false;
  bool reFullScale_ = false;
  bool shutDown_ = false;
  std::string runName_;
  std::string peakLabel_, leqLabel_;
  int runDurationMin_ = 0;
  int runInputVolume_ = 0;
  double LimitEnergyPercent_ = 0;
  double LeqHeadroom_ = 0, PeakHeadroom_ = 0, korrRMS_ = 0;
  double aeLimitIntern_ = 0;
  bool limitPoppedUp_ = false;
  int bringUpCount_ = 0;
  bool canSetForeGround_ = true;
  TDateTime lastBackup_ = 0;
  std::optional<EndOfMeasurement> hEOM_;
  std::vector<std::filesystem::path> emergencyCopies_;
  RunSave lastSave_;
  // A driver reset ended the run and reported the device as lost: the
  // device-lost question that follows tells the operator of the run.
  bool runEndedByDevice_ = false;
  // What the run started with, for the audit of changes while it records.
  struct RunSettings {
    double calValue = 0;
    TDateTime calTime = 0;
    double korrLeq = 0, korrPeak = 0, korrFlat = 0;
    int korrArt = 0;
    TSvPreset preset;
  };
  std::optional<RunSettings> runSettings_;
  RunSupervision supervision_;
  SampleRings::RingReader supervisionReader_;
  std::int64_t lastDeliveryCheckMs_ = 0;
  std::unique_ptr<RunHistory> history_;
  std::unique_ptr<LiveRegulations> regulations_;
  bool rulesExplicit_ = false;  // WatchRules was called
  double secondsCalDb_ = 0;     // the calibration the seconds are stored with

  // Live values under the value lock.
  mutable std::mutex valueLock_;
  LiveValues live_;
  LiveStatePublisher publisher_;
  // What the main-thread parts post for later: handled after the current
  // command, never through the threads' queue.
  QueuedCommandPoster followUps_;
  int handling_ = 0;  // commands being handled (they nest)

  // Limits, events, log, status.
  ChainHeadListener chainHeadListener_;
  TLimitEvents limits_;
  std::vector<SpecialEventEntry> eventList_;
  std::intptr_t lastProblemValue_ = 0;
  RunLog log_;
  std::vector<std::string> statusPanels_ = std::vector<std::string>(3);
  int StatusID_ = 1;
  std::string StatusHint_;
  ReadinessActions actions_;
  std::set<int> loggedCodes_;  // unknown codes, each logged once
  int recordingCounter_ = 0;
  calibration::TKalibrierung* calibration_ = nullptr;
  calibration::TaKorr* correction_ = nullptr;  // the open correction wizard
  bool calibrating_ = false;
  bool correcting_ = false;
  // The readiness found the record's calibration made on the input in use
  // (kept while no audio runs, when there is nothing to compare).
  bool calibrationFitsInput_ = true;
  bool isFindPeak_ = false;    // the loudest-point search is on
  bool useRefForLLF_ = false;  // with the reference microphone
};

}  // namespace sv
