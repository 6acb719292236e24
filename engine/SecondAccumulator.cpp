#include "engine/SecondAccumulator.h"

#include <algorithm>
#include <limits>

namespace sv {
namespace {

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

}  // namespace

void SecondAccumulator::Restart(std::int32_t rate, std::int32_t peakWindowSamples,
                                std::optional<std::int64_t> firstSampleUnixMs) {
  if (open_) Close(SecondSummary::kEnd);
  rate_ = rate;
  peakWindow_ = peakWindowSamples;
  anchorUnits_.reset();
  if (firstSampleUnixMs) anchorUnits_ = *firstSampleUnixMs * rate;
  framesSinceRestart_ = 0;
  haveLast_ = false;
  pendingFlags_ = SecondSummary::kStart;
}

void SecondAccumulator::BeginTick(std::int64_t tickUnixMs, std::int32_t n) {
  if (!Running() || n <= 0) return;
  const std::int64_t start =
      anchorUnits_ ? *anchorUnits_ + 1000 * framesSinceRestart_ : tickUnixMs * rate_ - 1000LL * n;
  if (!anchorUnits_ && haveLast_ && start - lastEndUnits_ >= kGapMs * rate_) {
    if (open_) Close(SecondSummary::kGap);
    pendingFlags_ |= SecondSummary::kGap;
  }
  nextUnits_ = start;
  if (open_) {
    const std::int64_t left = CeilDiv((rec_.t + 1) * UnitsPerSecond() - start, 1000);
    if (left <= 0) {
      // The rest of the second brought no sample (a hole shorter than a
      // gap: the jitter of the driver's blocks); it counts as complete.
      Close(0);
    } else {
      framesLeft_ = static_cast<std::int32_t>(
          std::min<std::int64_t>(left, std::numeric_limits<std::int32_t>::max()));
    }
  }
}

void SecondAccumulator::IdleTick(std::int64_t tickUnixMs) {
  if (!Running() || anchorUnits_ || !open_ || !haveLast_) return;
  if (tickUnixMs * rate_ - lastEndUnits_ < kGapMs * rate_) return;
  Close(SecondSummary::kGap);
  pendingFlags_ |= SecondSummary::kGap;
}

std::int32_t SecondAccumulator::FramesInSecond() {
  if (!Running()) return std::numeric_limits<std::int32_t>::max();
  if (!open_) Open();
  return framesLeft_;
}

void SecondAccumulator::Open() {
  const std::int64_t ups = UnitsPerSecond();
  std::int64_t s = nextUnits_ >= 0 ? nextUnits_ / ups : -CeilDiv(-nextUnits_, ups);
  if (haveClosed_) s = std::max(s, lastClosedCut_ ? lastClosed_ : lastClosed_ + 1);
  rec_ = SecondSummary{};
  rec_.t = s;
  rec_.rate = rate_;
  rec_.peakWindowSamples = peakWindow_;
  rec_.flags = pendingFlags_;
  // A first second whose first sample lies at its start holds its full audio.
  if (nextUnits_ <= s * ups) rec_.flags &= ~SecondSummary::kStart;
  pendingFlags_ = 0;
  sumA_ = sumC_ = sumZ_ = 0;
  open_ = true;
  const std::int64_t left = CeilDiv((s + 1) * ups - nextUnits_, 1000);
  framesLeft_ = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(left, 1, std::numeric_limits<std::int32_t>::max()));
}

void SecondAccumulator::Add(std::int32_t frames, const SecondPart& part) {
  if (frames <= 0 || !Running()) return;
  if (!open_) Open();
  rec_.frames += frames;
  sumA_ += part.sumA;
  sumC_ += part.sumC;
  sumZ_ += part.sumZ;
  rec_.lcPeakEnergy = std::max(rec_.lcPeakEnergy, part.peak);
  rec_.lafMax = std::max(rec_.lafMax, part.laf);
  rec_.lasMax = std::max(rec_.lasMax, part.las);
  rec_.clipped += part.clipped;
  nextUnits_ += 1000LL * frames;
  lastEndUnits_ = nextUnits_;
  haveLast_ = true;
  framesSinceRestart_ += frames;
  framesLeft_ -= frames;
  if (framesLeft_ <= 0) Close(0);
}

void SecondAccumulator::Finish() {
  if (open_) Close(framesLeft_ > 0 ? SecondSummary::kEnd : 0);
}

void SecondAccumulator::Close(std::uint32_t flags) {
  open_ = false;
  // A second without samples has no summary.
  if (rec_.frames <= 0) return;
  rec_.flags |= flags;
  const double n = rec_.frames;
  rec_.meanSquareA = sumA_ / n;
  rec_.meanSquareC = sumC_ / n;
  rec_.meanSquareZ = sumZ_ / n;
  ring_.Push(rec_);
  haveClosed_ = true;
  lastClosed_ = rec_.t;
  lastClosedCut_ = (rec_.flags & (SecondSummary::kGap | SecondSummary::kEnd)) != 0;
}

}  // namespace sv
