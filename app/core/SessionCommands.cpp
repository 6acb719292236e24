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
#include "audio/AsioHost.h"
#include "audio/AudioMaster.h"
#include "audio/PinkNoise.h"
#include "audio/TRecordIt.h"
#include "audio/WasapiBackend.h"
#include "calibration/TKalibrierung.h"
#include "calibration/TaKorr.h"
#include "app/core/MainDisplayState.h"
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
  std::string failure;
  ++handling_;
  try {
    Dispatch(code, argument);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  --handling_;
  if (!failure.empty()) {
    // The command's work is lost: the operator sees it in the event list
    // and the tray, not only on a console nobody reads.
    fmt::print(stderr, "command {} ({}) failed: {}\n", code, argument, failure);
    const std::string text = fmt::format(
        fmt::runtime(CurrentLanguage() == kLangGerman ? "Befehl {} ({}) fehlgeschlagen: {}"
                                                      : "Command {} ({}) failed: {}"),
        code, argument, failure);
    try {
      SpecialEvent(text, true);
    } catch (...) {
      fmt::print(stderr, "the event of the failed command could not be shown either\n");
    }
  }
  RunFollowUps();
}

void MeasurementSession::RunFollowUps() {
  if (handling_ > 0) return;
  while (const auto c = followUps_.WaitNext(std::chrono::milliseconds(0))) {
    switch (c->code) {
      case kCmdRedrawGraph:
        // The run recorder stored values in the records.
        if (parts_.view && !closing_) parts_.view->IntervalStored();
        break;
      case kCmdRepaintLowerDisplay:
        break;  // part of IntervalStored
      default:
        HandleCommand(c->code, c->argument);
        break;
    }
  }
}

