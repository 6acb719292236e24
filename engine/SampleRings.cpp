#include "engine/SampleRings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace sv {
namespace {

double* ZeroedDoubles(std::size_t count) {
  void* p = std::calloc(count, sizeof(double));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<double*>(p);
}

}  // namespace

void SampleRings::FreeDeleter::operator()(double* p) const {
  std::free(p);
}

void RecordRing::FreeDeleter::operator()(double* p) const {
  std::free(p);
}

SampleRings::SampleRings()
    : measRing_(ZeroedDoubles(kMaxSampleRingLength)),
      refRing_(ZeroedDoubles(kMaxSampleRingLength)) {}

void SampleRings::CopyOut(const double* ring, std::int32_t start, std::int32_t count, double* out,
                          std::int32_t length) {
  if (count <= 0) return;
  const std::int32_t first = std::min(count, length - start);
  std::memcpy(out, ring + start, sizeof(double) * static_cast<std::size_t>(first));
  if (first < count) {
    std::memcpy(out + first, ring, sizeof(double) * static_cast<std::size_t>(count - first));
  }
}

void RecordRing::Restart() {
  if (!exists_.load(std::memory_order_acquire)) {
    buffer_.reset(ZeroedDoubles(kMaxRecordRingLength));
    RecordRingWriteIndex.store(0, std::memory_order_relaxed);
    exists_.store(true, std::memory_order_release);
    return;
  }
  clearRequested_.store(true, std::memory_order_release);
}

void RecordRing::SetSampleRate(std::int32_t sampleRate) {
  const std::int32_t length = RateFactor(sampleRate) * RecordRingLength;
  if (length == length_.load(std::memory_order_relaxed)) return;
  length_.store(length, std::memory_order_release);
  // The writer empties the ring before its next copy, as after an audio start.
  clearRequested_.store(true, std::memory_order_release);
}

bool RecordRing::Append(const double* samples, std::int32_t count) {
  const std::int32_t length = length_.load(std::memory_order_relaxed);
  if (!exists_.load(std::memory_order_acquire) || count < 0 || count >= length) {
    return false;
  }
  std::int32_t index = RecordRingWriteIndex.load(std::memory_order_relaxed);
  if (clearRequested_.exchange(false, std::memory_order_acq_rel)) {
    std::fill_n(buffer_.get(), length, 0.0);
    index = 0;
  }
  const std::int32_t first = std::min(count, length - index);
  std::memcpy(buffer_.get() + index, samples, sizeof(double) * static_cast<std::size_t>(first));
  if (first < count) {
    std::memcpy(buffer_.get(), samples + first,
                sizeof(double) * static_cast<std::size_t>(count - first));
  }
  RecordRingWriteIndex.store((index + count) % length, std::memory_order_release);
  return true;
}

}  // namespace sv
