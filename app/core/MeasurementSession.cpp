#include "app/core/MeasurementSession.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "app/core/TRunRecorder.h"
#include "audio/AudioMaster.h"
#include "audio/PinkNoise.h"
#include "audio/TRecordIt.h"
#include "audio/WasapiBackend.h"
#include "calibration/TKalibrierung.h"
#include "calibration/TaKorr.h"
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
namespace {

constexpr const char* kKey = kSettingsKey;
constexpr int kMinFreeMegabytes = 300;

bool FileExists(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

bool FolderExists(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_directory(p, ec);
}

std::string TwoDigits(int v) {
  return fmt::format("{:02}", v);
}

}  // namespace

MeasurementSession::MeasurementSession(Parts parts)
    : parts_(std::move(parts)), folders_(parts_.folders) {
  if (!parts_.clock) parts_.clock = [] { return TickTime::Now(); };
  limits_ = TLimitEvents([this] { return NowLocal(); });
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
                                             parts_.poster, clipCounter_);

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
  sv::LoadOptions(s, options_, folders_.userPfad.string());
  ApplyPresetAndSettings();
}

void MeasurementSession::SaveOptions() {
  SettingsStore& s = *parts_.store;
  options_.lang = CurrentLanguage();
  sv::SaveOptions(s, options_);
  presets_->SavePresetIntern(s, kSettingsKey);
  s.Flush();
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
  if (parts_.view) parts_.view->WindowCommand(kCmdLayoutMeters, 0);
}

void MeasurementSession::ResetMeterCalculation() {
  vu_->resetLevelCalc();
}

void MeasurementSession::ResetLeqAccumulators() {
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
  return calOk && korrOk;
}

// --- Engine and audio ---------------------------------------------------------

void MeasurementSession::Tick(const TickTime& now) {
  engine_->Calcer().Tick(now);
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
  reFullScale_ = on;
  ApplyPresetAndSettings();
}

// --- Start ----------------------------------------------------------------------

std::string MeasurementSession::AutomaticFileName() const {
  const TDateTime now = NowLocal();
  const DateParts dp = DecodeDate(now);
  const TimeParts tp = DecodeTime(now);
  const std::string stamp =
      fmt::format("{}-{}-{}_{}-{}-{}", dp.year, TwoDigits(dp.month), TwoDigits(dp.day),
                  TwoDigits(tp.hour), TwoDigits(tp.minute), TwoDigits(tp.second));
  const std::filesystem::path dir = options_.verzeichnis;
  std::string base = Text(37) + stamp;
  std::filesystem::path name = dir / (base + ".svm");
  while (FileExists(name)) {
    base += stamp;
    name = dir / (base + ".svm");
  }
  return name.string();
}

bool MeasurementSession::ChooseSaveFile() {
  TDaten& d = *SetupData_;
  d.SetSaveName("");
  if (!options_.fileName) {
    if (options_.autoFileName && FolderExists(options_.verzeichnis)) {
      d.SetSaveName(AutomaticFileName());
      return true;
    }
  } else {
    const std::string& fixed = options_.dateiname;
    if (!(options_.overWritePrompt && FileExists(fixed))) {
      d.SetSaveName(fixed);
      return true;
    }
    const std::string text = Text(33) + "\r\n" + fixed + "\r\n" + Text(34) + "\r\n\r\n" + Text(35);
    if (parts_.op->Ask(NoticeKind::Question, Text(36), text, AnswerChoice::YesNo, Answer::No) ==
        Answer::Yes) {
      d.SetSaveName(fixed);
      return true;
    }
  }
  SaveFileRequest r;
  r.title = Text(38);
  r.filter = Text(39);
  r.folder = folders_.userPfad;
  r.overwritePrompt = options_.overWritePrompt;
  const auto chosen = parts_.op->ChooseSaveFile(r);
  if (!chosen || chosen->empty()) return false;
  d.SetSaveName(*chosen);
  return true;
}

int MeasurementSession::CheckTargetFile(const std::filesystem::path& file, int megabytes) {
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return 2;
  }
  std::error_code ec;
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const auto space = std::filesystem::space(folder, ec);
  if (ec) return 0;
  return space.available / 1024 / 1024 < static_cast<std::uintmax_t>(megabytes) ? 1 : 0;
}

