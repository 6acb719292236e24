// The command messages in posting order, the live values, the blocks and
// the log, the events and the engine's problems.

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

}  // namespace sv
