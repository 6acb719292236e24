#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/TSvPreset.h"
#include "engine/TCalcer.h"
#include "engine/TCalcerBlocks.h"

namespace sv {

// What, besides the preset, decides how the level engine measures: the
// input's rate, the calibration and correction offsets and the run record's
// interval, duration and corrected limits.
struct EngineInputs {
  std::int32_t sampleRate = 48000;
  // The weighting asked for (the program option, `--weighting`); 96 kHz
  // measures with the IEC design whatever is asked (EffectiveWeighting).
  FrequencyWeighting weighting = FrequencyWeighting::Fixed;
  // The offline analysis: the Unix time in ms of the first sample, which
  // the second summaries count from (see CalcerParameters).
  std::optional<std::int64_t> sampleClockUnixMs;
  // Most current calibration value plus the Leq / peak correction factor
  // (`LeqHeadroom`, `PeakHeadroom`).
  double leqHeadroomDb = 0;
  double peakHeadroomDb = 0;
  bool useReferenceInput = false;
  std::int32_t saveIntervalSec = 10;
  std::int32_t durationMin = 0;
  // The record's real limits (stored integer plus half a displayed digit).
  double leqLimitDb = 0;
  double leqWarnDb = 0;
  double peakLimitDb = 0;
  double peakWarnDb = 0;
};

struct EngineSetup {
  CalcerParameters calcer;
  BlockParameters blocks;
};

// The one mapping of a preset's weighting code (0 A, 1 C, other: none) onto
// the engine's weighting.
std::int32_t EngineWeighting(int presetCode);

// The one place a preset plus calibration, correction and record values
// become the engine's parameters; the program, `monitor` and `analyze` all
// measure through it.
EngineSetup MakeEngineSetup(const TSvPreset& preset, const EngineInputs& in);

// Why the engine cannot measure with this preset (empty: it can). The
// rings are not resized, so windows beyond them are refused (at 96 kHz the
// peak window takes twice the samples).
std::string PresetWindowProblem(const TSvPreset& preset, std::int32_t sampleRate = 48000);

// What the program and the tool say, once, when the weighting asked for is
// not the one the rate measures with (the fixed filters at 96 kHz), in
// `language`; empty otherwise.
std::string WeightingNotice(FrequencyWeighting asked, std::int32_t sampleRate, int language);
// The same, given once per process (the program says it at the first audio
// start at 96 kHz, not at every restart); empty after that.
std::string TakeWeightingNotice(FrequencyWeighting asked, std::int32_t sampleRate, int language);
// The program option's value ("fixed", "iec"; anything else is "fixed").
FrequencyWeighting WeightingOption(const std::string& name);

}  // namespace sv