PreStartCheck MeasurementSession::BuildPreStartCheck(int fileCheck) {
  TDaten& d = *SetupData_;
  const TSvPreset& p = CurrentPreset_;
  const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  PreStartCheck c;
  c.fileCheck = fileCheck;
  c.saveName = d.GetSaveName();
  c.eventName = d.GetVeranstaltung();
  c.locationLine = d.GetPLZ() + " " + d.GetORT() + ", " + d.GetAdresse();
  c.configurationLines.push_back(Text(161) + ": " +
                                 presets_->GetPresetText(TSvPresetHandler::kCurrentId, lang));
  if (!p.vor.empty()) c.configurationLines.push_back(p.vor);
  c.configurationLines.push_back("");
  struct Q {
    int st;
    std::string label;
    double ro, ge;
    int weighting;
  };
  const Q qs[] = {
      {p.stM1, LeqWindowLabel(p.idM1, p.paM1, true, lang), p.roM1, p.geM1, p.idM1},
      {p.stM2, LeqWindowLabel(p.idM2, -std::abs(p.paM2), true, lang), p.roM2, p.geM2, p.idM2},
      {p.stM3, PeakQuantityName(p.idM3, p.paM3, lang), p.roM3, p.geM3, p.idM3},
  };
  bool first = true;
  for (const Q& q : qs) {
    if (q.st != 1) continue;
    if (!first) c.configurationLines.push_back("");
    first = false;
    const std::string unit = LevelUnitName(q.weighting);
    c.configurationLines.push_back(q.label);
    c.configurationLines.push_back(Text(163) + "  " + fmt::format("{}", std::lround(q.ro)) + unit);
    c.configurationLines.push_back(Text(164) + fmt::format("{}", std::lround(q.ge)) + unit);
  }
  const TDateTime calTime = d.GetCalTimeAktuell();
  const TDateTime now = NowLocal();
  const long days = calTime > 0 ? static_cast<long>(std::floor(now) - std::floor(calTime)) : 0;
  const FormatSettings fs =
      CurrentLanguage() == kLangGerman ? FormatSettings::German() : FormatSettings::English();
  if (!(calTime > 0)) {
    c.errorLines = {Text(28), Text(29)};
    c.measureVisible = false;
    c.warningMode = 2;
    c.calibrateVisible = true;
  } else if (days > 0 && p.kalAb) {
    c.errorLines = {
        Text(30) + FormatShortDate(calTime, fs) + Text(31) + FormatLongTime(calTime, fs), Text(32)};
    c.measureCaption = Text(270);
    c.warningMode = 1;
    c.calibrateVisible = true;
  } else {
    c.measureCaption = Text(316);
    c.warningMode = 0;
    c.calibrateVisible = false;
  }
  if (fileCheck != 0) c.measureVisible = false;
  return c;
}

bool MeasurementSession::CheckPeakHeadroom() {
  TDaten& d = *SetupData_;
  const TSvPreset& p = CurrentPreset_;
  if (!(d.GetRealPeakLimit() > PeakHeadroom_) || !p.checkH || p.stM3 <= 0) return true;
  HeadroomCheck h;
  h.heading = Text(176) + fmt::format("{}", std::lround(PeakHeadroom_)) + "dB.";
  h.text = (PeakHeadroom_ < 110 ? Text(177) : Text(178)) + "\r\n" + Text(179) + "\r\n" + Text(180) +
           "\r\n\r\n" + Text(181);
  for (int i = 0; i < 3; ++i) h.limiterTexts[static_cast<std::size_t>(i)] = d.GetLimitText(i);
  const int result = parts_.op->ShowHeadroomCheck(h);
  for (int i = 0; i < 3; ++i) d.SetLimitText(h.limiterTexts[static_cast<std::size_t>(i)], i);
  return result == kHeadroomMeasureAnyway;
}

bool MeasurementSession::ClearEventList() {
  if (MeasurementRunning_.load() || hEOM_) return false;
  eventList_.clear();
  if (parts_.view) parts_.view->EventsCleared();
  return true;
}

MeasurementSession::StartResult MeasurementSession::StartMeasurement() {
  if (MeasurementRunning_.load() || runPrepared_) return StartResult::AlreadyRunning;
  if (reFullScale_) return StartResult::NoLeqHeadroom;
  const bool autoStart = options_.autoStart;
  TDaten& d = *SetupData_;
  const TSvPreset& p = CurrentPreset_;
  // 1. The loudest-point search ends (the correction assistant's, when it runs).
  EndLoudestPointSearch();
  // 2. One microphone while recording.
  audio_->SetChannelMode(kChannelModeOne);
  // 3. Display state, preset and settings, recording counter.
  log_.Clear();
  ApplyPresetAndSettings();
  recordingCounter_ = 0;
  // 4. Leq headroom.
  if (d.GetRealLeqLimit() > LeqHeadroom_ && (p.stM1 > 0 || p.stM2 > 0)) {
    const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
    const std::string label = p.stM1 > 0 ? LeqWindowLabel(p.idM1, p.paM1, true, lang)
                                         : LeqWindowLabel(p.idM1, -std::abs(p.paM2), true, lang);
    std::string text = Text(237);
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, label);
    parts_.op->Notify(NoticeKind::Warning, Text(226), text);
    return StartResult::NoLeqHeadroom;
  }
  // 5. Calibration before, regulation text, the record's curves and windows.
  if (d.GetCalTimeNach() > d.GetCalTimeVor()) {
    d.SetCalValVor(d.GetCalValNach());
    d.SetCalTimeVor(d.GetCalTimeNach());
  }
  d.SetVorschrift(autoStart ? p.vor + "( " + Text(830) + ")" : p.vor);
  runInputVolume_ = parts_.store->ReadInteger(kKey, "KalWasVol", 0);
  d.SetCalTimeNach(0);
  d.SetCalValNach(0);
  d.SetShowLeq(options_.dLeq);
  d.SetShowLeqK(options_.dLeqK);
  d.SetShowPeak(options_.dPeak);
  d.SetForceProt(p.stM1, p.stM2, p.stM3);
  d.SetLEQDauer(p.paM1);
  d.SetLEQKurzDauer(p.paM2);
  d.SetPeakWerte(p.paM3);
  d.SetLeqFilter(p.idM1);
  d.SetCFilter(p.idM3);
  d.SetSVVersion(CurrentSvVersion());
  // 6. Correction factors.
  if (d.GetKorrArt() < 0) {
    DetermineCorrection();
    if (d.GetKorrArt() < 0) return StartResult::NoCorrection;
  }
  // 7. The file.
  const bool chosen = ChooseSaveFile();
  if (!chosen && !autoStart) return StartResult::FileCancelled;
  // 8. The target.
  const int fileCheck = CheckTargetFile(d.GetSaveName(), kMinFreeMegabytes);
  // 9. The pre-start check.
  if (!autoStart) {
    canSetForeGround_ = false;
    const PreStartAnswer a = parts_.op->ShowPreStartCheck(BuildPreStartCheck(fileCheck));
    canSetForeGround_ = true;
    switch (a) {
      case PreStartAnswer::Measure:
        if (fileCheck != 0) return StartResult::PreStartCancelled;
        break;
      case PreStartAnswer::Calibrate:
        Calibrate(false);
        return StartResult::Calibrate;
      case PreStartAnswer::Options:
        parts_.op->OpenMeasurementParameters();
        return StartResult::Options;
      case PreStartAnswer::ProtocolData:
        parts_.op->OpenProtocolData();
        return StartResult::ProtocolData;
      case PreStartAnswer::Cancel:
      default:
        return StartResult::PreStartCancelled;
    }
  }
  // 10. Peak headroom.
  if (!CheckPeakHeadroom()) return StartResult::PeakHeadroomRefused;
  // 11. Prepare.
  eventList_.clear();
  if (parts_.view) parts_.view->EventsCleared();
  if (parts_.view) parts_.view->WindowCommand(kCmdProtocolViewer, 2);
  // 12.
  if (!engine_) return StartResult::NoEngine;
  lastBackup_ = NowLocal();
  statusMessung_.store(2);
  ++statusInfo_;
  SaveOptions();
  // Keep the machine awake and hold off a shutdown while the run records.
  if (parts_.blocker)
    parts_.blocker->Acquire(Text(76),
                            options_.blockWinExit ? ShutdownPolicy::Block : ShutdownPolicy::Delay);
  SetMenusRunning(true);
  if (parts_.view) parts_.view->WindowCommand(kCmdIntervalButton, 0);
  {
    const std::string name = d.GetSaveName();
    runName_ = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
  }
  // 13.
  ValidateCalibration(true);
  // 14. Limit states unknown.
  // 15. The start time and the run record.
  const TDateTime start = NowLocal();
  d.SetStartTime(start);
  if (!runName_.empty()) PrepareRunRecord();
  engine_->Calcer().ResetCalculation();
  AnzeigeDaten_->SetStartTime(start);
  // 16. The run log, then the run starts.
  BeginRunLog(start);
  return StartResult::Started;
}