void MeasurementSession::Dispatch(int code, std::intptr_t argument) {
  const bool running = MeasurementRunning_.load();
  SessionView* view = parts_.view;
  auto repaint = [&](ViewPart part) {
    if (view) view->Repaint(part);
  };
  switch (code) {
    case kCmdKalShowLevel:
    case kCmdKalCancel:
    case kCmdKalRepeat:
    case kCmdKalApply:
    case kCmdKalNext:
      // The calibration wizard's buttons, from the web page; nothing
      // without an open wizard.
      if (calibration_ && ControlCalibration(*calibration_, code)) {
        if (view) view->CalibrationStep(calibration_->RemoteState());
        RepaintLive();
      }
      break;
    case kCmdKalStep:
      if (view) view->CalibrationStep(static_cast<int>(argument));
      RepaintLive();
      break;
    case kCmdKalRemote:
      if (view) view->CalibrationRemote(argument != 0);
      RepaintLive();
      break;
    case kCmdRestartGraphTimer:
      repaint(ViewPart::GraphTimer);
      break;
    case kCmdRepaintClock:
      repaint(ViewPart::Clock);
      if (running) ChainTimer();
      break;
    case kCmdRepaintMeters:
      repaint(ViewPart::Meters);
      break;
    case kCmdLayoutMeters:
      repaint(ViewPart::MeterLayout);
      break;
    case kCmdSoundCardLine:
      TakeSoundCard();
      repaint(ViewPart::SoundLine);
      break;
    case kCmdRepaintLowerDisplay:
      repaint(ViewPart::ReadOut);
      break;
    case kCmdRedrawGraph:
      if (!closing_) repaint(ViewPart::Graph);
      break;
    case kCmdRepaintGraph:
    case kCmdRepaintGraphToo:
      if (!closing_) repaint(ViewPart::GraphBox);
      break;
    case kCmdFrontForClipping:
    case kCmdLoudestPointParams:
    case kCmdCorrectionTextsClosed:
      // Nothing the session or the window does here.
      break;
    case kCmdShowCommandLineFile:
      if (view) view->ShowCommandLineFile();
      break;
    case kCmdInfoWindowAction:
      if (view) view->InfoWindowAction(static_cast<int>(argument));
      break;
    case kCmdProtocolViewer:
      if (view) view->ProtocolViewer(static_cast<int>(argument));
      break;
    case kCmdHintsCancelled:
    case kCmdHintsSaved:
      if (view) view->HintsEditorClosed(code == kCmdHintsSaved);
      break;
    case kCmdUpdateServerInfo:
      if (view) view->WebClientsChanged();
      break;
    case kCmdIntervalButton:
      if (view) view->RunStateChanged();
      break;
    case kCmdLanguage:
      SetLanguage(static_cast<int>(argument));
      break;
    case kCmdForgetUpperTexts:
      if (!closing_) RepaintLive(true);
      break;
    case kCmdOpenHints:
      if (view) view->OpenHintsEditor(static_cast<int>(argument));
      break;
    case kCmdStopAudioInput:
      audio_->StopAudio(true);
      break;
    case kCmdBringUpForLimit:
      if (running && options_.aeMode != 0) {
        ++bringUpCount_;
        if (view) view->BringUpForLimit();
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
      if (view) view->StatusChanged();
      break;
    case kCmdDeviceLost: {
      // A run the driver's reset already ended counts as ended by this loss.
      const bool ended = running || hEOM_.has_value() || runEndedByDevice_;
      runEndedByDevice_ = false;
      if (running)
        SpecialEvent((CurrentLanguage() == kLangGerman ? "Audiogerät ausgefallen: "
                                                        : "Audio device lost: ") +
                         audio_->sound_label(),
                     true);
      if (running || hEOM_) {
        if (hEOM_)
          CloseEndWindow(2);
        else
          stopMessung(2);
      }
      if (view) view->DeviceLost(ended);
      break;
    }
    case kCmdPinkNoise:
      // During the search the browsers see the noise playing (4) or not (1).
      if (argument == 1) {
        if (!StartNoise()) break;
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
      if (running && view) view->ShowHighestPeak(static_cast<int>(argument));
      break;
    case kCmdLogBlockSummary:
      OnLogBlockSummary(static_cast<int>(argument));
      break;
    case kCmdAddClipCount:
      if (running) clipCounter_.fetch_add(static_cast<std::int32_t>(argument));
      break;
    case kCmdLiveValues:
      if (closing_) break;
      if (argument == kArgFetchLiveValues) {
        DrainSeconds();
        FetchLiveValues();
      } else {
        RepaintLive();
      }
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
      if (view) view->BlockClosed();
      break;
    case kCmdStopMeasurement:
      if (running) stopMessung(static_cast<int>(argument));
      break;
    case kCmdBlockLeqHigh:
      if (running && argument == kArgBlockLeqHigh) OnBlockLeqHigh();
      break;
    case kCmdPeakState:
      limits_.OnPeakState(static_cast<int>(argument));
      break;
    case kCmdLeqKState:
      limits_.OnLeqKState(static_cast<int>(argument));
      break;
    case kCmdLeqState:
      limits_.OnLeqState(static_cast<int>(argument));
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
        const bool endsRun = running || hEOM_.has_value();
        if (running) {
          SpecialEvent((CurrentLanguage() == kLangGerman ? "Audiogerät zurückgesetzt: "
                                                          : "Audio device reset: ") +
                           audio_->sound_label(),
                       true);
          stopMessung(2);
        } else if (hEOM_) {
          CloseEndWindow(2);
        }
        const AsioResetAction action = audio_->HandleAsioResetRequest();
        if (endsRun) {
          if (action == AsioResetAction::DeviceLost) {
            // The device-lost question that follows says so.
            runEndedByDevice_ = true;
          } else {
            // The device came back at once; the run it ended is still told.
            parts_.op->Notify(NoticeKind::Warning, Text(6), Text(201) + "\r\n" + RunEndNote());
          }
        }
        break;
      }
      // Codes no table lists (40 among them) do nothing.
      if (code != 40 && loggedCodes_.insert(code).second)
        fmt::print(stderr, "ignored command code {}\n", code);
      break;
  }
}

void MeasurementSession::FetchLiveValues() {
  // One copy of the engine's snapshot for the whole set.
  const LiveLevels l = engine_->Werte().ReadLive(true);
  {
    std::lock_guard lock(valueLock_);
    live_.leqD = l.leq;
    live_.LeqFactor = l.leqFactor;
    live_.localPeak = l.peak1;
    live_.localPeakV = l.peak2;
    live_.localLeqK = l.leqK;
    live_.SekFertig = l.leqKCount;
    live_.leq120D = l.leq120;
    live_.leqFullD = l.leqFull;
  }
  BringUpCheck();
  if (MeasurementRunning_.load()) SuperviseRun();
  PublishLive(l, false);
}

void MeasurementSession::RepaintLive(bool redrawAll) {
  PublishLive(engine_->Werte().ReadLive(false), redrawAll);
}

void MeasurementSession::PublishLive(const LiveLevels& levels, bool redrawAll) {
  LiveState s;
  s.levels = levels;
  {
    std::lock_guard lock(valueLock_);
    s.localPeak = live_.localPeak;
  }
  s.timeLocal = NowLocal();
  s.redrawAll = redrawAll;
  s.running = MeasurementRunning_.load();
  s.judgedAsRunning = s.running || parts_.liveAsRunning;
  s.runStart = s.running ? protDaten_->GetStartTime() : 0.0;
  s.runName = s.running ? runName_ : std::string();
  s.activity = WebActivityState();
  s.statusInfo = statusInfo_.load();
  s.numBlocks = static_cast<std::int32_t>(protDaten_->GetNumBlocks());
  s.eventName = protDaten_->GetVeranstaltung();
  s.findPeak = isFindPeak_;
  const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  s.presetName = presets_->GetPresetText(TSvPresetHandler::kCurrentId, lang);
  s.calibrationDb = SetupData_->GetMostCurrentCalVal();
  s.reFullScale = reFullScale_;
  s.calibrationValid = LevelsCalibrated();
  s.display = DisplayStateFrom(*this, s.levels, s.localPeak, s.timeLocal, FormatSettings::System());
  // States of levels that are no dB SPL of this input would light the web
  // page and the traffic light for nothing.
  if (s.calibrationValid) {
    s.statusLeq = limits_.statusLeq();
    s.statusLeqK = limits_.statusLeqK();
    s.statusPeak = limits_.statusPeak();
    const DisplayInputs& in = s.display.inputs;
    s.shownLeq = ShownLimitState(in.leq, in.decimals, in.realLeqWarn, in.realLeqLimit);
    // A short window still filling is judged by nothing, as it is shown.
    s.shownLeqK = in.leqKFilling
                      ? -1
                      : ShownLimitState(in.leqK, in.decimals, in.realLeqWarn, in.realLeqLimit);
    if (s.localPeak > 0 && PeakHeadroom_ > 0) {
      s.peakDb = 20 * std::log10(s.localPeak) + PeakHeadroom_;
      s.shownPeak = ShownLimitState(s.peakDb, in.decimals, s.display.peaks.realPeakWarn,
                                    s.display.peaks.realPeakLimit);
    }
  }
  s.calibration = CalibrationWebState();
  publisher_.Publish(std::move(s));
}

void MeasurementSession::SetLanguage(int language) {
  if (language != kLangGerman && language != kLangEnglish) return;
  SetCurrentLanguage(language);
  if (parts_.view) parts_.view->LanguageChanged();
  if (!MeasurementRunning_.load()) ApplyPresetAndSettings();
  RepaintLive(true);
}

void MeasurementSession::TakeSoundCard() {
  // Without a device (or stopped) the record keeps the last one it had.
  const std::string& card = audio_->Description().recordSoundCard;
  if (!card.empty()) SetupData_->SetSoundCard(card);
}

void MeasurementSession::BringUpCheck() {
  const double leq = GetLiveValues().leqD;
  if (aeLimitIntern_ >= leq) {
    limitPoppedUp_ = false;
  } else if (!limitPoppedUp_) {
    limitPoppedUp_ = true;
    followUps_.Post(kCmdBringUpForLimit, 0);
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

void MeasurementSession::AddEvent(const std::string& text, bool showIcon) {
  SpecialEvent(text, showIcon);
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
                                             &followUps_, clipCounter_);
  WireRecorder();
  if (threads) engine_->Calcer().Start();
}

void MeasurementSession::OnCrashBackup() {
  if (!MeasurementRunning_.load() || !runPrepared_) return;
  BackUpRun(false);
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
  parts_.op->Notify(NoticeKind::Warning, Text(855), Text(857) + "\r\n\r\n" + Text(858));
}

}  // namespace sv
