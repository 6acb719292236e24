// The start of a run: the file, the checks before it, the run record and
// the run log.

#include "app/core/MeasurementSession.h"
#include "app/core/SessionFiles.h"

#include <fcntl.h>
#include <unistd.h>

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

std::string TwoDigits(int v) {
  return fmt::format("{:02}", v);
}

}  // namespace

using session::FileExists;
using session::FolderExists;
using session::kKey;
using session::kMinFreeMegabytes;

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
  // Whether the file can be written, without leaving one behind: the save
  // at the run's end creates it, so a run that dies leaves no empty file
  // and an existing one stays whole until it is replaced.
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    if (!std::filesystem::is_regular_file(file, ec) || ::access(file.c_str(), W_OK) != 0) return 2;
  } else {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return 2;
    ::close(fd);
    std::filesystem::remove(file, ec);
  }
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
  if (parts_.view) parts_.view->RunStarting();
  // 12.
  if (!engine_) return StartResult::NoEngine;
  lastBackup_ = NowLocal();
  statusMessung_.store(2);
  ++statusInfo_;
  SaveOptions();
  // Keep the machine awake and hold off a shutdown while the run records.
  if (parts_.blocker) {
    const Status st = parts_.blocker->Acquire(
        Text(76), options_.blockWinExit ? ShutdownPolicy::Block : ShutdownPolicy::Delay);
    if (!st) fmt::print(stderr, "no shutdown lock for the run: {}\n", st.error());
  }
  SetMenusRunning(true);
  if (parts_.view) parts_.view->RunStateChanged();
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
  // 16. The run's history and the watched rules, the run log, then the run
  // starts.
  BeginRunHistory();
  BeginRunLog(start);
  BeginRunAudit();
  return StartResult::Started;
}

void MeasurementSession::PrepareRunRecord() {
  vu_->resetPeakLatch();
  protDaten_->SetPeakMax(0, 0);
  protDaten_->SetLEQmax(0, 0);
  protDaten_->SetLEQKmax(0, 0);
  // The run's file names the device it measures with, as the screen does.
  TakeSoundCard();
  SetupData_->CopyTo(*protDaten_);
  WriteRunMarkers(1, std::nullopt, std::nullopt);
  protDaten_->SetNKS(CurrentPreset_.naKoS);
  SetupData_->SetNKS(CurrentPreset_.naKoS);
  protDaten_->StartMessung(folders_.basisPfad);
  BeginRunChain();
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

}  // namespace sv
