#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "data/records/MeasurementRecords.h"
#include "data/records/WeightingInfo.h"
#include "engine/EngineKernels.h"
#include "engine/IecWeighting.h"
#include "engine/LevelSnapshot.h"
#include "engine/SampleRings.h"
#include "engine/SecondAccumulator.h"
#include "engine/SecondSummary.h"
#include "engine/TCalcerBlocks.h"
#include "engine/TdBFilter.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"
#include "platform/PeriodicTimer.h"
#include "platform/TDateTime.h"

namespace sv {

// Command code by which the calculation reports a crash (argument 0: the
// thread stopped computing) or a failed copy into the recording ring
// (argument 1).

// Weighting codes of the peak and Leq streams: kWeightingA, kWeightingC and
// kWeightingNone (unweighted) as the measurement record stores them.
inline constexpr std::int32_t kWeightingZ = kWeightingNone;

// Window limits: the rings are not resized.
inline constexpr std::int32_t kPeakArrayLength = 0x40000;  // 262,144 samples
inline constexpr std::int32_t kMaxLeqIndex = 30000;        // value rings hold 30,001

// The weighting a rate measures with when `chosen` is asked for: the fixed
// filters exist for 44.1 and 48 kHz only, so 96 kHz measures with the IEC
// design whatever is chosen.
inline FrequencyWeighting EffectiveWeighting(FrequencyWeighting chosen, std::int32_t rate) {
  return rate == 96000 ? FrequencyWeighting::Iec : chosen;
}

// The measurement parameters read at every setup.
struct CalcerParameters {
  // 44,100, 48,000 or 96,000. The sample counts below are those for 48 kHz
  // (and 44.1 kHz, where they stand as they are); at 96 kHz the peak window
  // counts twice the samples, so every window keeps its duration.
  std::int32_t samplesPerSecond = 48000;
  // The A and C filters: the fixed ones or the IEC class-1 design for the
  // rate (always the latter at 96 kHz).
  FrequencyWeighting weighting = FrequencyWeighting::Fixed;
  // The second summaries follow the sample count from this instant (the
  // Unix time in ms of the first sample after the set-up; the offline
  // analysis); without it, the tick clock.
  std::optional<std::int64_t> sampleClockUnixMs;
  // Two microphones are in use and the loudest-place search measures the
  // reference microphone: measure from RefRing instead of MeasRing.
  bool useReferenceInput = false;
  std::int32_t peakWindowSamples = 2;  // N_p: 2, 1,680, 6,000 or 48,000
  std::int32_t peakWeighting = kWeightingC;
  std::int32_t leqWeighting = kWeightingA;
  // Long window in 125-ms values: > 0 clock-aligned blocks, -2 the whole
  // run, other negative values a sliding window of that many values.
  std::int32_t leqSamples = 30 * 60 * 8;
  std::int32_t leqKSamples = 8;  // short sliding window in 125-ms values
  double leqOffsetDb = 0;        // calibration + Leq correction
  double peakOffsetDb = 0;       // calibration + peak correction

  // A preset's window in seconds-based units (paM1, paM2) as a count of
  // 125-ms values; -2 (whole run) passes unchanged.
  static std::int32_t WindowValues(std::int32_t presetValue) {
    return presetValue == -2 ? -2 : presetValue * 8;
  }
};

// The clock of one tick: the same instant in UTC (scheduling) and local time
// (everything stored or shown).
struct TickTime {
  TDateTime utc = 0;
  TDateTime local = 0;
  static TickTime Now() { return {NowUtc(), sv::Now()}; }
};

// The level calculation. Every 25 ms its thread runs Tick with the wall
// clock; the offline analyser and the tests call the same Tick with a
// simulated clock after writing samples into the rings. A tick reads what
// the intake wrote since the previous one, A- and C-weights it, updates
// every window and publishes the results in `LevelSnapshot` under the engine
// mutex. A tick allocates nothing; all buffers are made in the constructor.
class TCalcer {
 public:
  // `recordRing` and `poster` may be null (no recording copy, no messages).
  TCalcer(SampleRings& rings, RecordRing* recordRing, EngineState& state,
          MainCommandPoster* poster);
  ~TCalcer();
  TCalcer(const TCalcer&) = delete;
  TCalcer& operator=(const TCalcer&) = delete;

