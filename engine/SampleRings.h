#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace sv {

// Slots of `MeasRing` and `RefRing`: 15 s at 48 kHz, 16.3 s at 44.1 kHz.
inline constexpr std::int32_t SampleRingLength = 720000;
// Slots of `RecordRing`: 20 s at 48 kHz.
inline constexpr std::int32_t RecordRingLength = 960000;

// `ChannelMode` values. Two microphones are 3, not 2; 0 until audio first runs.
inline constexpr std::int32_t kChannelModeNone = 0;
inline constexpr std::int32_t kChannelModeOne = 1;
inline constexpr std::int32_t kChannelModeTwo = 3;

// The hand-over between the sound-card drivers and the level engine.
//
// Contract (single writer, many readers, no locks):
//  - Exactly one intake path writes at a time. It reads `RingWriteIndex`
//    (WriteIndexForWriter), stores converted samples with plain stores into
//    MeasRing() (and RefRing() at the same index when ChannelMode() is 3),
//    advances its local index with WrapIndex, and after the whole block
//    publishes the local index once with PublishWriteIndex (release).
//  - A reader keeps its own `lastReadPos`. Each pass it takes one snapshot
//    with SnapshotWriteIndex (acquire), computes NewSampleCount, reads that
//    many samples from `lastReadPos` on (CopyOut handles the wrap) and
//    advances `lastReadPos` to the snapshot. Readers never write the rings.
//  - A reader that falls more than a ring length behind reads overwritten
//    data; nothing detects it. Resetting a reader means lastReadPos =
//    SnapshotWriteIndex(), so it starts with the next block.
//  - Every audio start sets the write index back to 0. A position from
//    before that points at stale samples, so a reader also keeps the ring's
//    reset count (`RingReader`): NewSamples re-aligns it at 0 when the ring
//    was reset since its last pass, whoever asked the reader to reset and
//    when.
//  - Audio start: stop the intake, SetChannelMode, ResetWriteIndex, tell the
//    readers to reset, start the intake.
//  - In one-microphone mode `RefRing` keeps whatever it last held; readers
//    must not use it.
// The rings are allocated once, zero-filled, and never resized, so pointers
// from MeasRing()/RefRing() stay valid for the object's life.
class SampleRings {
 public:
  SampleRings();
  SampleRings(const SampleRings&) = delete;
  SampleRings& operator=(const SampleRings&) = delete;

  double* MeasRing() { return measRing_.get(); }
  const double* MeasRing() const { return measRing_.get(); }
  double* RefRing() { return refRing_.get(); }
  const double* RefRing() const { return refRing_.get(); }

  // Writer side: the index of the next slot to write.
  std::int32_t WriteIndexForWriter() const {
    return RingWriteIndex.load(std::memory_order_relaxed);
  }
  // Writer side: one publish per block, after all sample stores.
  void PublishWriteIndex(std::int32_t next) {
    RingWriteIndex.exchange(next, std::memory_order_release);
  }
  // Reader side: one snapshot per pass; samples before it are readable.
  std::int32_t SnapshotWriteIndex() const { return RingWriteIndex.load(std::memory_order_acquire); }
  // Audio start, while no intake runs. Readers see the reset through the
  // reset count, even if their reset request comes later.
  void ResetWriteIndex() {
    const std::uint32_t g = resetCount_.load(std::memory_order_relaxed);
    resetCount_.store(g + 1, std::memory_order_relaxed);  // odd: resetting
    std::atomic_thread_fence(std::memory_order_release);
    RingWriteIndex.store(0, std::memory_order_relaxed);
    resetCount_.store(g + 2, std::memory_order_release);
  }

