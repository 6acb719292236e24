// The session's side of the level calibration: what the wizard reads from
// the engine, and the steps around the wizard.

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/core/MeasurementSession.h"
#include "audio/AudioMaster.h"
#include "audio/WasapiBackend.h"
#include "calibration/CalibrationRecord.h"
#include "calibration/TKalibrierung.h"
#include "data/TDaten.h"
#include "engine/TCalcer.h"
#include "engine/TWertCreate.h"
#include "platform/CommandCodes.h"
#include "platform/SettingsStore.h"
#include "texts/LangText.h"

namespace sv {

namespace {

// The live engine as the wizard reads it, with a peak reader of its own so
// the display's peak hold is left alone.
class SessionCalibrationInputs final : public calibration::CalibrationInputs {
 public:
  SessionCalibrationInputs(TWertCreate& werte, AudioMaster& audio, std::function<TDateTime()> now)
      : werte_(werte), reader_(werte), audio_(audio), now_(std::move(now)) {}

  double Peak(int mic) override {
    double p1 = 0, p2 = 0;
    reader_.GetPeak(p1, p2);
    return mic == 2 ? p2 : p1;
  }
  double RmsSlow(int mic) override { return werte_.GetRmsSlow(mic == 2); }
  double CalLeqEnergy(int mic) override {
    return mic == 2 ? werte_.GetCalLeqK2() : werte_.GetCalLeqK1();
  }
  std::optional<int> CaptureVolume() override {
    if (audio_.IOMode() != kModeWasapi) return std::nullopt;
    auto* was = dynamic_cast<WasapiBackend*>(audio_.Backend(kModeWasapi));
    if (!was) return std::nullopt;
    return was->Was().GetInVol();
  }
  TDateTime Now() override { return now_(); }

