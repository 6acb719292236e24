// The session's side of the correction factors: what the wizard reads from
// the engine and the audio side, and the steps around it.

#include <functional>

#include "app/core/MainDisplayLayout.h"
#include "app/core/MeasurementSession.h"
#include "audio/AudioMaster.h"
#include "audio/WasapiBackend.h"
#include "calibration/TKalibrierung.h"
#include "calibration/TaKorr.h"
#include "data/TDaten.h"
#include "engine/TCalcer.h"
#include "engine/TWertCreate.h"
#include "platform/CommandCodes.h"
#include "platform/SettingsStore.h"
#include "texts/LangText.h"

namespace sv {

namespace {

constexpr int kNoVolume = -300;  // stored for "no mixer volume"

class SessionCorrectionInputs final : public calibration::CorrectionInputs {
 public:
  SessionCorrectionInputs(TCalcer& calcer, TWertCreate& werte, AudioMaster& audio, double kalDiv,
                          std::function<void(int, std::intptr_t)> command,
                          std::function<TDateTime()> now)
      : calcer_(calcer),
        werte_(werte),
        audio_(audio),
        kalDiv_(kalDiv),
        command_(std::move(command)),
        now_(std::move(now)) {}

  bool EngineAvailable() override { return calcer_.SetupValid(); }
  void StartGetKorr() override { calcer_.StartGetKorr(); }
  void GetKorrVal(double& a, double& c, double& f) override { calcer_.GetKorrVal(a, c, f); }
  void StopGetKorr(double& a, double& c, double& f) override { calcer_.StopGetKorr(a, c, f); }
  void GetKorrVgl(double& a, double& c, double& f) override { calcer_.GetKorrVgl(a, c, f); }
  double RmsSlow(bool second) override { return werte_.GetRmsSlow(second); }
  double KalDiv() override { return kalDiv_; }
  std::optional<int> OutVolume() override {
    auto* was = Was();
    return was ? std::optional<int>(was->OutputVolume(audio_.Settings())) : std::nullopt;
  }
  std::optional<int> InVolume() override {
    auto* was = Was();
    return was ? std::optional<int>(was->Was().GetInVol()) : std::nullopt;
  }
  bool IsOutRunning() override { return outRunning_; }
  void PinkNoise(bool on) override {
    outRunning_ = on;
    command_(kCmdPinkNoise, on ? 1 : 0);
  }
  void NoiseLevel(int db) override { command_(kCmdPinkNoiseLevel, db); }
  TDateTime Now() override { return now_(); }

 private:
  WasapiBackend* Was() {
    if (audio_.IOMode() != kModeWasapi) return nullptr;
    return dynamic_cast<WasapiBackend*>(audio_.Backend(kModeWasapi));
  }

