#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/SampleRates.h"

namespace sv {

// Slots of `MeasRing` and `RefRing`: 15 s at 48 kHz, 16.3 s at 44.1 kHz.
inline constexpr std::int32_t SampleRingLength = 720000;
// Slots of `RecordRing`: 20 s at 48 kHz.
inline constexpr std::int32_t RecordRingLength = 960000;
// At 96 kHz both rings hold as many seconds as at 48 kHz: twice the slots.
inline constexpr std::int32_t kMaxSampleRingLength = kRateFactor96k * SampleRingLength;
inline constexpr std::int32_t kMaxRecordRingLength = kRateFactor96k * RecordRingLength;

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
//    readers to reset, start the intake. An input that runs at 96 kHz calls
//    SetSampleRate before its driver starts: the rings then use twice the
//    slots (Length()), so they hold the same 15 s. Writers and readers take
//    the length with the write index (a reader's snapshot carries it).
//  - In one-microphone mode `RefRing` keeps whatever it last held; readers
//    must not use it.
// The rings are allocated once for the longest length, zero-filled, and
// never resized, so pointers from MeasRing()/RefRing() stay valid for the
// object's life (the slots beyond the 48-kHz length are only touched at
// 96 kHz).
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
  void ResetWriteIndex() { Reset(length_.load(std::memory_order_relaxed), SampleRate()); }
  // Audio start, while no intake runs: the rate the input delivers; the
  // rings take its length and start over as with ResetWriteIndex.
  void SetSampleRate(std::int32_t sampleRate) {
    Reset(RateFactor(sampleRate) * SampleRingLength, sampleRate);
  }
  // The rate given with SetSampleRate (48,000 until then).
  std::int32_t SampleRate() const { return rate_.load(std::memory_order_acquire); }
  // The slots in use (SampleRingLength, or twice that at 96 kHz). Writers
  // read it with WriteIndexForWriter; readers take it from their snapshot.
  std::int32_t Length() const { return length_.load(std::memory_order_acquire); }

  // A reader's place in the ring: its `lastReadPos`, the reset count it
  // belongs to and the ring length of that reset.
  struct RingReader {
    std::int32_t lastReadPos = 0;
    std::uint32_t resets = 0;
    std::int32_t length = SampleRingLength;
  };
  // Reader side: the write index, the reset count and the length it belongs
  // to, taken together (never blocks; a reset takes a few stores).
  struct Snapshot {
    std::int32_t writeIndex = 0;
    std::uint32_t resets = 0;
    std::int32_t length = SampleRingLength;
  };
  Snapshot TakeSnapshot() const {
    for (;;) {
      const std::uint32_t g1 = resetCount_.load(std::memory_order_acquire);
      if (g1 & 1u) continue;
      const std::int32_t index = RingWriteIndex.load(std::memory_order_acquire);
      const std::int32_t length = length_.load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (resetCount_.load(std::memory_order_relaxed) == g1) return Snapshot{index, g1, length};
    }
  }
  // Resets a reader: it starts with the next block.
  void Align(RingReader& r) const {
    const Snapshot s = TakeSnapshot();
    r.lastReadPos = s.writeIndex;
    r.resets = s.resets;
    r.length = s.length;
  }
  // The samples `r` may read from r.lastReadPos on. A reader from before the
  // last reset is re-aligned at slot 0 first: it reads the new samples, never
  // the stale ones behind its old position.
  std::int32_t NewSamples(RingReader& r) const {
    const Snapshot s = TakeSnapshot();
    if (s.resets != r.resets) {
      r.resets = s.resets;
      r.lastReadPos = 0;
      r.length = s.length;
    }
    return NewSampleCount(r.lastReadPos, s.writeIndex, r.length);
  }

  std::int32_t ChannelMode() const { return ChannelMode_.load(std::memory_order_acquire); }
  // Only through the audio restart: intake stopped, mode changed, started.
  void SetChannelMode(std::int32_t mode) { ChannelMode_.store(mode, std::memory_order_release); }

  // The index after `next` - 1 in a ring of `length` slots.
  static constexpr std::int32_t WrapIndex(std::int32_t next,
                                          std::int32_t length = SampleRingLength) {
    return next > length - 1 ? 0 : next;
  }
  // Samples written between `lastReadPos` and `snapshot`.
  static constexpr std::int32_t NewSampleCount(std::int32_t lastReadPos, std::int32_t snapshot,
                                               std::int32_t length = SampleRingLength) {
    std::int32_t count = snapshot - lastReadPos;
    return count < 0 ? count + length : count;
  }
  // Copies `count` samples of `ring` from `start` on, wrapping at the end.
  static void CopyOut(const double* ring, std::int32_t start, std::int32_t count, double* out,
                      std::int32_t length = SampleRingLength);

 private:
  struct FreeDeleter {
    void operator()(double* p) const;
  };
  void Reset(std::int32_t length, std::int32_t sampleRate) {
    const std::uint32_t g = resetCount_.load(std::memory_order_relaxed);
    resetCount_.store(g + 1, std::memory_order_relaxed);  // odd: resetting
    std::atomic_thread_fence(std::memory_order_release);
    RingWriteIndex.store(0, std::memory_order_relaxed);
    length_.store(length, std::memory_order_relaxed);
    rate_.store(sampleRate, std::memory_order_relaxed);
    resetCount_.store(g + 2, std::memory_order_release);
  }

  // calloc: the pages beyond the 48-kHz length stay untouched (and cost no
  // memory) until a 96-kHz input writes them.
  std::unique_ptr<double[], FreeDeleter> measRing_;
  std::unique_ptr<double[], FreeDeleter> refRing_;
  std::atomic<std::int32_t> RingWriteIndex{0};
  std::atomic<std::uint32_t> resetCount_{0};
  std::atomic<std::int32_t> length_{SampleRingLength};
  std::atomic<std::int32_t> rate_{48000};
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
  // Writer (the calculation's set-up): the ring holds the same 20 s at the
  // rate the input runs at; a change of length empties it first.
  void SetSampleRate(std::int32_t sampleRate);

  // Writer: appends `count` samples (one copy, or two at the wrap). Returns
  // false and writes nothing when the ring does not exist or `count` is not
  // below the ring length.
  bool Append(const double* samples, std::int32_t count);

  // Reader side.
  std::int32_t SnapshotWriteIndex() const {
    return RecordRingWriteIndex.load(std::memory_order_acquire);
  }
  const double* Data() const { return buffer_.get(); }
  // Slots in use: RecordRingLength, or twice that at 96 kHz.
  std::int32_t Length() const { return length_.load(std::memory_order_acquire); }

 private:
  struct FreeDeleter {
    void operator()(double* p) const;
  };
  std::unique_ptr<double[], FreeDeleter> buffer_;
  std::atomic<std::int32_t> length_{RecordRingLength};
  std::atomic<bool> exists_{false};
  std::atomic<bool> clearRequested_{false};
  std::atomic<std::int32_t> RecordRingWriteIndex{0};
};

}  // namespace sv
