// The end of a run: the recording stops, the record is saved (emergency
// copies when it cannot be), the end window and the finish.

#include "app/core/MeasurementSession.h"
#include "app/core/SessionFiles.h"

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
using session::FolderExists;
using session::kKey;
using session::kMinFreeMegabytes;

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
    // The record is written once, when the run is finished (below or from
    // the end window): until then the crash backup holds it.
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
  // The fields that belong to a run show its end at once, also when no
  // further value comes (a lost device).
  if (stop && !closing_) RepaintLive();
  if (parts_.view) {
    if (!closing_) parts_.view->Repaint(ViewPart::Graph);
    if (stop) parts_.view->RunStateChanged();
  }
  if (stop && parts_.blocker) parts_.blocker->Release();
  RunFollowUps();
}

void MeasurementSession::aufzeichnungStoppenExecute() {
  MeasurementRunning_.store(false);
  EndRunSeconds();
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
  supervision_.End();
  runSettings_.reset();
  if (stop.blockIndex >= 0) OnLogBlockSummary(stop.blockIndex);
  FinishRunChain();
}

bool MeasurementSession::SaveRunRecord() {
  const std::filesystem::path target = protDaten_->GetSaveName();
  lastSave_ = RunSave{};
  lastSave_.target = target;
  const FileStatus st = protDaten_->SaveToFile(target);
  if (st) {
    lastSave_.saved = true;
    lastSave_.file = target;
    return true;
  }
  lastSave_.failure = st.error();
  return SaveAsAfterFailure();
}

bool MeasurementSession::SaveAsAfterFailure() {
  lastSave_.emergencyCopy = EmergencySave();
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
  if (saved && FileExists(last)) {
    protDaten_->SetSaveName(last);
    SetupData_->SetSaveName(last);
    lastSave_.saved = true;
    lastSave_.file = last;
  }
  return lastSave_.saved;
}

std::filesystem::path MeasurementSession::EmergencySave() {
  std::filesystem::path file;
  for (int n = 0;; ++n) {
    file = folders_.userPfad / fmt::format("Notstop{}.svm", n);
    if (!FileExists(file)) break;
  }
  std::error_code ec;
  std::filesystem::create_directories(folders_.userPfad, ec);
  const FileStatus st = protDaten_->SaveToFile(file);
  if (hEOM_) {
    hEOM_.reset();
    if (parts_.view) parts_.view->EndWindowChanged();
  }
  if (!st) {
    if (lastSave_.failure.empty()) lastSave_.failure = st.error();
    return {};
  }
  emergencyCopies_.push_back(file);
  return file;
}

namespace {

// What the operator is told when a finished run is in no file of its own
// choosing: where it is instead.
std::string RunNotSavedText(const MeasurementSession::RunSave& r, const std::filesystem::path& base,
                            int lang) {
  const bool de = lang == kLangGerman;
  std::string text = fmt::format(fmt::runtime(de ? "Die Messung wurde nicht in \"{}\" gespeichert."
                                    : "The measurement was not saved to \"{}\"."),
                                 r.target.string());
  if (!r.failure.empty()) text += "\r\n" + r.failure;
  text += "\r\n\r\n";
  if (!r.emergencyCopy.empty())
    text += fmt::format(fmt::runtime(de ? "Sie ist vollständig in der Notfallkopie \"{}\"."
                           : "It is complete in the emergency copy \"{}\"."),
                        r.emergencyCopy.string());
  else
    text += fmt::format(fmt::runtime(de ? "Auch eine Notfallkopie konnte nicht geschrieben werden. Die "
                             "Sicherung in \"{}\" hält sie; der nächste Start bietet sie zur "
                             "Wiederherstellung an."
                           : "No emergency copy could be written either. The crash backup in "
                             "\"{}\" holds it; the next start offers to restore it."),
                        base.string());
  return text;
}

}  // namespace

std::string MeasurementSession::RunEndNote() const {
  const RunSave& r = lastSave_;
  const bool de = CurrentLanguage() == kLangGerman;
  std::string text;
  if (r.saved) {
    text = fmt::format(fmt::runtime(de ? "Sie wurde in \"{}\" gespeichert."
                                       : "It was saved to \"{}\"."),
                       r.file.string());
    if (!r.emergencyCopy.empty())
      text += "\r\n" + fmt::format(fmt::runtime(de ? "Eine Notfallkopie liegt in \"{}\"."
                                                    : "An emergency copy is in \"{}\"."),
                                    r.emergencyCopy.string());
  } else if (!r.emergencyCopy.empty()) {
    text = fmt::format(fmt::runtime(de ? "Sie ist vollständig in der Notfallkopie \"{}\"."
                                       : "It is complete in the emergency copy \"{}\"."),
                       r.emergencyCopy.string());
  } else {
    text = fmt::format(fmt::runtime(de ? "Sie konnte nicht gespeichert werden; die Sicherung in "
                                         "\"{}\" hält sie."
                                       : "It could not be saved; the crash backup in \"{}\" "
                                         "holds it."),
                       folders_.basisPfad.string());
  }
  return text;
}

void MeasurementSession::FinishMeasurement(int mode) {
  if (!runPrepared_) return;
  // 1. Hints typed during the run belong in its file.
  parts_.op->EndHintsEditor(mode);
  // 2. The one save of the run; a failure has made an emergency copy and
  // offered the file dialog already.
  const bool saved = SaveRunRecord();
  const std::string name = protDaten_->GetSaveName();
  // 3. A forced end keeps an emergency copy beside the file.
  if (mode == 2) {
    if (saved)
      lastSave_.emergencyCopy = EmergencySave();
    else if (hEOM_) {
      hEOM_.reset();
      if (parts_.view) parts_.view->EndWindowChanged();
    }
  }
  // 3a. The history is closed and moved beside the file that holds the run
  // before anything signs that file: its signature covers the history.
  SettleRunHistory(saved);
  // 4. A finished file is read-only only when the operator asked for it.
  if (saved && options_.makeReadOnly) MakeReadOnly(name);
  MeasurementRunning_.store(false);
  runPrepared_ = false;
  SetMenusRunning(false);
  // A run that is in no file at all stays marked as unfinished, so the next
  // start secures its crash backup before a new run overwrites it.
  const bool somewhere = saved || !lastSave_.emergencyCopy.empty();
  WriteRunMarkers(somewhere ? 0 : 2, std::nullopt, std::nullopt);
  if (!saved) {
    const std::string text = RunNotSavedText(lastSave_, folders_.basisPfad, CurrentLanguage());
    SpecialEvent(text.substr(0, text.find("\r\n")), true);
    parts_.op->Notify(NoticeKind::Error, Text(918), text);
  }
  // Last, once the files the run ended in are final (saved, marked
  // read-only, its history beside it): the heads a failed backup held
  // back, then the signatures.
  if (saved) PublishHeldHeads();
  std::vector<std::filesystem::path> finals;
  if (saved) finals.push_back(lastSave_.file);
  if (!lastSave_.emergencyCopy.empty()) finals.push_back(lastSave_.emergencyCopy);
  SignRunFiles(finals);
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
    const CalibrationDrift drift = JudgeCalibrationDrift(*protDaten_);
    hEOM_->SetDrift(drift, LessFavourableLines(drift, *protDaten_, kLangGerman),
                    LessFavourableLines(drift, *protDaten_, kLangEnglish));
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

}  // namespace sv
