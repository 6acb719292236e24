#pragma once

#include <cstdint>
#include <optional>

#include "engine/SecondSummary.h"

namespace sv {

// What a run of samples inside one second adds to its summary.
struct SecondPart {
  double sumA = 0, sumC = 0, sumZ = 0;  // sums of squares (full scale 1)
  double peak = 0;                      // largest peak-window sum
  double laf = 0, las = 0;              // largest F and S mean squares
  std::int64_t clipped = 0;
};

// Places the calculation's samples in Unix seconds and builds one
// SecondSummary per second into a ring. The calculation thread alone calls
// it; it allocates nothing.
//
// Where a sample belongs:
//  - Live (no sample clock): a tick's new samples are placed so that the
//    last one ends at the tick's UTC time, one sample period apart. Each
//    sample counts in the second its placement starts in, but never in a
//    second already closed complete (a tick's samples that reach back into
//    one go to the second after it). A second thus holds the samples of the
//    ticks in it: the rate give or take the jitter of the driver's blocks.
//    The placement follows the tick clock anew each tick, so the audio
//    clock's drift never accumulates.
//  - Sample-clocked (the offline analysis): the first sample after a set-up
//    starts at the given instant and each sample follows the one before by
//    exactly one period, so seconds follow the sample count.
// A second is closed when a sample falls past its end; it is pushed then.
// Seconds without any sample get no summary.
//
// Marks (SecondSummary::flags):
//  - kStart: the first second after a set-up (run start, audio restart,
//    reset), unless its first sample lies at the second's start.
//  - kGap: 250 ms or more without samples, at either side of the hole: the
//    second the audio stopped in (closed once the tick clock is 250 ms past
//    the last sample) and the one it resumed in.
//  - kEnd: a set-up, or the end of the input (Finish), closed the second
//    before its end.
// A second cut in two by a gap or a set-up may appear twice, each part
// marked.
class SecondAccumulator {
 public:
  static constexpr std::int64_t kGapMs = 250;

  explicit SecondAccumulator(SecondSummaryRing& ring) : ring_(ring) {}

  // A set-up: the open second ends (kEnd); the next samples start anew at
  // `rate`. With `firstSampleUnixMs` the seconds follow the sample count
  // from that instant; without, the tick clock.
  void Restart(std::int32_t rate, std::int32_t peakWindowSamples,
               std::optional<std::int64_t> firstSampleUnixMs);
  // A tick at `tickUnixMs` with `n` new samples.
  void BeginTick(std::int64_t tickUnixMs, std::int32_t n);
  // A tick without new samples: a second the audio stopped in is closed
  // once the tick clock is kGapMs past its last sample.
  void IdleTick(std::int64_t tickUnixMs);
  // Samples from the next one on that still fall into one second (at least
  // 1). The caller adds at most that many with one Add.
  std::int32_t FramesInSecond();
  // The next `frames` samples (inside one second) and what they add.
  void Add(std::int32_t frames, const SecondPart& part);
  // The input ended (the offline analysis): the open second is pushed, cut
  // short unless it ended exactly.
  void Finish();

  bool Running() const { return rate_ > 0; }

 private:
  std::int64_t UnitsPerSecond() const { return 1000LL * rate_; }
  void Open();
  void Close(std::uint32_t flags);

  SecondSummaryRing& ring_;
  std::int32_t rate_ = 0;
  std::int32_t peakWindow_ = 0;
  // Times in units of 1/(1000 * rate) s (milliseconds times the rate), so
  // that every sample lies on a whole number: one sample is 1000 units.
  std::optional<std::int64_t> anchorUnits_;  // sample clock: the first sample
  std::int64_t framesSinceRestart_ = 0;
  std::int64_t nextUnits_ = 0;  // where the next sample starts
  std::int64_t lastEndUnits_ = 0;
  bool haveLast_ = false;  // a sample was placed since the set-up
  bool open_ = false;
  std::int32_t framesLeft_ = 0;  // samples still to come in the open second
  std::uint32_t pendingFlags_ = 0;
  bool haveClosed_ = false;
  std::int64_t lastClosed_ = 0;
  bool lastClosedCut_ = false;
  SecondSummary rec_;
  double sumA_ = 0, sumC_ = 0, sumZ_ = 0;
};

}  // namespace sv
