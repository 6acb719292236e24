/*
 * Allocates the zero-filled sample rings, copies wrapped stretches out of them, and runs the
 * record ring. Restart and Append cooperate through flags: Restart asks for a clear, and the
 * appending thread carries it out before it copies new samples.
 */
#include "engine/SampleRings.h"

#include <algorithm>
#include <cstring>

namespace sv {

SampleRings::SampleRings()
    : measRing_(new double[SampleRingLength]()), refRing_(new double[SampleRingLength]()) {}

void SampleRings::CopyOut(const double* ring, std::int32_t start, std::int32_t count, double* out) {
  if (count <= 0) return;
  // With start 719,990 and count 30, 10 samples come from the end and 20 from slot 0.
  const std::int32_t first = std::min(count, SampleRingLength - start);
  std::memcpy(out, ring + start, sizeof(double) * static_cast<std::size_t>(first));
  if (first < count) {
    std::memcpy(out + first, ring, sizeof(double) * static_cast<std::size_t>(count - first));
  }
}

void RecordRing::Restart() {
  if (!exists_.load(std::memory_order_acquire)) {
    buffer_.reset(new double[RecordRingLength]());
    RecordRingWriteIndex.store(0, std::memory_order_relaxed);
    // Set after the buffer, with release, so an Append that sees it true also sees the buffer.
    exists_.store(true, std::memory_order_release);
    return;
  }
  clearRequested_.store(true, std::memory_order_release);
}

bool RecordRing::Append(const double* samples, std::int32_t count) {
  if (!exists_.load(std::memory_order_acquire) || count < 0 || count >= RecordRingLength) {
    return false;
  }
  std::int32_t index = RecordRingWriteIndex.load(std::memory_order_relaxed);
  // Taking the request with an exchange serves it once; a count of 0 still clears.
  if (clearRequested_.exchange(false, std::memory_order_acq_rel)) {
    std::fill_n(buffer_.get(), RecordRingLength, 0.0);
    index = 0;
  }
  const std::int32_t first = std::min(count, RecordRingLength - index);
  std::memcpy(buffer_.get() + index, samples, sizeof(double) * static_cast<std::size_t>(first));
  if (first < count) {
    std::memcpy(buffer_.get(), samples + first,
                sizeof(double) * static_cast<std::size_t>(count - first));
  }
  RecordRingWriteIndex.store((index + count) % RecordRingLength, std::memory_order_release);
  return true;
}

}  // namespace sv