void MeasurementSession::PrepareRunRecord() {
  vu_->resetPeakLatch();
  protDaten_->SetPeakMax(0, 0);
  protDaten_->SetLEQmax(0, 0);
  protDaten_->SetLEQKmax(0, 0);
  SetupData_->CopyTo(*protDaten_);
  WriteRunMarkers(1, std::nullopt, std::nullopt);
  protDaten_->SetNKS(CurrentPreset_.naKoS);
  SetupData_->SetNKS(CurrentPreset_.naKoS);
  protDaten_->StartMessung(folders_.basisPfad);
  SetupData_->SetSaveName(folders_.defaultDatenDatei.string());
  protDaten_->CopyTo(*AnzeigeDaten_);
  runPrepared_ = true;
}

void MeasurementSession::BeginRunLog(TDateTime start) {
  const bool fixed = protDaten_->GetIsInterval();
  log_.Begin(start, runName_, fixed);
  std::string status = Text(41) + log_.DateTimeText(start);
  if (fixed) status += Text(74) + log_.DateCommaTime(engine_->Werte().GetNextBlockTimeLocal());
  SetStatusPanel(0, status);
  SetStatusPanel(2, runName_);
  if (parts_.view) parts_.view->LogChanged();
  WriteRunMarkers(-1, true, start);
  LimitEnergyPercent_ = std::pow(10.0, SetupData_->GetRealLeqLimit() / 10.0) * 0.01;
  limits_.BeginRun(protDaten_.get(), leqLabel_, peakLabel_, fixed, options_.recRecordP);
  recorder_->Begin(start);
  MeasurementRunning_.store(true);
}

void MeasurementSession::WriteRunMarkers(int messung, std::optional<bool> laeuft,
                                         std::optional<TDateTime> start) {
  SettingsStore& s = *parts_.store;
  if (messung >= 0) s.WriteInteger(kKey, "Messung", messung);
  if (laeuft) s.WriteBool(kKey, "Laeuft", *laeuft);
  if (start) s.WriteDateTime(kKey, "Start", *start);
  s.Flush();
}

void MeasurementSession::SetMenusRunning(bool) {
  if (parts_.view) parts_.view->MenusChanged();
}

// --- Stop -----------------------------------------------------------------------

