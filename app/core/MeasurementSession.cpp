#include "app/core/MeasurementSession.h"
#include "app/core/SessionFiles.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "app/core/LiveRegulations.h"
#include "app/core/RunHistory.h"
#include "app/core/TRunRecorder.h"
#include "audio/AudioMaster.h"
#include "audio/PinkNoise.h"
#include "audio/TRecordIt.h"
#include "audio/WasapiBackend.h"
#include "calibration/TKalibrierung.h"
#include "calibration/TaKorr.h"
#include "data/FileAccess.h"
#include "data/TDaten.h"
#include "data/TSvPresetHandler.h"
#include "engine/SampleIntake.h"
#include "engine/TCalcer.h"
#include "engine/TUpdateTime.h"
#include "engine/TVuThread.h"
#include "engine/TWertCreate.h"
#include "platform/CommandCodes.h"
#include "platform/SettingsStore.h"
#include "platform/ShutdownBlocker.h"
#include "texts/LangText.h"

namespace sv {

using session::FileExists;
using session::kKey;

MeasurementSession::MeasurementSession(Parts parts)
    : parts_(std::move(parts)), folders_(parts_.folders) {
  if (!parts_.clock) parts_.clock = [] { return TickTime::Now(); };
  limits_ = TLimitEvents([this] { return NowLocal(); });
  publisher_.Subscribe([this](const LiveState& s) {
    if (parts_.view) parts_.view->LiveValuesChanged(s);
  });
  limits_.onRecorded = [this](const TSMS& e) {
    if (chain_) chain_->AddEvent(e);
  };
  // The browsers, the hub and the window see the run's last published head.
  publisher_.AddProvider([this](LiveState& s) { s.chainHead = chainHead_; });
  history_ = std::make_unique<RunHistory>();
  regulations_ = std::make_unique<LiveRegulations>();
  publisher_.AddProvider([this](LiveState& s) { regulations_->Provide(s); });
  limits_.onEvent = [this](const SpecialEventEntry& e) {
    eventList_.insert(eventList_.begin(), e);
    if (parts_.view) parts_.view->EventAdded(e);
  };
  limits_.onRecorder = [this](bool start) {
    if (start)
      StartEventRecorder();
    else if (audio_)
      audio_->ReTriggerRecording();
  };

  // Rings, intake and engine.
  recordRing_ = std::make_unique<RecordRing>();
  engine_ = std::make_unique<LevelEngine>(recordRing_.get(), parts_.poster);
  intake_ = std::make_unique<SampleIntake>(engine_->Rings(), nullptr);
  pink_ = parts_.pinkSeed != 0 ? std::make_unique<PinkNoise>(parts_.pinkSeed)
                               : std::make_unique<PinkNoise>();
  vu_ = std::make_unique<TVuThread>(engine_->Rings(), parts_.poster, clipCounter_);
  clockThread_ = std::make_unique<TUpdateTime>(parts_.poster);

  AudioMaster::Parts ap;
  ap.store = parts_.store;
  ap.rings = &engine_->Rings();
  ap.intake = intake_.get();
  ap.recordRing = recordRing_.get();
  ap.notices = parts_.op;
  ap.poster = parts_.poster;
  ap.pink = pink_.get();
  ap.resetLevelCalc = [this] { vu_->resetLevelCalc(); };
  ap.ResetCalculation = [this] { engine_->Calcer().ResetCalculation(); };
  audio_ = std::make_unique<AudioMaster>(ap);
  audio_->LoadSettings();
  audio_->ApplyCrashMarker();

  // Records and presets.
  SetupData_ = std::make_unique<TDaten>();
  protDaten_ = std::make_unique<TDaten>();
  AnzeigeDaten_ = std::make_unique<TDaten>();
  for (TDaten* d : {SetupData_.get(), protDaten_.get(), AnzeigeDaten_.get()})
    d->SetNotices(parts_.op);
  presets_ =
      std::make_unique<TSvPresetHandler>(folders_.shippedPresets, folders_.userPresets, parts_.op);
  presets_->GetPresetIntern(*parts_.store, kKey);
  recorder_ = std::make_unique<TRunRecorder>(engine_->Werte(), *protDaten_, AnzeigeDaten_.get(),
                                             &followUps_, clipCounter_);
  WireRecorder();

  // The persistent set-up.
  const std::filesystem::path setupFile = folders_.defaultDatenDatei;
  if (!FileExists(setupFile) || !SetupData_->LoadFromFile(setupFile, false))
    SetupData_->InitValues();
  SetupData_->SetSaveName("");
  LimitEnergyPercent_ = std::pow(10.0, 99.0 / 10.0) * 0.01;

  LoadOptions();
  ValidateCalibration(false);
  SetupData_->CopyTo(*AnzeigeDaten_);

  if (parts_.engineThreads) {
    vu_->Start();
    engine_->Calcer().Start();
    clockThread_->Start();
  }
}

MeasurementSession::~MeasurementSession() {
  Shutdown();
}

TDateTime MeasurementSession::NowLocal() const {
  return parts_.clock().local;
}

std::string MeasurementSession::Text(int row) const {
  return GetLangText(row);
}

void MeasurementSession::SetStatusPanel(int i, std::string text) {
  // `at` throws on a wrong index instead of writing outside the array; HandleCommand catches that
  // when a command led here.
  statusPanels_.at(static_cast<std::size_t>(i)) = std::move(text);
  if (parts_.view) parts_.view->StatusChanged();
}

std::string MeasurementSession::SaveName() const {
  return SetupData_->GetSaveName();
}

// --- Options ----------------------------------------------------------------

void MeasurementSession::LoadOptions() {
  const SettingsStore& s = *parts_.store;
  LoadStartSettings(s, options_);
  LoadSettings(s, kReadWithLayout, options_);
  // Qualified, because the member function of the same name hides the free one.
  sv::LoadOptions(s, options_, folders_.userPfad.string());
  ApplyPresetAndSettings();
}

void MeasurementSession::SaveOptions() {
  SettingsStore& s = *parts_.store;
  // The language in use may differ from the one loaded, so it is copied into the options before
  // they are written.
  options_.lang = CurrentLanguage();
  sv::SaveOptions(s, options_);
  presets_->SavePresetIntern(s, kSettingsKey);
  s.Flush();
}

bool MeasurementSession::SaveSetupRecord(OperatorNotices* notices) {
  const std::filesystem::path& file = folders_.defaultDatenDatei;
  if (file.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const FileStatus st = SetupData_->SaveToFile(file);
  if (st) return true;
  const bool german = CurrentLanguage() == kLangGerman;
  std::string text = Text(919);
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, file.string());
  text += "\r\n\r\n" + st.error() + "\r\n\r\n";
  text += german ? "Die Einstellungen gelten bis zum Programmende. Bitte prüfen Sie, ob der Ordner "
                   "existiert und beschreibbar ist, und bestätigen Sie den Dialog erneut."
                 : "The settings stay in force until the program ends. Please check that the "
                   "folder exists and can be written to, then confirm the dialog again.";
  (notices ? notices : parts_.op)->Notify(NoticeKind::Warning, Text(101), text);
  return false;
}

EngineInputs MeasurementSession::CurrentEngineInputs() const {
  EngineInputs in;
  in.sampleRate = audio_->SampleRate();
  in.leqHeadroomDb = reFullScale_ ? 0 : LeqHeadroom_;
  in.peakHeadroomDb = reFullScale_ ? 0 : PeakHeadroom_;
  in.saveIntervalSec = SetupData_->GetDrawInterval() > 0 ? SetupData_->GetDrawInterval() : 10;
  in.durationMin = runDurationMin_;
  in.leqLimitDb = SetupData_->GetRealLeqLimit();
  in.leqWarnDb = SetupData_->GetRealLeqWarn();
  in.peakLimitDb = SetupData_->GetRealPeakLimit();
  in.peakWarnDb = SetupData_->GetRealPeakWarn();
  in.useReferenceInput = UseSecondIn();
  in.weighting = WeightingOption(options_.weighting);
  return in;
}

void MeasurementSession::ApplyPresetAndSettings() {
  // 1. The preset's decimals, limits, weightings and windows.
  CurrentPreset_ = presets_->GetPreset(TSvPresetHandler::kCurrentId);
  const TSvPreset& p = CurrentPreset_;
  TDaten& d = *SetupData_;
  d.SetNKS(p.naKoS);
  d.SetWarnPeak(static_cast<int>(std::lround(p.geM3)));
  d.SetMaxPeak(static_cast<int>(std::lround(p.roM3)));
  d.SetWarnLEQ(static_cast<int>(std::lround(p.geM1)));
  d.SetMaxLEQ(static_cast<int>(std::lround(p.roM1)));
  d.SetLeqFilter(p.idM1);
  d.SetPeakWerte(p.paM3);
  d.SetCFilter(p.idM3);
  d.SetLEQKurzDauer(p.paM2);
  d.SetLEQDauer(p.paM1);
  // 2. The run's duration, meters, labels.
  runDurationMin_ = d.GetMessDauer();
  vu_->SetRuecklaufZeit(options_.rlz);
  vu_->resetPeakLatch();
  ResetLeqAccumulators();
  const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  leqLabel_ = LeqWindowLabel(p.idM1, p.paM1, true, lang);
  peakLabel_ = PeakQuantityName(p.idM3, p.paM3, lang);
  limits_.SetLabels(leqLabel_, peakLabel_);
  limits_.SetRecordAudio(options_.recRecordP);
  // 3. The "bring to front" level.
  aeLimitIntern_ =
      options_.aeLimit == -1 ? d.GetRealLeqWarn() : d.GetRealLeqLimit() - options_.aeLimit;
  // 4. The engine (and the meters on the input the loudest-point search uses).
  vu_->SetUseSecond(UseSecondIn());
  const EngineSetup setup = MakeEngineSetup(p, CurrentEngineInputs());
  engine_->Configure(setup);
  engine_->Calcer().ResetCalculation();
  if (parts_.view) parts_.view->Repaint(ViewPart::MeterLayout);
  AuditRunSettings();
}

void MeasurementSession::ResetMeterCalculation() {
  vu_->resetLevelCalc();
}

void MeasurementSession::ResetLeqAccumulators() {
  // The Leq, its window fraction and the short-term Leq are cleared together, so a reader cannot
  // see a mix of old and new.
  std::lock_guard lock(valueLock_);
  live_.leqD = live_.LeqFactor = 0;
  live_.localLeqK = 0;
}

bool MeasurementSession::ValidateCalibration(bool showWarning) {
  TDaten& d = *SetupData_;
  bool calOk = true, korrOk = true;
  {
    std::lock_guard lock(valueLock_);
    auto validCal = [](double v) { return std::isfinite(v) && v >= 40 && v <= 200; };
    if (!validCal(d.GetCalValVor())) {
      calOk = calOk && !(d.GetCalTimeVor() > 0);
      d.SetCalValVor(120);
      d.SetCalTimeVor(0);
    }
    if (!validCal(d.GetCalValNach())) {
      calOk = calOk && !(d.GetCalTimeNach() > 0);
      d.SetCalValNach(120);
      d.SetCalTimeNach(0);
    }
    const double kl = d.GetKorrLEQ(), kp = d.GetKorrPeak(), kf = d.GetKorrFlat();
    auto validKorr = [](double v) { return std::isfinite(v) && v >= -100 && v <= 100; };
    if (!validKorr(kl) || !validKorr(kp) || !validKorr(kf)) {
      korrOk = false;
      d.SetKorrLEQ(0);
      d.SetKorrPeak(0);
      d.SetKorrFlat(0);
      d.SetKorrTime(0);
    }
    const double cal = d.GetMostCurrentCalVal();
    LeqHeadroom_ = cal + d.GetKorrLEQ();
    PeakHeadroom_ = cal + d.GetKorrPeak();
    // The RMS fields show the reference microphone only while the search
    // measures with it.
    korrRMS_ = UseSecondIn() ? d.GetVMicCalVal() : cal;
  }
  HandleCommand(kCmdEvaluateReadiness, 0);
  if (showWarning && (!calOk || !korrOk)) {
    std::string text;
    if (!calOk) text += Text(105) + "\r\n" + Text(106) + "\r\n\r\n";
    if (!korrOk) text += Text(107) + "\r\n" + Text(108);
    parts_.op->Notify(NoticeKind::Warning, Text(101), text);
  }
  AuditRunSettings();
  return calOk && korrOk;
}

// --- Engine and audio ---------------------------------------------------------

void MeasurementSession::Tick(const TickTime& now) {
  engine_->Calcer().Tick(now);
}

bool MeasurementSession::InputDeviceChosen() {
  const AudioSettings& a = audio_->Settings();
  switch (a.IOMode) {
    case kModeWave: {
      AudioBackend* wave = audio_->Backend(kModeWave);
      return wave && IsValidWaveId(a.waveID, wave->InputDevices().size());
    }
    case kModeAsio:
      return !a.ASIODeviceName.empty();
    case kModeWasapi:
      return !a.wasIn.empty();
    default:
      return false;
  }
}

void MeasurementSession::StartAudio() {
  audio_->SetChannelMode(options_.useTwoMics ? kChannelModeTwo : kChannelModeOne);
  if (!audio_->IsAudioStarted()) audio_->StartAudio();
  if (audio_->IsAudioStarted()) {
    engine_->Configure(MakeEngineSetup(CurrentPreset_, CurrentEngineInputs()));
    engine_->Calcer().ResetCalculation();
    const std::string note = TakeWeightingNotice(WeightingOption(options_.weighting),
                                                 audio_->SampleRate(), CurrentLanguage());
    if (!note.empty()) parts_.op->Notify(NoticeKind::Information, Text(101), note);
  }
  UpdateReadiness();
}

void MeasurementSession::SetLevelsReFullScale(bool on) {
  // The offsets reach the engine only through CurrentEngineInputs, so everything is applied again.
  // While the mode is on, StartMeasurement refuses to run.
  reFullScale_ = on;
  ApplyPresetAndSettings();
}

// --- Shutdown ---------------------------------------------------------------------

void MeasurementSession::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  closing_ = true;
  if (MeasurementRunning_.load() || runPrepared_) {
    if (hEOM_)
      CloseEndWindow(2);
    else
      stopMessung(2);
  }
  audio_->stopAudioOut();
  presets_->SavePresetIntern(*parts_.store, kKey);
  engine_->Calcer().SetPostingAllowed(false);
  vu_->SetPostingAllowed(false);
  clockThread_->SetPostingAllowed(false);
  audio_->StopAudio(false);
  if (parts_.saveSetup) (void)SaveSetupRecord();
  SaveLayout(*parts_.store, options_);
  SaveOptions();
  if (parts_.engineThreads) {
    clockThread_->Terminate();
    engine_->Calcer().Terminate();
    vu_->Terminate();
  }
}

}  // namespace sv
