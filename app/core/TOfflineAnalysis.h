#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/TLimitEvents.h"
#include "app/core/TRunRecorder.h"
#include "data/TSvPreset.h"
#include "data/records/MeasurementRecords.h"
#include "data/records/WeightingInfo.h"
#include "engine/SecondSummary.h"
#include "platform/Result.h"
#include "platform/TDateTime.h"

namespace sv {

// What an offline analysis of a recorded show needs.
struct AnalysisOptions {
  std::filesystem::path audioFile;
  TDateTime startLocal = 0;  // local time of the first sample; 0 = now
  TSvPreset preset = DinPreset();
  double calDb = 0;  // level of a full-scale input (0 = dBFS, no calibration)
  // Local time of that calibration; 0 = the start of the recording. The
  // record keeps a calibration (value, time and the highest measurable
  // level) only when calDb is not 0.
  TDateTime calTimeLocal = 0;
  double korrLeq = 0;
  double korrPeak = 0;
  int intervalSec = 0;            // 0 = the record's display interval
  int channel = 1;                // 1-based measurement channel
  int refChannel = 0;             // 1-based reference channel; 0 = one microphone
  std::filesystem::path outFile;  // empty = no measurement file
  // The weighting asked for; a 96-kHz file is measured with the IEC design
  // whatever is asked (see AnalysisResult::weightingNotice).
  FrequencyWeighting weighting = FrequencyWeighting::Fixed;
};

struct AnalysisBlock {
  TBlockDaten5 block;     // levels in dB, times local
  bool complete = false;  // lasted the whole window
};

struct AnalysisResult {
  std::int32_t sampleRate = 0;
  std::int64_t frames = 0;
  TDateTime start = 0, stop = 0;
  std::vector<AnalysisBlock> blocks;
  std::vector<TSaveIT5> values;
  std::vector<SpecialEventEntry> events;
  RunMaxima maxima;
  double leq120 = 0, leqFull = 0;
  // The weighting the run was measured with, and what to tell the user
  // once when it is not the one asked for (empty otherwise).
  WeightingInfo weighting;
  std::string weightingNotice;
  // The whole run's energy means of the measurement channel, A, C and Z
  // weighted: 10 log10 of the mean square of all its samples plus the
  // calibration and the Leq correction (0 for a silent run).
  double leqFullA = 0, leqFullC = 0, leqFullZ = 0;
  // The largest exponential F and S A-weighted levels of the run (same
  // offset).
  double lafMax = 0, lasMax = 0;
  // The engine's summary of every second of the run, in order (seconds
  // follow the sample count from the start time).
  std::vector<SecondSummary> seconds;
  std::string leqLabel, peakLabel, leqUnit, peakUnit;
  bool fixedRaster = true;
  bool saved = false;
};

// Progress: frames done of the total (total 0 when unknown).
using AnalysisProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Runs a recording through the level engine's own tick, with a simulated
// clock that advances 25 ms per tick from `startLocal`, and records the run
// as the live program does. The file is streamed. Fails with a message that
// names the file and what to do.
Result<AnalysisResult> AnalyzeRecording(const AnalysisOptions& options,
                                        const AnalysisProgress& progress = {});

}  // namespace sv