void MeasurementSession::stopMessung(int stopMode) {
  protDaten_->SetCalTimeNach(0);
  canSetForeGround_ = false;
  bool stop = true;
  if (stopMode != 2 && stopMode != 3) {
    if (!MeasurementRunning_.load()) {
      stop = false;
    } else if (parts_.op->Ask(NoticeKind::Question, Text(63), Text(62), AnswerChoice::YesNo,
                              Answer::No) != Answer::Yes) {
      stop = false;
    }
  } else if (!MeasurementRunning_.load()) {
    stop = false;
  }
  if (stop) {
    // 3.-4.
    audio_->StopRecording();
    { std::lock_guard lock(valueLock_); }
    aufzeichnungStoppenExecute();
    // 5.-7.
    WriteRunMarkers(2, false, std::nullopt);
    log_.End(NowLocal());
    if (parts_.view) parts_.view->LogChanged();
    SaveRunRecord();
    statusMessung_.store(0);
    ++statusInfo_;
    // 8.
    if (stopMode == 2) {
      FinishMeasurement(2);
    } else if (!CurrentPreset_.endDirect || CurrentPreset_.kalNach) {
      hEOM_.emplace();
      hEOM_->SetForceKal(CurrentPreset_.kalNach);
      if (parts_.view) parts_.view->EndWindowChanged();
    } else {
      FinishMeasurement(stopMode);
    }
  }
  // 9.
  canSetForeGround_ = true;
  if (parts_.view) parts_.view->WindowCommand(kCmdRedrawGraph, 0);
  if (stop && parts_.blocker) parts_.blocker->Release();
}

void MeasurementSession::aufzeichnungStoppenExecute() {
  MeasurementRunning_.store(false);
  if (!runPrepared_) return;
  TCalcer* calcer = &engine_->Calcer();
  const bool threads = parts_.engineThreads;
  const auto& step = parts_.engineStepWhileStopping;
  const auto stop = recorder_->StopRecording(
      [calcer, threads, &step] {
        calcer->StopIt();
        if (threads) return calcer->Blocks().WaitStopped(std::chrono::milliseconds(2500));
        if (step) step();
        return calcer->Blocks().WaitStopped(std::chrono::milliseconds(0));
      },
      engine_->Werte().GetLeq120(), engine_->Werte().GetLeqFull(), false);
  SetStatusPanel(0, Text(101));
  limits_.EndRun();
  if (stop.blockIndex >= 0) OnLogBlockSummary(stop.blockIndex);
}

void MeasurementSession::SaveRunRecord() {
  if (protDaten_->SaveToFile(protDaten_->GetSaveName())) return;
  SaveAsAfterFailure();
}

void MeasurementSession::SaveAsAfterFailure() {
  EmergencySave(false);
  std::string text = Text(917);
  if (const auto at = text.find("%s"); at != std::string::npos)
    text.replace(at, 2, protDaten_->GetSaveName());
  parts_.op->Notify(NoticeKind::Warning, Text(918), text);
  SaveFileRequest r;
  r.title = Text(38);
  r.filter = Text(39);
  r.folder = folders_.userPfad;
  r.overwritePrompt = options_.overWritePrompt;
  std::string last;
  bool saved = false;
  for (int i = 0; i < 9 && !saved; ++i) {
    if (auto chosen = parts_.op->ChooseSaveFile(r)) last = *chosen;
    if (last.size() >= 4) saved = protDaten_->SaveToFile(last).ok();
  }
  if (!saved) {
    if (auto chosen = parts_.op->ChooseSaveFile(r)) last = *chosen;
  }
  if (FileExists(last)) {
    protDaten_->SetSaveName(last);
    SetupData_->SetSaveName(last);
  }
}

std::filesystem::path MeasurementSession::EmergencySave(bool secondSave) {
  std::filesystem::path file;
  for (int n = 0;; ++n) {
    file = folders_.userPfad / fmt::format("Notstop{}.svm", n);
    if (!FileExists(file)) break;
  }
  std::error_code ec;
  std::filesystem::create_directories(folders_.userPfad, ec);
  if (protDaten_->SaveToFile(file)) emergencyCopies_.push_back(file);
  if (hEOM_) {
    hEOM_.reset();
    if (parts_.view) parts_.view->EndWindowChanged();
  }
  if (secondSave) protDaten_->SaveToFile(protDaten_->GetSaveName());
  return file;
}

void MeasurementSession::FinishMeasurement(int mode) {
  if (!runPrepared_) return;
  // 1.
  SaveRunRecord();
  // 2. Hints typed during the run belong in its file.
  parts_.op->EndHintsEditor(mode);
  // 3.
  if (mode == 2) {
    EmergencySave(true);
  } else {
    const std::string name = protDaten_->GetSaveName();
    protDaten_->SaveToFile(name);
    if (options_.makeReadOnly && FileExists(name)) {
      std::error_code ec;
      std::filesystem::permissions(name,
                                   std::filesystem::perms::owner_write |
                                       std::filesystem::perms::group_write |
                                       std::filesystem::perms::others_write,
                                   std::filesystem::perm_options::remove, ec);
    }
  }
  // 4. A finished file is read-only only when the operator asked for it.
  if (options_.makeReadOnly) protDaten_->EndMessung();
  MeasurementRunning_.store(false);
  runPrepared_ = false;
  SetMenusRunning(false);
  WriteRunMarkers(0, std::nullopt, std::nullopt);
  // 5.
  if (options_.useTwoMics && !closing_) audio_->SetChannelMode(kChannelModeTwo);
  canSetForeGround_ = true;
}

void MeasurementSession::CloseEndWindow(int mode) {
  if (!hEOM_) return;
  // Detached first, so an emergency save inside does not finish twice.
  hEOM_.reset();
  if (parts_.view) parts_.view->EndWindowChanged();
  FinishMeasurement(mode);
}