  TCalcer& calcer_;
  TWertCreate& werte_;
  AudioMaster& audio_;
  double kalDiv_;
  std::function<void(int, std::intptr_t)> command_;
  std::function<TDateTime()> now_;
  bool outRunning_ = false;
};

std::optional<int> Volume(std::int32_t stored) {
  return stored == kNoVolume ? std::nullopt : std::optional<int>(stored);
}

}  // namespace

bool MeasurementSession::DetermineCorrection() {
  if (correcting_) return false;
  TDaten& d = *SetupData_;
  SettingsStore& s = *parts_.store;
  // 1. The input must still be at the calibrated volume.
  if (audio_->IOMode() == kModeWasapi) {
    auto* was = dynamic_cast<WasapiBackend*>(audio_->Backend(kModeWasapi));
    if (was && was->Was().GetInVol() != s.ReadInteger(kSettingsKey, "KalWasVol", 0)) return false;
  }
  // 2. Factors there already.
  if (options_.checkSetup && (d.GetKorrPeak() != 0 || d.GetKorrLEQ() != 0)) {
    const Answer a = parts_.op->Ask(NoticeKind::Question, Text(88), Text(87),
                                    AnswerChoice::YesNoCancel, Answer::No);
    if (a == Answer::Cancel) return false;
    if (a == Answer::Yes) {
      d.SetKorrLEQ(0);
      d.SetKorrPeak(0);
      d.SetKorrFlat(0);
      d.SetKorrTime(0);
    }
  }
  // The assistant measures both microphones with their own calibrations.
  EndLoudestPointSearch();
  correcting_ = true;
  // 3. A C-weighted fast peak and a 10-s A-weighted short Leq meanwhile.
  {
    TSvPreset forKorr = CurrentPreset_;
    forKorr.idM3 = 1;
    forKorr.paM3 = 6000;
    forKorr.idM2 = 0;
    forKorr.paM2 = 10;
    engine_->Configure(MakeEngineSetup(forKorr, CurrentEngineInputs()));
  }
  const bool two = options_.useTwoMics;
  if (two) audio_->SetChannelMode(kChannelModeTwo);
  // 4. The wizard with the kept loudest point and the record's texts.
  const double kalDiv =
      (two && d.GetVMicCalDate() > 0) ? d.GetVMicCalVal() - d.GetMostCurrentCalVal() : 0.0;
  SessionCorrectionInputs inputs(
      engine_->Calcer(), engine_->Werte(), *audio_, kalDiv,
      [this](int code, std::intptr_t arg) { HandleCommand(code, arg); },
      [this] { return NowLocal(); });
  calibration::TaKorr wizard(inputs);
  calibration::KorrLoudestPoint me;
  me.meA = s.ReadFloat(kSettingsKey, "meValA", 0);
  me.meC = s.ReadFloat(kSettingsKey, "meValC", 0);
  me.meF = s.ReadFloat(kSettingsKey, "meValF", 0);
  me.meT = s.ReadDateTime(kSettingsKey, "meZeit", 0);
  me.messDauer = options_.messDauerKor;
  me.outVol = Volume(s.ReadInteger(kSettingsKey, "meVolOut", kNoVolume));
  me.inVol = Volume(s.ReadInteger(kSettingsKey, "meVolIn", kNoVolume));
  me.useTg = s.ReadBool(kSettingsKey, "meUseTg", true);
  me.tgVol = s.ReadInteger(kSettingsKey, "meTgVol", -30);
  wizard.SetMode(two, me);
  for (int i = 0; i < 4; ++i) {
    wizard.SetPlaceText(true, i, d.GetKorrImText(i));
    wizard.SetPlaceText(false, i, d.GetKorrEText(i));
    wizard.SetCalcText(i, d.GetKorrCalcText(i));
  }
  wizard.SetFactors(d.GetKorrLEQ(), d.GetKorrPeak(), d.GetKorrFlat());
  wizard.SetCorrMode(d.GetKorrArt());
  {
    std::error_code ec;
    const std::string from = d.GetCopyKorFrom();
    wizard.SetCorrFileName(
        !from.empty() && std::filesystem::exists(from, ec) ? from : options_.verzeichnis);
  }
  engine_->Calcer().ResetCalculation();
  correction_ = &wizard;
  parts_.op->ShowCorrection(wizard);
  correction_ = nullptr;
  if (!wizard.Closed()) wizard.Cancel();

  // The loudest point is kept for the next time (code 260).
  if (wizard.LoudestPointMeasured()) {
    const calibration::KorrLoudestPoint p = wizard.GetMeParameter();
    s.WriteFloat(kSettingsKey, "meValA", p.meA);
    s.WriteFloat(kSettingsKey, "meValC", p.meC);
    s.WriteFloat(kSettingsKey, "meValF", p.meF);
    s.WriteDateTime(kSettingsKey, "meZeit", p.meT);
    s.WriteInteger(kSettingsKey, "meVolOut", p.outVol.value_or(kNoVolume));
    s.WriteInteger(kSettingsKey, "meVolIn", p.inVol.value_or(kNoVolume));
    s.WriteBool(kSettingsKey, "meUseTg", p.useTg);
    s.WriteInteger(kSettingsKey, "meTgVol", p.tgVol);
    options_.meValA = p.meA;
    options_.meValC = p.meC;
    options_.meValF = p.meF;
    options_.meZeit = p.meT;
    options_.meVolOut = p.outVol.value_or(kNoVolume);
    options_.meVolIn = p.inVol.value_or(kNoVolume);
    options_.meUseTg = p.useTg;
    options_.meTgVol = p.tgVol;
    options_.messDauerKor = wizard.GetMessDauer();
  }
  // 5. The accepted factors.
  if (wizard.Ok()) {
    calibration::StoreCorrection(wizard, d, NowLocal());
    ValidateCalibration(false);
    SetStatusPanel(1, CorrectionStatusText(d.GetKorrPeak(), d.GetKorrLEQ(),
                                           FormatSettings::System().decimalSeparator));
    if (parts_.saveSetup) (void)SaveSetupRecord();
  }
  // 6. The preset again.
  if (!MeasurementRunning_.load()) audio_->SetChannelMode(two ? kChannelModeTwo : kChannelModeOne);
  ApplyPresetAndSettings();
  correcting_ = false;
  return wizard.Ok();
}

}  // namespace sv
