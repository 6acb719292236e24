#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace sv {

// One second of the measurement channel as the level calculation saw it,
// for the run history. Levels are mean squares of full-scale samples
// (full scale = 1): no calibration, no correction, no exchange rate. The
// weightings are those the calculation runs with (fixed or IEC).
struct SecondSummary {
  // Why a second does not hold its full audio (bits of `flags`).
  static constexpr std::uint32_t kStart =
      1;  // the calculation started (set-up) after the second began
  static constexpr std::uint32_t kGap =
      2;  // the audio stopped or resumed in it (250 ms or more missing)
  static constexpr std::uint32_t kEnd = 4;  // a set-up or the end of the input cut it short

  std::int64_t t = 0;       // Unix time (UTC) of the second's start, whole seconds
  std::int32_t frames = 0;  // samples of the measurement channel counted in it
  std::int32_t rate = 0;    // the sample rate they were taken at
  std::uint32_t flags = 0;  // 0: the second holds its full audio
  double meanSquareA = 0;   // A-weighted
  double meanSquareC = 0;   // C-weighted
  double meanSquareZ = 0;   // unweighted
  // The largest peak-window sum of the second (the engine's LCpeak
  // quantity: the peak stream of the preset, C in the DIN preset, summed over
  // `peakWindowSamples` samples, as LevelSnapshot::peakEnergy1 before its
  // hold). Its level is 20 log10(sqrt(lcPeakEnergy / peakWindowSamples)) plus
  // the peak offset.
  double lcPeakEnergy = 0;
  std::int32_t peakWindowSamples = 0;
  double lafMax = 0;  // largest exponential F (125 ms) A-weighted mean square
  double lasMax = 0;  // largest exponential S (1 s) A-weighted mean square
  // Samples counted as clipped by the meters' rule (x^2 above kClipSquare,
  // one microphone only), at `rate` (the meters' ClipCounter counts 48-kHz
  // samples, so at 96 kHz it counts half of these).
  std::int64_t clipped = 0;

  bool Complete() const { return flags == 0; }
};

// A bounded single-producer/single-consumer queue of second summaries: the
// calculation tick pushes (never blocks, never allocates; a push into a full
// queue is dropped and counted), one non-real-time reader pops.
class SecondSummaryRing {
 public:
  static constexpr std::size_t kCapacity = 1024;  // 17 minutes of seconds

  // Producer.
  bool Push(const SecondSummary& s) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    if (head - tail >= kCapacity) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    slots_[head % kCapacity] = s;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  // Consumer.
  bool Pop(SecondSummary& out) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    if (tail == head) return false;
    out = slots_[tail % kCapacity];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  // Summaries dropped because the reader fell behind by a full queue.
  std::uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  std::array<SecondSummary, kCapacity> slots_{};
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace sv