void MeasurementSession::CalibrateAfterRun() {
  const auto cal = Calibrate(true);
  if (!cal) return;
  protDaten_->SetCalValNach(cal->value);
  protDaten_->SetCalTimeNach(cal->time);
  SetupData_->SetCalValNach(cal->value);
  SetupData_->SetCalTimeNach(cal->time);
  if (hEOM_ && cal->time > 0) {
    hEOM_->SetKalDone(protDaten_->GetCalDif(), cal->time);
    if (parts_.view) parts_.view->EndWindowChanged();
  }
}

void MeasurementSession::EndSession() {
  closing_ = true;
  if (hEOM_) {
    SpecialEvent(Text(865), true);
    CloseEndWindow(2);
    return;
  }
  if (MeasurementRunning_.load()) {
    SpecialEvent(Text(865), true);
    stopMessung(2);
  }
}

void MeasurementSession::SystemTimeChanged() {
  if (MeasurementRunning_.load()) SpecialEvent(Text(925), true);
}

// --- Commands -------------------------------------------------------------------

void MeasurementSession::DrainCommands(QueuedCommandPoster& queue) {
  // Handling a command may post more; keep going until the queue is empty.
  for (int round = 0; round < 64; ++round) {
    const auto commands = queue.TakeAll();
    if (commands.empty()) return;
    for (const MainCommand& c : commands) HandleCommand(c.code, c.argument);
  }
}

void MeasurementSession::HandleCommand(int code, std::intptr_t argument) {
  try {
    Dispatch(code, argument);
  } catch (const std::exception& e) {
    fmt::print(stderr, "command {} ({}) failed: {}\n", code, argument, e.what());
  } catch (...) {
    fmt::print(stderr, "command {} ({}) failed\n", code, argument);
  }
}

void MeasurementSession::Dispatch(int code, std::intptr_t argument) {
  const bool running = MeasurementRunning_.load();
  SessionView* view = parts_.view;
  auto forward = [&] {
    if (view) view->WindowCommand(code, argument);
  };
  switch (code) {
    case kCmdKalShowLevel:
    case kCmdKalCancel:
    case kCmdKalRepeat:
    case kCmdKalApply:
    case kCmdKalNext:
      // The calibration wizard's buttons, from the web page; nothing
      // without an open wizard.
      if (calibration_ && ControlCalibration(*calibration_, code) && parts_.view)
        parts_.view->WindowCommand(kCmdKalStep, calibration_->RemoteState());
      break;
    case kCmdRestartGraphTimer:
    case kCmdFrontForClipping:
    case kCmdRepaintClock:
    case kCmdRepaintMeters:
    case kCmdShowCommandLineFile:
    case kCmdInfoWindowAction:
    case kCmdProtocolViewer:
    case kCmdLayoutMeters:
    case kCmdHintsCancelled:
    case kCmdHintsSaved:
    case kCmdSoundCardLine:
    case kCmdUpdateServerInfo:
    case kCmdIntervalButton:
    case kCmdLanguage:
    case kCmdForgetUpperTexts:
    case kCmdKalStep:
    case kCmdKalRemote:
    case kCmdLoudestPointParams:
    case kCmdCorrectionTextsClosed:
    case kCmdOpenHints:
      forward();
      break;
    case kCmdRedrawGraph:
    case kCmdRepaintGraph:
    case kCmdRepaintGraphToo:
      if (!closing_) forward();
      break;
    case kCmdStopAudioInput:
      audio_->StopAudio(true);
      break;
    case kCmdBringUpForLimit:
      if (running && options_.aeMode != 0) {
        ++bringUpCount_;
        forward();
      }
      break;
    case kCmdSetChannelMode:
      audio_->SetChannelMode(static_cast<int>(argument));
      break;
    case kCmdMaximaLines:
      WriteMaximaLines();
      break;
    case kCmdEvaluateReadiness:
    case kCmdReadinessAfterAudio:
      UpdateReadiness();
      forward();
      break;
    case kCmdDeviceLost:
      if (running || hEOM_) {
        if (hEOM_)
          CloseEndWindow(2);
        else
          stopMessung(2);
      }
      forward();
      break;
    case kCmdPinkNoise:
      // During the search the browsers see the noise playing (4) or not (1).
      if (argument == 1) {
        audio_->startPinkNoise();
        if (isFindPeak_ && statusMessung_.load() == 1) statusMessung_.store(4);
      } else {
        audio_->stopAudioOut();
        if (statusMessung_.load() == 4) statusMessung_.store(1);
      }
      break;
    case kCmdWebPeakReset:
      if (isFindPeak_) engine_->Werte().ResetRMSPeak();
      break;
    case kCmdPinkNoiseLevel:
      audio_->SetLevel(static_cast<double>(argument));
      break;
    case kCmdInitSetup:
      SetupData_->InitValues();
      ApplyPresetAndSettings();
      break;
    case kCmdShowHighestPeak:
      if (running) forward();
      break;
    case kCmdLogBlockSummary:
      OnLogBlockSummary(static_cast<int>(argument));
      break;
    case kCmdAddClipCount:
      if (running) clipCounter_.fetch_add(static_cast<std::int32_t>(argument));
      break;
    case kCmdLiveValues:
      if (closing_) break;
      if (argument == kArgFetchLiveValues) FetchLiveValues();
      forward();
      break;
    case kCmdNewPeakMax:
      if (running) recorder_->FetchPeakMax();
      break;
    case kCmdIntervalClosed:
      if (running) recorder_->StoreNewValues(static_cast<int>(argument));
      break;
    case kCmdNewLeqMax:
      if (running) {
        recorder_->FetchLeqMax();
        if (!protDaten_->GetIsInterval()) HandleCommand(kCmdMaximaLines, 0);
      }
      break;
    case kCmdBlockClosed:
      OnBlockClosed(argument);
      break;
    case kCmdRepaintLowerDisplay:
      forward();
      break;
    case kCmdStopMeasurement:
      if (running) stopMessung(static_cast<int>(argument));
      break;
    case kCmdBlockLeqHigh:
      if (running && argument == kArgBlockLeqHigh) OnBlockLeqHigh();
      break;
    case kCmdPeakState:
      limits_.OnPeakState(static_cast<int>(argument));
      forward();
      break;
    case kCmdLeqKState:
      limits_.OnLeqKState(static_cast<int>(argument));
      forward();
      break;
    case kCmdLeqState:
      limits_.OnLeqState(static_cast<int>(argument));
      forward();
      break;
    case kCmdEngineProblem:
      OnEngineProblem(argument);
      break;
    case kCmdRecorderEnded:
      audio_->RecorderEnded();
      break;
    case kCmdCrashBackup:
      OnCrashBackup();
      break;
    case kCmdInputVolume:
      OnInputVolume(argument);
      break;
    case kCmdEndWindowDone:
      CloseEndWindow(1);
      break;
    case kCmdEndWindowCalibrate:
      CalibrateAfterRun();
      break;
    default:
      if (code == static_cast<int>(kAsioResetMessage)) {
        // A restart of the input resets the level calculation, so a run
        // cannot go on across it: it ends as for a lost device, saved with
        // an emergency copy, before the driver restarts.
        if (running) {
          SpecialEvent("Audio device reset: " + audio_->sound_label(), true);
          stopMessung(2);
        } else if (hEOM_) {
          CloseEndWindow(2);
        }
        audio_->HandleAsioResetRequest();
        break;
      }
      // Codes no table lists (40, 262, 263, 267 among them) do nothing.
      if (code != 40 && code != kCmdKalCancel && code != kCmdKalRepeat && code != kCmdKalNext &&
          loggedCodes_.insert(code).second)
        fmt::print(stderr, "ignored command code {}\n", code);
      break;
  }
}