  // A reader's place in the ring: its `lastReadPos` and the reset count it
  // belongs to.
  struct RingReader {
    std::int32_t lastReadPos = 0;
    std::uint32_t resets = 0;
  };
  // Reader side: the write index and the reset count it belongs to, taken
  // together (never blocks; a reset takes a few stores).
  struct Snapshot {
    std::int32_t writeIndex = 0;
    std::uint32_t resets = 0;
  };
  Snapshot TakeSnapshot() const {
    for (;;) {
      const std::uint32_t g1 = resetCount_.load(std::memory_order_acquire);
      if (g1 & 1u) continue;
      const std::int32_t index = RingWriteIndex.load(std::memory_order_acquire);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (resetCount_.load(std::memory_order_relaxed) == g1) return Snapshot{index, g1};
    }
  }
  // Resets a reader: it starts with the next block.
  void Align(RingReader& r) const {
    const Snapshot s = TakeSnapshot();
    r.lastReadPos = s.writeIndex;
    r.resets = s.resets;
  }
  // The samples `r` may read from r.lastReadPos on. A reader from before the
  // last reset is re-aligned at slot 0 first: it reads the new samples, never
  // the stale ones behind its old position.
  std::int32_t NewSamples(RingReader& r) const {
    const Snapshot s = TakeSnapshot();
    if (s.resets != r.resets) {
      r.resets = s.resets;
      r.lastReadPos = 0;
    }
    return NewSampleCount(r.lastReadPos, s.writeIndex);
  }

  std::int32_t ChannelMode() const { return ChannelMode_.load(std::memory_order_acquire); }
  // Only through the audio restart: intake stopped, mode changed, started.
  void SetChannelMode(std::int32_t mode) { ChannelMode_.store(mode, std::memory_order_release); }

  static constexpr std::int32_t WrapIndex(std::int32_t next) {
    return next > SampleRingLength - 1 ? 0 : next;
  }
  // Samples written between `lastReadPos` and `snapshot`.
  static constexpr std::int32_t NewSampleCount(std::int32_t lastReadPos, std::int32_t snapshot) {
    std::int32_t count = snapshot - lastReadPos;
    return count < 0 ? count + SampleRingLength : count;
  }
  // Copies `count` samples of `ring` from `start` on, wrapping at the end.
  static void CopyOut(const double* ring, std::int32_t start, std::int32_t count, double* out);

 private:
  std::unique_ptr<double[]> measRing_;
  std::unique_ptr<double[]> refRing_;
  std::atomic<std::int32_t> RingWriteIndex{0};
  std::atomic<std::uint32_t> resetCount_{0};
  std::atomic<std::int32_t> ChannelMode_{kChannelModeNone};
};

// Unweighted copy of the measurement samples the level calculation consumed,
// for the recorder of limit violations. One writer (the calculation thread),
// one reader (the recorder).
//
// Contract: Restart() (audio start, any thread) asks for an empty ring; it
// allocates the buffer the first time and otherwise only flags the request.
// The writer performs the zero-fill and sets `RecordRingWriteIndex` to 0
// before its next Append, so the ring is never cleared under a writer. After
// each Append the new `RecordRingWriteIndex` is published with release; the
// reader snapshots it with acquire and reads the slots before it.
class RecordRing {
 public:
  RecordRing() = default;
  RecordRing(const RecordRing&) = delete;
  RecordRing& operator=(const RecordRing&) = delete;

  void Restart();
  bool Exists() const { return exists_.load(std::memory_order_acquire); }

  // Writer: appends `count` samples (one copy, or two at the wrap). Returns
  // false and writes nothing when the ring does not exist or `count` is not
  // below the ring length.
  bool Append(const double* samples, std::int32_t count);

  // Reader side.
  std::int32_t SnapshotWriteIndex() const {
    return RecordRingWriteIndex.load(std::memory_order_acquire);
  }
  const double* Data() const { return buffer_.get(); }
  static constexpr std::int32_t Length() { return RecordRingLength; }

 private:
  std::unique_ptr<double[]> buffer_;
  std::atomic<bool> exists_{false};
  std::atomic<bool> clearRequested_{false};
  std::atomic<std::int32_t> RecordRingWriteIndex{0};
};

}  // namespace sv
