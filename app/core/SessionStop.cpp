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

}  // namespace sv