void MeasurementSession::FetchLiveValues() {
  double leq = 0, factor = 0;
  {
    std::lock_guard lock(valueLock_);
    engine_->Werte().GetLeq(leq, factor);
    live_.leqD = leq;
    live_.LeqFactor = factor;
  }
  BringUpCheck();
  double p1 = 0, p2 = 0, leqk = 0;
  std::int32_t count = 0;
  engine_->Werte().GetPeak(p1, p2);
  engine_->Werte().GetLeqk(leqk, count);
  std::lock_guard lock(valueLock_);
  live_.localPeak = p1;
  live_.localPeakV = p2;
  live_.localLeqK = leqk;
  live_.SekFertig = count;
  live_.leq120D = engine_->Werte().GetLeq120();
  live_.leqFullD = engine_->Werte().GetLeqFull();
}

void MeasurementSession::BringUpCheck() {
  const double leq = GetLiveValues().leqD;
  if (aeLimitIntern_ >= leq) {
    limitPoppedUp_ = false;
  } else if (!limitPoppedUp_) {
    limitPoppedUp_ = true;
    parts_.poster->Post(kCmdBringUpForLimit, 0);
  }
}

MeasurementSession::LiveValues MeasurementSession::GetLiveValues() const {
  std::lock_guard lock(valueLock_);
  return live_;
}

double MeasurementSession::GetCPeak() const {
  std::lock_guard lock(valueLock_);
  return live_.localPeak;
}

double MeasurementSession::GetLEQ10() const {
  std::lock_guard lock(valueLock_);
  return live_.localLeqK;
}

void MeasurementSession::OnBlockClosed(std::intptr_t argument) {
  const bool running = MeasurementRunning_.load();
  if (argument != 0 && running) {
    std::optional<int> index;
    {
      std::lock_guard lock(valueLock_);
      index = recorder_->AppendBlock(static_cast<int>(argument));
    }
    if (index) {
      const TBlockDaten5 b = protDaten_->GetBlock(*index);
      const TDateTime start = SetupData_->GetStartTime();
      if (protDaten_->GetIsInterval())
        SetStatusPanel(0,
                       Text(73) + log_.DateTimeText(start) + Text(74) + log_.DateCommaTime(b.next));
      else
        SetStatusPanel(0, Text(75) + log_.DateTimeText(start));
    }
  }
  if (MeasurementRunning_.load())
    SetStatusPanel(0, Text(61) + log_.DateTimeText(engine_->Werte().GetNextBlockTimeLocal()));
  else
    SetStatusPanel(0, Text(101));
}

void MeasurementSession::OnLogBlockSummary(int index) {
  if (!protDaten_->GetIsInterval() || index < 0 || index >= protDaten_->GetNumBlocks()) return;
  const TBlockDaten5 b = protDaten_->GetBlock(index);
  RunLog::Labels labels;
  labels.leqLabel = protDaten_->GetLEQLabel(CurrentLanguage());
  labels.leqUnit = LevelUnitName(protDaten_->GetLeqFilter());
  labels.peakUnit = LevelUnitName(protDaten_->GetCFilter());
  log_.BlockSummary(b, labels, protDaten_->GetMaxLEQ(), protDaten_->GetNKS(),
                    MeasurementRunning_.load());
  if (parts_.view) parts_.view->LogChanged();
}

