#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace sv {

class MainCommandPoster;

// Samples in the pink-noise table: 4 s at 48 kHz.
inline constexpr std::int32_t kPinkTableLength = 192000;

// Sample types an output block can have; the integer values are the ASIO
// channel-info codes.
enum class OutSampleType : std::int32_t {
  Float32 = 3,
  Float64 = 4,
  Int16 = 16,
  Int24 = 17,  // packed in three little-endian bytes
  Int32 = 18,
};

// True for the codes above.
bool IsSupportedOutType(std::int32_t asioType);

// Fills `Daten` with pink noise made from `uniform` draws in [0, 1): six
// one-pole stages, ten warm-up steps, then peak-normalised to 1.0.
void makePink(std::vector<double>& Daten, const std::function<double()>& uniform);

// The pink-noise source every output path plays: the table, the play
// position and the output gain.
//
// `OutGain` is written by the main thread and read by the fill routines on
// the driver/render threads under the output lock. `PinkPos` is advanced
// only by the one path that plays.
class PinkNoise {
 public:
  // Table from a generator seeded from the clock; -60 dB.
  PinkNoise();
  // Reproducible table (tests).
  explicit PinkNoise(std::uint64_t seed);
  PinkNoise(const PinkNoise&) = delete;
  PinkNoise& operator=(const PinkNoise&) = delete;

  const std::vector<double>& PinkTable() const { return PinkTable_; }

  // `OutLevelDB` = round(DB), `OutGain` = 10^(DB/20); posts code 16 when a
  // poster is given.
  void SetLevel(double DB, MainCommandPoster* poster = nullptr);
  int OutLevelDB() const { return OutLevelDB_.load(std::memory_order_relaxed); }
  double OutGain() const;

  std::int32_t PinkPos() const { return PinkPos_.load(std::memory_order_relaxed); }
  void SetPinkPos(std::int32_t pos);

  // Writes `frames` frames of `channels` interleaved channels (the same
  // value on every channel) of table × `OutGain` in `type`, advancing
  // `PinkPos` once per frame. Integers: round(x × full scale) with full
  // scale 32767, 8388607 or 2147483647, clamped to the type's range.
  // Allocates nothing; reads `OutGain` once under the output lock.
  void FillBlock(OutSampleType type, void* dest, std::int32_t frames, std::int32_t channels);

 private:
  std::vector<double> PinkTable_;
  std::atomic<std::int32_t> PinkPos_{0};
  std::atomic<int> OutLevelDB_{-60};
  mutable std::mutex outLock_;
  double OutGain_ = 0.001;
};

}  // namespace sv