  // The parameters the next setup reads; nullopt while the main window does
  // not exist (the setup is then invalid). Any thread.
  void SetParameters(std::optional<CalcerParameters> parameters);
  // Messages are posted only while allowed (cleared while the main window
  // is being destroyed). Any thread.
  void SetPostingAllowed(bool allowed) { postingAllowed_.store(allowed); }

  // The next tick performs the setup. Any thread.
  void ResetCalculation() { resetRequest_.store(true); }

  // Correction-factor accumulation; all under the engine mutex. Values are
  // RMS in linear full-scale units (A-, C- and un-weighted), 0 while no
  // sample was accumulated.
  void StartGetKorr();
  void GetKorrVal(double& valA, double& valC, double& valF);
  void StopGetKorr(double& valA, double& valC, double& valF);
  // The same for the second microphone.
  void GetKorrVgl(double& valA, double& valC, double& valF);

  // One tick. Runs the setup when one was requested; otherwise consumes the
  // new samples of the rings. Flush-to-zero is set for its duration. A
  // failure inside it is reported by exception, which ends the thread.
  void Tick(const TickTime& now);

  // The periodic thread: first tick at the next whole second of the wall
  // clock, then every 25 ms. A crash posts code 72 with 0 once and ends the
  // thread; the owner then re-creates the object.
  void Start();
  void Terminate();
  bool Crashed() const { return crashed_.load(); }

  // Whether the last setup was valid (false: idle until the next reset).
  bool SetupValid() const { return validSetup_.load(); }

  // The second summaries the ticks produced (see SecondAccumulator for how a
  // second is attributed and marked). One non-real-time reader; false when
  // none is waiting.
  bool PopSecond(SecondSummary& out) { return seconds_.Pop(out); }
  // Summaries dropped because nobody read them for SecondSummaryRing::kCapacity seconds.
  std::uint64_t SecondsDropped() const { return seconds_.Dropped(); }
  // The end of the input (the offline analysis, on its own thread after the
  // last tick): the open second is summarised as cut short. Not while the
  // calculation's thread runs.
  void FinishSeconds() { secondAcc_.Finish(); }

  // Interval values, blocks, limit states and maxima of every tick.
  TCalcerBlocks& Blocks() { return blocks_; }
  void StopIt() { blocks_.StopIt(); }
  bool IsStopping() const { return blocks_.IsStopping(); }
  TDateTime GetLeqHighTime() { return blocks_.GetLeqHighTime(); }
  TSaveIT5 GetSaveData() { return blocks_.GetSaveData(); }
  void ResetMax() {
    blocks_.ResetMax();
    resetDetectorMax_.store(true);
  }

 private:
  void Setup(const TickTime& now);
  void ChooseStreams();
  static bool TakesInput(std::int32_t code);
  const double* StreamData(std::int32_t code, const double* input) const;
  // One chunk of channel 1 (and with two microphones channel 2), each read
  // in place from its ring.
  void ProcessChunk(const double* x1, const double* x2, int n);
  void AddCorrectionSums(const double* input, int n);
  // `peakSums` and `leqSums` are the lane sums of this chunk's squares,
  // `rmsLeaving` those of the values the RMS ring held before it took them.
  // With `split` in (0, n), partMax gets channel 1's largest peak-window sum
  // of the frames before and from `split` on; otherwise partMax[0] that of
  // the whole chunk.
  void UpdateWindows(int n, const double* peakSums, const double* leqSums, const double* rmsLeaving,
                     int split, double* partMax);
  // The exponential detectors and the second summaries of a chunk.
  void Summarise(const double* x1, int n, int split, const double* partPeak);
  void CompleteLeqValue();
  void SnapshotSteps(const TickTime& now);
  void Post(int code, std::intptr_t argument);
  void ThreadMain();

  SampleRings& rings_;
  RecordRing* recordRing_;
  EngineState& state_;
  MainCommandPoster* poster_;
  TCalcerBlocks blocks_{state_};

  std::optional<CalcerParameters> parameters_;  // guarded by the engine mutex
  std::atomic<bool> postingAllowed_{true};
  std::atomic<bool> resetRequest_{true};
  std::atomic<bool> validSetup_{false};
  std::atomic<bool> crashed_{false};
  std::atomic<bool> terminate_{false};
  PeriodicTimer timer_;
  std::thread thread_;

  // Working buffers of one chunk: both channels' input as interleaved pairs
  // (where an unweighted stream or the correction sums take it), the raw A
  // and C outputs, the squares of the peak stream, the values leaving the
  // peak window and a scratch buffer. In two-microphone mode all of them
  // hold pairs.
  static constexpr int kChunk = 4096;
  std::vector<double> in12_, outA_, outC_, sqPeak_, head_, scratch_;
  double peakGain2_ = 1, leqGain2_ = 1;  // squared output gains of the two streams