void MeasurementSession::OnBlockLeqHigh() {
  if (protDaten_->GetIsInterval()) {
    log_.LeqHigh(protDaten_->GetMaxLEQ(), engine_->Calcer().GetLeqHighTime());
    if (parts_.view) parts_.view->LogChanged();
  } else {
    recorder_->FetchLeqMax();
    HandleCommand(kCmdMaximaLines, 0);
  }
}

void MeasurementSession::WriteMaximaLines() {
  if (protDaten_->GetIsInterval()) return;
  const TSvPreset& p = CurrentPreset_;
  const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  RunLog::Labels labels;
  labels.leqUnit = LevelUnitName(p.idM1);
  labels.leqKMaxLabel = LeqWindowLabel(p.idM1, -std::abs(p.paM2), false, lang);
  labels.leqMaxLabel = LeqWindowLabel(p.idM1, p.paM1, true, lang);
  const RunMaxima& m = recorder_->Maxima();
  log_.MaximaLines(labels, m.localLEQKmax, m.LEQKMaxTime, m.LocalLEQMax, m.LEQMaxTime,
                   protDaten_->GetNKS());
  if (parts_.view) parts_.view->LogChanged();
}

void MeasurementSession::SpecialEvent(const std::string& text, bool showIcon) {
  limits_.SpecialEvent(text, showIcon);
}

void MeasurementSession::OnEngineProblem(std::intptr_t argument) {
  switch (argument) {
    case kArgCalcerCrash:
      SpecialEvent("Calcer Global Crash", true);
      RebuildEngine();
      SpecialEvent("Calcer Global Restart", true);
      break;
    case kArgRecordDataProblem:
      SpecialEvent("Record Data Problem", true);
      break;
    case kArgRecorderProblem:
      SpecialEvent("Record First Assign Crash", true);
      break;
    default:
      SpecialEvent(fmt::format("{}", argument - lastProblemValue_), false);
      lastProblemValue_ = argument;
      break;
  }
}

void MeasurementSession::RebuildEngine() {
  // The calculation thread stopped itself after its crash; a new one takes
  // over with the same rings, parameters and value store.
  const bool threads = parts_.engineThreads;
  if (threads) engine_->Calcer().Terminate();
  recorder_.reset();
  engine_->Rebuild();
  recorder_ = std::make_unique<TRunRecorder>(engine_->Werte(), *protDaten_, AnzeigeDaten_.get(),
                                             parts_.poster, clipCounter_);
  if (threads) engine_->Calcer().Start();
}

void MeasurementSession::OnCrashBackup() {
  if (!MeasurementRunning_.load() || !runPrepared_) return;
  const int interval = SetupData_->GetDrawInterval() > 0 ? SetupData_->GetDrawInterval() : 10;
  recorder_->CrashBackup(NowLocal(), interval, engine_->Werte().GetLeq120(),
                         engine_->Werte().GetLeqFull());
}

void MeasurementSession::OnInputVolume(std::intptr_t argument) {
  if (argument == 3) return;
  CheckInputVolume(true);
}

void MeasurementSession::CheckInputVolume(bool notification) {
  if (audio_->IOMode() != kModeWasapi) return;
  auto* was = dynamic_cast<WasapiBackend*>(audio_->Backend(kModeWasapi));
  if (!was) return;
  const int current = was->Was().GetInVol();
  const int expected = MeasurementRunning_.load() ? runInputVolume_
                                                  : parts_.store->ReadInteger(kKey, "KalWasVol", 0);
  if (current == expected && !notification) return;
  if (current == expected) return;
  TDaten& d = *SetupData_;
  const bool anyCal = d.GetCalTimeVor() > 0 || d.GetCalTimeNach() > 0 || d.GetVMicCalDate() > 0;
  if (!anyCal) return;
  StatusID_ = 2;
  SpecialEvent(Text(857), true);
  if (MeasurementRunning_.load()) return;
  // Factors measured from here on would belong to no calibration.
  if (correction_) correction_->Cancel();
  SettingsStore& s = *parts_.store;
  s.WriteFloat(kKey, "meValA", 0);
  s.WriteFloat(kKey, "meValC", 0);
  s.WriteFloat(kKey, "meValF", 0);
  s.WriteInteger(kKey, "meVolOut", -300);
  s.WriteInteger(kKey, "meVolIn", -300);
  s.WriteBool(kKey, "meUseTg", false);
  s.WriteInteger(kKey, "meTgVol", -300);
  s.WriteDateTime(kKey, "meZeit", 0);
  d.ClearCal();
  if (parts_.view) parts_.view->WindowCommand(kCmdInputVolume, 1);
  parts_.op->Notify(NoticeKind::Warning, Text(855), Text(857) + "\r\n\r\n" + Text(858));
}

