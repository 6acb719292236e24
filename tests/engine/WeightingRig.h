#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/LevelSnapshot.h"
#include "engine/SampleIntake.h"
#include "engine/SampleRings.h"
#include "engine/SecondSummary.h"
#include "engine/TCalcer.h"
#include "platform/TDateTime.h"

namespace sv::test {

// The level calculation at any rate, on a simulated clock in whole
// milliseconds of Unix time: samples go in through the intake in blocks as
// a driver gives them, a tick follows every `tickMs`.
class WeightingRig {
 public:
  WeightingRig(std::int32_t rate, bool twoMics, FrequencyWeighting weighting,
               std::int64_t startUnixMs = 1780000000000LL,
               std::optional<std::int64_t> sampleClock = std::nullopt)
      : rate_(rate), two_(twoMics), unixMs_(startUnixMs) {
    rings_ = std::make_unique<SampleRings>();
    rings_->SetChannelMode(twoMics ? kChannelModeTwo : kChannelModeOne);
    rings_->SetSampleRate(rate);
    intake_ = std::make_unique<SampleIntake>(*rings_, nullptr);
    calcer_ = std::make_unique<TCalcer>(*rings_, nullptr, state_, nullptr);
    params_.samplesPerSecond = rate;
    params_.weighting = weighting;
    params_.peakWindowSamples = 2;
    params_.peakWeighting = kWeightingC;
    params_.leqWeighting = kWeightingA;
    params_.leqSamples = CalcerParameters::WindowValues(-1800);
    params_.leqKSamples = 8;
    params_.sampleClockUnixMs = sampleClock;
    calcer_->SetParameters(params_);
    calcer_->ResetCalculation();
    Tick();
  }

  CalcerParameters& Params() { return params_; }
  void Reconfigure() {
    calcer_->SetParameters(params_);
    calcer_->ResetCalculation();
    Tick();
  }

  // Writes one driver block (channel 2 only with two microphones).
  void Write(const double* ch1, const double* ch2, int n) {
    for (int s = 0; s < n; s += 256) {
      const int m = std::min(256, n - s);
      intake_->ConvertAsioBlock(kAsioTypeFloat64, ch1 + s, two_ ? ch2 + s : nullptr, m);
    }
  }
  void Tick(std::int64_t ms = 25) {
    calcer_->Tick(TickTime{At(unixMs_), At(unixMs_)});
    unixMs_ += ms;
  }
  // `x` (and `y` for channel 2) in ticks of `perTick` samples, one tick of
  // `tickMs` after each.
  void Feed(const std::vector<double>& x, const std::vector<double>* y = nullptr, int perTick = -1,
            std::int64_t tickMs = 25) {
    if (perTick < 0) perTick = static_cast<int>(rate_ * tickMs / 1000);
    for (std::size_t s = 0; s < x.size(); s += static_cast<std::size_t>(perTick)) {
      const int n = static_cast<int>(std::min<std::size_t>(perTick, x.size() - s));
      Write(x.data() + s, y ? y->data() + s : nullptr, n);
      unixMs_ += tickMs - 25;
      Tick();
    }
  }
  LevelSnapshot Snap() {
    std::lock_guard lock(state_.engineMutex);
    return state_.levelSnapshot;
  }
  std::vector<SecondSummary> Seconds() {
    std::vector<SecondSummary> out;
    SecondSummary s;
    while (calcer_->PopSecond(s)) out.push_back(s);
    return out;
  }
  TCalcer& Calcer() { return *calcer_; }
  std::int64_t UnixMs() const { return unixMs_; }
  void SetUnixMs(std::int64_t ms) { unixMs_ = ms; }

  static TDateTime At(std::int64_t unixMs) {
    return kUnixEpoch + static_cast<double>(unixMs) / kMsPerDay;
  }

 private:
  std::int32_t rate_;
  bool two_;
  std::int64_t unixMs_;
  std::unique_ptr<SampleRings> rings_;
  std::unique_ptr<SampleIntake> intake_;
  EngineState state_;
  std::unique_ptr<TCalcer> calcer_;
  CalcerParameters params_;
};

}  // namespace sv::test
