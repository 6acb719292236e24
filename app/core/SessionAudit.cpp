// The audit trail of a run: what changes its result while it records
// becomes one of its events (and so part of its hash chain): the
// calibration, the correction factors, the preset, the input's delivery and
// the calculation's pace. The input volume, the system clock, a driver
// reset and a lost device have their events where they are handled.

#include "app/core/MeasurementSession.h"

#include <fmt/format.h>

#include "audio/AudioMaster.h"
#include "data/TDaten.h"
#include "data/TSvPresetHandler.h"
#include "report/TAuswertung.h"
#include "texts/LangText.h"

namespace sv {
namespace {

bool German() {
  return CurrentLanguage() == kLangGerman;
}

std::string Number(double v, int decimals) {
  return TAuswertung::FormatLevel(v, decimals,
                                  German() ? FormatSettings::German() : FormatSettings::English());
}

std::string Say(const char* german, const char* english) {
  return German() ? german : english;
}

}  // namespace

void MeasurementSession::BeginRunAudit() {
  const TDaten& d = *SetupData_;
  RunSettings r;
  r.calValue = d.GetMostCurrentCalVal();
  r.calTime = d.GetCalTimeAktuell();
  r.korrLeq = d.GetKorrLEQ();
  r.korrPeak = d.GetKorrPeak();
  r.korrFlat = d.GetKorrFlat();
  r.korrArt = d.GetKorrArt();
  r.preset = CurrentPreset_;
  runSettings_ = r;
  const std::int64_t nowMs = DateTimeToMs(parts_.clock().utc);
  supervision_.Begin(nowMs, audio_->SampleRate());
  engine_->Rings().Align(supervisionReader_);
  lastDeliveryCheckMs_ = nowMs;
}

void MeasurementSession::AuditRunSettings() {
  if (!runSettings_ || !MeasurementRunning_.load()) return;
  RunSettings& r = *runSettings_;
  const TDaten& d = *SetupData_;
  const double cal = d.GetMostCurrentCalVal();
  const TDateTime calTime = d.GetCalTimeAktuell();
  if (cal != r.calValue || calTime != r.calTime) {
    SpecialEvent(fmt::format(fmt::runtime(Say("Kalibrierung während der Messung geändert: {} dB -> {} dB",
                                              "Calibration changed during the measurement: {} dB -> {} dB")),
                             Number(r.calValue, 2), calTime > 0 ? Number(cal, 2) : "---"),
                 true);
    r.calValue = cal;
    r.calTime = calTime;
  }
  const double kl = d.GetKorrLEQ(), kp = d.GetKorrPeak(), kf = d.GetKorrFlat();
  const int art = d.GetKorrArt();
  if (kl != r.korrLeq || kp != r.korrPeak || kf != r.korrFlat || art != r.korrArt) {
    SpecialEvent(
        fmt::format(fmt::runtime(Say("Korrekturfaktoren während der Messung geändert: K1 {} -> {} dB, "
                                     "K2 {} -> {} dB",
                                     "Correction factors changed during the measurement: K1 {} -> "
                                     "{} dB, K2 {} -> {} dB")),
                    Number(r.korrLeq, 1), Number(kl, 1), Number(r.korrPeak, 1), Number(kp, 1)),
        true);
    r.korrLeq = kl;
    r.korrPeak = kp;
    r.korrFlat = kf;
    r.korrArt = art;
  }
  if (!(CurrentPreset_ == r.preset)) {
    const int lang = German() ? kLangGerman : kLangEnglish;
    SpecialEvent(Say("Voreinstellung während der Messung geändert: ",
                     "Preset changed during the measurement: ") +
                     presets_->GetPresetText(TSvPresetHandler::kCurrentId, lang),
                 true);
    r.preset = CurrentPreset_;
  }
}

void MeasurementSession::SuperviseRun() {
  if (!supervision_.Running() || !MeasurementRunning_.load()) return;
  const std::int64_t nowMs = DateTimeToMs(parts_.clock().utc);
  if (const std::int64_t quiet = supervision_.ValueArrived(nowMs); quiet > 0)
    SpecialEvent(fmt::format(fmt::runtime(Say("{} s lang keine Pegelwerte: die Berechnung stockte",
                                              "No level values for {} s: the calculation stalled")),
                             Number(static_cast<double>(quiet) / 1000.0, 1)),
                 true);
  const std::int64_t span = nowMs - lastDeliveryCheckMs_;
  if (span < 1000) return;
  lastDeliveryCheckMs_ = nowMs;
  SampleRings& rings = engine_->Rings();
  // The ring holds 15 s of input; a longer wait could not be counted.
  const std::int64_t ringMs =
      static_cast<std::int64_t>(SampleRingLength) * 1000 / std::max(audio_->SampleRate(), 1);
  if (span > ringMs - 2000) {
    rings.Align(supervisionReader_);
    supervision_.Resync(nowMs);
    return;
  }
  const std::int32_t n = rings.NewSamples(supervisionReader_);
  supervisionReader_.lastReadPos = (supervisionReader_.lastReadPos + n) % SampleRingLength;
  if (const double missing = supervision_.SamplesDelivered(nowMs, n); missing > 0)
    SpecialEvent(fmt::format(fmt::runtime(Say("Lücke im Audioeingang: {} s Eingangssignal fehlen",
                                              "Audio input gap: {} s of input missing")),
                             Number(missing, 1)),
                 true);
}

}  // namespace sv