void MeasurementSession::UpdateReadiness() {
  StatusHint_.clear();
  StatusID_ = 1;
  const AudioSettings& a = audio_->Settings();
  const bool two = options_.useTwoMics;
  bool usable = true;
  if (two && a.IOMode == kModeAsio && (a.ASIOInputIDV < 0 || a.ASIOInputIDV == a.ASIOInputID))
    usable = false;
  const bool audioRuns = audio_->IsAudioStarted();
  // The calibration (and the loudest-point search) needs usable, running
  // inputs; the correction factors a valid calibration.
  actions_.calibrationEnabled = usable && audioRuns;
  if (!audioRuns) {
    actions_.correctionEnabled = false;
    StatusHint_ = Text(6);
    StatusID_ = 4;
  } else if (!usable) {
    StatusHint_ = Text(189);
    StatusID_ = 4;
  } else {
    actions_.calibrationHint = Text(two ? 190 : 191);
  }
  if (audioRuns && usable) {
    const SettingsStore& s = *parts_.store;
    TDaten& d = *SetupData_;
    const DeviceDescription desc = audio_->Backend(a.IOMode)
                                       ? audio_->Backend(a.IOMode)->Describe(a, true)
                                       : DeviceDescription{};
    auto lower = [](std::string v) {
      for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return v;
    };
    bool valid = d.GetCalTimeAktuell() > 0;
    if (two) valid = valid && d.GetVMicCalDate() > 0;
    valid = valid && lower(s.ReadString(kKey, "KalIODev", "")) == lower(desc.currentDeviceName);
    valid = valid && s.ReadInteger(kKey, "KalIOMode", -1) == a.IOMode;
    if (a.IOMode == kModeWave) {
      valid = valid && s.ReadBool(kKey, "KalC1", false) == a.Kanal &&
              s.ReadInteger(kKey, "KalIOID", -1) == static_cast<std::int32_t>(a.waveID);
    } else if (a.IOMode == kModeAsio) {
      valid = valid && s.ReadString(kKey, "KalASIOIn", "") == desc.currentInputName;
    } else if (a.IOMode == kModeWasapi) {
      auto* was = dynamic_cast<WasapiBackend*>(audio_->Backend(kModeWasapi));
      valid = valid && s.ReadBool(kKey, "KalC1", false) == a.WasKanal &&
              s.ReadString(kKey, "KalWasIn", "") == a.wasIn &&
              (was == nullptr || s.ReadInteger(kKey, "KalWasVol", 0) == was->Was().GetInVol());
    } else {
      valid = false;
    }
    if (!valid) {
      StatusHint_ = Text(192);
      StatusID_ = 2;
      actions_.correctionEnabled = false;
      actions_.correctionHint = Text(two ? 196 : 197);
    } else {
      actions_.correctionEnabled = true;
      actions_.calibrationHint =
          two ? Text(193)
              : Text(194) + FormatDateTime(d.GetCalTimeAktuell(), FormatSettings::System());
      if (d.GetKorrTime() > 0) {
        StatusHint_.clear();
        StatusID_ = 1;
      } else {
        StatusHint_ = Text(195);
        StatusID_ = 3;
      }
    }
  }
  if (parts_.view) parts_.view->MenusChanged();
}

void MeasurementSession::StartEventRecorder() {
  if (!MeasurementRunning_.load()) return;
  if (audio_->IsRecording()) {
    audio_->ReTriggerRecording();
    return;
  }
  AudioMaster::RecordRequest r;
  const int recId = ++recordingCounter_;
  r.fileName = RecordFileName(
      protDaten_->GetSaveName(), recId,
      [](int n) { return static_cast<int>(std::random_device{}() % static_cast<unsigned>(n)); },
      folders_.userPfad.string());
  r.eventName = protDaten_->GetVeranstaltung();
  r.trackId = recId;
  const int check = CheckTargetFile(r.fileName, kMinFreeMegabytes);
  if (check == 1) {
    SpecialEvent(Text(916), true);
    return;
  }
  if (check == 2) {
    std::string text = Text(919);
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, r.fileName);
    SpecialEvent(text, true);
    return;
  }
  const auto started = audio_->StartRecording(r);
  if (started == AudioMaster::RecordStart::Failed)
    SpecialEvent("Start Record failed: " + r.fileName, true);
  else if (started == AudioMaster::RecordStart::Started)
    SpecialEvent(r.fileName.size() > 100 ? r.fileName.substr(r.fileName.size() - 100) : r.fileName,
                 false);
}

MeasurementSession::PeakInfo MeasurementSession::HighestPeakInfo(bool ofRun,
                                                                 const FormatSettings& fs) {
  PeakInfo info;
  double peak = 0;
  TDateTime at = 0;
  if (ofRun) {
    recorder_->FetchPeakMax();
    peak = recorder_->Maxima().maxPeak;
    at = recorder_->Maxima().maxPeakTime;
    info.header = Text(301);
  } else {
    peak = engine_->Werte().GetCurrentBlockPeak();
    at = engine_->Werte().GetCurrentBlockPeakTime();
    info.header = Text(304);
  }
  info.text = FormatRunLevel(peak, protDaten_->GetNKS(), fs) + LevelUnitName(CurrentPreset_.idM3) +
              "\r\n\r\n" + Text(302) + " " + FormatShortDate(at, fs) + "\r\n" + Text(303) + " " +
              FormatLongTime(at, fs);
  return info;
}

void MeasurementSession::ResetPeakHold() {
  vu_->resetPeakLatch();
}

void MeasurementSession::GetMeterLevels(double& peak1, double& peak2, double& rms1, double& rms2) {
  vu_->getLevels(peak1, peak2, rms1, rms2);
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
  if (parts_.saveSetup) {
    std::error_code ec;
    std::filesystem::create_directories(folders_.basisPfad, ec);
    SetupData_->SaveToFile(folders_.defaultDatenDatei);
  }
  SaveLayout(*parts_.store, options_);
  SaveOptions();
  if (parts_.engineThreads) {
    clockThread_->Terminate();
    engine_->Calcer().Terminate();
    vu_->Terminate();
  }
}

}  // namespace sv