 private:
  TWertCreate& werte_;
  TPeakReader reader_;
  AudioMaster& audio_;
  std::function<TDateTime()> now_;
};

}  // namespace

bool ControlCalibration(calibration::TKalibrierung& k, int code) {
  // Only while remote control is ticked on the wizard.
  if (!k.IpEnabled()) return false;
  switch (code) {
    case kCmdKalShowLevel:
      k.ControlKal(1);
      break;
    case kCmdKalCancel:
      k.ControlKal(0);
      break;
    case kCmdKalRepeat:
      k.MiddleButton();
      break;
    case kCmdKalApply:
      k.ControlKal(3);
      break;
    case kCmdKalNext:
      k.RightButton();
      break;
    default:
      return false;
  }
  return true;
}

TWebCalibration MeasurementSession::CalibrationWebState() const {
  TWebCalibration c;
  if (!calibration_) return c;
  const calibration::TKalibrierung& k = *calibration_;
  c.open = true;
  c.ipEnabled = k.IpEnabled();
  c.kalStatus = k.RemoteState();
  c.crest = k.GetCrest();
  // "Max:" beside the maximum-level warning: the level at which the input
  // clips, not the calibration value.
  c.maxDb = k.MaximumLevel();
  c.proz = k.GetProz();
  c.micId = k.GetMicId();
  c.infoText = k.GetInfoText();
  return c;
}

std::optional<CalibrationOutcome> MeasurementSession::Calibrate(bool after) {
  if (calibrating_) return std::nullopt;
  // The wizard measures each microphone on its own input.
  EndLoudestPointSearch();
  // A result given by the operator itself (a tool, a scripted test).
  if (auto given = parts_.op->RunCalibration(after)) {
    if (after) {
      SetupData_->SetCalValNach(given->value);
      SetupData_->SetCalTimeNach(given->time);
    } else {
      SetupData_->SetCalValVor(given->value);
      SetupData_->SetCalTimeVor(given->time);
    }
    ValidateCalibration(false);
    return given;
  }
  calibrating_ = true;
  TDaten& d = *SetupData_;
  const TSvPreset& p = CurrentPreset_;
  // 1. Levels re full scale; 4. a 2-sample peak and a 10-s short Leq.
  {
    TSvPreset forCal = p;
    forCal.paM3 = 2;
    forCal.paM2 = 10;
    EngineInputs in = CurrentEngineInputs();
    in.leqHeadroomDb = in.peakHeadroomDb = 0;
    engine_->Configure(MakeEngineSetup(forCal, in));
    engine_->Calcer().ResetCalculation();
  }
  RepaintLive();

  // 2., 3. The wizard, filled from the record.
  SessionCalibrationInputs inputs(engine_->Werte(), *audio_, [this] { return NowLocal(); });
  calibration::TKalibrierung wizard(inputs);
  calibration::KalSetup setup;
  const bool two = options_.useTwoMics && !after;
  setup.calMode = two ? 1 : 0;
  setup.kalPos = after ? 2 : 1;
  setup.calArt = d.GetCalArt();
  setup.comparisonOption = options_.enableVglKal;
  setup.lastM = after ? d.GetCalValVor() : d.GetMostCurrentCalVal();
  setup.lastMTime = after ? d.GetCalTimeVor() : d.GetCalTimeAktuell();
  setup.lastR = d.GetVMicCalVal();
  setup.lastRTime = d.GetVMicCalDate();
  setup.refVal = parts_.store->ReadFloat(kSettingsKey, "RefVal", 94.0);
  setup.highestLimit = std::max({p.roM1, p.roM2, p.roM3});
  setup.calText = {d.GetCalText(0), d.GetCalText(1)};
  if (two) audio_->SetChannelMode(kChannelModeTwo);
  wizard.SetMode(setup);
  wizard.SetRefVol(inputs.CaptureVolume());

  calibration_ = &wizard;
  parts_.op->ShowCalibration(wizard);
  calibration_ = nullptr;

  // 6. The accepted result.
  std::optional<CalibrationOutcome> result;
  if (calibration::StoreCalibration(wizard, d)) {
    SettingsStore& s = *parts_.store;
    s.WriteFloat(kSettingsKey, "RefVal", wizard.GetRefVal());
    const AudioSettings& a = audio_->Settings();
    const DeviceDescription desc = audio_->Backend(a.IOMode)
                                       ? audio_->Backend(a.IOMode)->Describe(a, true)
                                       : DeviceDescription{};
    options_.kalIoDev = desc.currentDeviceName;
    options_.kalIoMode = a.IOMode;
    options_.kalC1 = a.IOMode == kModeWasapi ? a.WasKanal : a.Kanal;
    s.WriteString(kSettingsKey, "KalIODev", options_.kalIoDev);
    s.WriteInteger(kSettingsKey, "KalIOMode", options_.kalIoMode);
    s.WriteBool(kSettingsKey, "KalC1", options_.kalC1);
    if (a.IOMode == kModeWave) {
      options_.kalIoId = static_cast<std::int32_t>(a.waveID);
      s.WriteInteger(kSettingsKey, "KalIOID", options_.kalIoId);
    } else if (a.IOMode == kModeAsio) {
      options_.kalAsioIn = desc.currentInputName;
      s.WriteString(kSettingsKey, "KalASIOIn", options_.kalAsioIn);
    } else if (a.IOMode == kModeWasapi) {
      options_.kalWasIn = a.wasIn;
      options_.kalWasVol = inputs.CaptureVolume().value_or(0);
      s.WriteString(kSettingsKey, "KalWasIn", options_.kalWasIn);
      s.WriteInteger(kSettingsKey, "KalWasVol", options_.kalWasVol);
    }
    result = CalibrationOutcome{wizard.GetCalM(), wizard.GetCTM()};
    if (calibration::AsksToResetCorrection(wizard, d) &&
        parts_.op->Ask(NoticeKind::Question, Text(104), Text(87), AnswerChoice::YesNo,
                       Answer::No) == Answer::Yes) {
      d.SetKorrLEQ(0);
      d.SetKorrPeak(0);
      d.SetKorrFlat(0);
      d.SetKorrTime(0);
      d.SetKorrArt(-1);
    }
  }
  // 7. Always: the preset's windows and the offsets from the record again.
  if (!MeasurementRunning_.load())
    audio_->SetChannelMode(options_.useTwoMics ? kChannelModeTwo : kChannelModeOne);
  ValidateCalibration(false);
  ApplyPresetAndSettings();
  if (parts_.saveSetup) (void)SaveSetupRecord();
  engine_->Calcer().ResetCalculation();
  RepaintLive();
  calibrating_ = false;
  return result;
}

}  // namespace sv