  // The weighting of this setup: the fixed filters (hDBFilter1/2) or the IEC
  // design (the coefficients and each channel's state); the factors of
  // their raw A and C outputs.
  FrequencyWeighting weighting_ = FrequencyWeighting::Fixed;
  std::shared_ptr<const IecWeightingDesign> iecDesign_;  // guarded by the engine mutex
  IecCoefficients iec_;
  double iecState1_[kIecStateSize] = {}, iecState2_[kIecStateSize] = {};
  double aGain_ = 1, cGain_ = 1;
  // Exponential F and S of the A-weighted mean square: the detectors'
  // factors, their state (F1, [F2,] S1, [S2]) and the run's maxima since
  // the setup.
  DetectorCoefficients detectors_;
  double detState_[4] = {}, detMax_[4] = {};
  int detLanes_ = 1;
  std::atomic<bool> resetDetectorMax_{false};
  SecondSummaryRing seconds_;
  SecondAccumulator secondAcc_{seconds_};
  std::int32_t rateFactor_ = 1;  // sample counts of 48 kHz times this

  double q;
  bool IsLeqFull = false;
  std::unique_ptr<TdBFilter> hDBFilter1, hDBFilter2;
  bool useSecond = false, doTwo = false;
  std::int32_t filterPeak = kWeightingC, filterLeq = kWeightingA;
  std::vector<double> aLeq1, aLeq2;
  // Squared peak stream of the last maxpeakIndex + 1 samples (pairs in
  // two-microphone mode).
  std::vector<double> PeakArray1;
  std::int32_t peakIndex = 0, peakRemove = 0, maxpeakIndex = kPeakArrayLength - 1;
  std::int32_t peakWindow = 0;  // N_p
  double peakVal1 = 0, peakVal2 = 0, peakMax1 = 0, peakMax2 = 0;
  double leqLatch1 = 0, leqLatch2 = 0;
  std::int32_t leq125Index = 0;
  std::int32_t leqIndex = 0;
  bool leqWrap = false;
  double leqLatch = 0;
  std::int32_t leqRemove = 0;
  std::int32_t maxLeqIndex = kMaxLeqIndex;
  std::int32_t leqSamples = 0, leqSamplesAktuell = 0, leqSamplesTotal = 0;
  double leqKLatch1 = 0, leqKLatch2 = 0;
  std::int32_t leqKRemove = 0, leqKSamples = 0, leqKSamplesAktuell = 0;
  double leq120Latch = 0;
  double leqFullLatch = 0;
  std::int32_t leqFullSamples = 0;
  // Squared Leq stream of channel 1 over the last second; in two-microphone
  // mode pairs of it and the squared peak stream of channel 2.
  std::vector<double> rmsDaten;
  std::int32_t rmsAdd = 0, rmsRemove = 0, rmsOffset = 0, maxRMSDatenIndex = 0;
  double rmsSlow = 0, rmsFast = 0, rmsSlowV = 0;
  // Exact zeros at the end of the squared streams so far: channel 1's peak
  // and Leq stream, channel 2's peak stream.
  std::int64_t zeroRunPeak1 = 0, zeroRunPeak2 = 0, zeroRunLeq1 = 0;
  std::int32_t samplesPerSecond = 0, leqBuffer = 6000;
  SampleRings::RingReader ringReader_;  // `lastReadPos` and the ring resets it belongs to
  bool is441 = false;
  double leqOffsetDb = 0, peakOffsetDb = 0;
  double leqEnergyScale = 0;  // 10^(Leq offset / q) / leqBuffer
  double oldPeakVal = 0, peakFaktorImpulse = 0;
  bool peakHold = false;
  bool valueCompleted = false;  // a 125-ms value was completed in this tick
  // Correction sums: A, C, unweighted of channel 1, then of channel 2.
  double korrLA = 0, korrLC = 0, korrLF = 0, korrLVA = 0, korrLVC = 0, korrLVF = 0;
  std::int64_t korrCount = 0;
  bool isKorr = false;
  // Published copies and the request flag, under the engine mutex.
  double kLA = 0, kLC = 0, kLF = 0, kLVA = 0, kLVC = 0, kLVF = 0;
  std::int64_t kCount = 0;
  bool isK = false;
};

}  // namespace sv
