#include "app/core/EngineSetup.h"

#include <atomic>
#include <cstdlib>

#include "texts/LangText.h"

namespace sv {

std::int32_t EngineWeighting(int presetCode) {
  return presetCode == 0 ? kWeightingA : presetCode == 1 ? kWeightingC : kWeightingZ;
}

EngineSetup MakeEngineSetup(const TSvPreset& preset, const EngineInputs& in) {
  EngineSetup s;
  CalcerParameters& p = s.calcer;
  p.samplesPerSecond = in.sampleRate;
  p.weighting = in.weighting;
  p.sampleClockUnixMs = in.sampleClockUnixMs;
  p.useReferenceInput = in.useReferenceInput;
  p.peakWindowSamples = preset.paM3;
  p.peakWeighting = EngineWeighting(preset.idM3);
  p.leqWeighting = EngineWeighting(preset.idM1);
  p.leqSamples = CalcerParameters::WindowValues(preset.paM1);
  p.leqKSamples = CalcerParameters::WindowValues(preset.paM2);
  p.leqOffsetDb = in.leqHeadroomDb;
  p.peakOffsetDb = in.peakHeadroomDb;

  BlockParameters& b = s.blocks;
  b.saveIntervalSec = in.saveIntervalSec > 0 ? in.saveIntervalSec : 10;
  b.durationMin = in.durationMin;
  b.leqLimitDb = in.leqLimitDb;
  b.leqWarnDb = in.leqWarnDb;
  b.peakLimitDb = in.peakLimitDb;
  b.peakWarnDb = in.peakWarnDb;
  return s;
}

std::string PresetWindowProblem(const TSvPreset& preset, std::int32_t sampleRate) {
  if (preset.paM1 == 0 || preset.paM2 <= 0 || preset.paM3 <= 0 ||
      preset.paM3 > kPeakArrayLength / RateFactor(sampleRate))
    return "The preset's windows cannot be measured (Leq window 0, short window or peak window "
           "not above 0).";
  if (preset.paM1 > 0 && preset.paM1 < 60)
    return "The preset's fixed Leq window is shorter than a minute; blocks are placed on whole "
           "minutes.";
  if (preset.paM1 < 0 && preset.paM1 != -2 && -preset.paM1 * 8 > kMaxLeqIndex + 1)
    return "The preset's moving Leq window is longer than 3750 s.";
  if (preset.paM2 * 8 > kMaxLeqIndex + 1)
    return "The preset's short Leq window is longer than 3750 s.";
  return {};
}

}  // namespace sv

namespace sv {

FrequencyWeighting WeightingOption(const std::string& name) {
  return ParseWeightingName(name).value_or(FrequencyWeighting::Fixed);
}

std::string TakeWeightingNotice(FrequencyWeighting asked, std::int32_t sampleRate, int language) {
  static std::atomic<bool> given{false};
  std::string text = WeightingNotice(asked, sampleRate, language);
  if (text.empty() || given.exchange(true)) return {};
  return text;
}

std::string WeightingNotice(FrequencyWeighting asked, std::int32_t sampleRate, int language) {
  if (EffectiveWeighting(asked, sampleRate) == asked) return {};
  return language == kLangGerman
             ? "Die festen Filter gibt es nur für 44,1 und 48 kHz: bei 96 kHz wird mit der "
               "Frequenzbewertung nach IEC 61672-1 Klasse 1, ausgelegt für 96 kHz, gemessen."
             : "The fixed filters exist for 44.1 and 48 kHz only: at 96 kHz the levels are "
               "measured with the IEC 61672-1 class 1 frequency weighting designed for 96 kHz.";
}

}  // namespace sv
