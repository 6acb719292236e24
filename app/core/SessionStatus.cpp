// The readiness, the event recordings and the peak details at the meters.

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
    calibrationFitsInput_ = valid;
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

bool MeasurementSession::LevelsCalibrated() const {
  if (reFullScale_ || calibrating_) return false;
  // A run started calibrated; the headless meter measures on the set-up it
  // was given (its own device override included).
  if (MeasurementRunning_.load() || parts_.liveAsRunning) return true;
  return SetupData_->GetCalTimeAktuell() > 0 && calibrationFitsInput_;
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

}  // namespace sv
