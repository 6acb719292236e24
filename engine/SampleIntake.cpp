#include "engine/SampleIntake.h"

#include <algorithm>
#include <cstring>

namespace sv {
namespace {

// Copies the bytes instead of casting the pointer, so p needs no alignment for T and the read
// breaks no aliasing rule.
template <typename T>
T LoadRaw(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// Reads sample `i` of a plain array of one source format.
struct Int16Source {
  static constexpr std::size_t kBytes = 2;
  static double At(const unsigned char* p) { return ConvertInt16(LoadRaw<std::int16_t>(p)); }
};
struct Int24Source {
  static constexpr std::size_t kBytes = 3;
  static double At(const unsigned char* p) { return ConvertInt24(p); }
};
struct Int32Source {
  static constexpr std::size_t kBytes = 4;
  static double At(const unsigned char* p) { return ConvertInt32(LoadRaw<std::int32_t>(p)); }
};
// Float samples pass through unscaled and unclamped, so values beyond full scale reach the rings
// as they are.
struct Float32Source {
  static constexpr std::size_t kBytes = 4;
  static double At(const unsigned char* p) { return LoadRaw<float>(p); }
};
struct Float64Source {
  static constexpr std::size_t kBytes = 8;
  static double At(const unsigned char* p) { return LoadRaw<double>(p); }
};

// Writes `frames` frames into the rings. A frame starts every `stride`
// samples; the measurement sample sits at `measOffset`, the reference sample
// at `refOffset` (negative: the reference ring gets silence). `meas` and `ref`
// may be different buffers (one buffer per channel).
template <typename Source>
void WriteFrames(SampleRings& rings, const void* meas, const void* ref, std::int32_t frames,
                 std::size_t stride, std::size_t measOffset, long refOffset, bool two) {
  const auto* m = static_cast<const unsigned char*>(meas);
  const auto* r = static_cast<const unsigned char*>(ref);
  double* measRing = rings.MeasRing();
  double* refRing = rings.RefRing();
  std::int32_t index = rings.WriteIndexForWriter();
  const std::int32_t length = rings.Length();
  const std::size_t step = stride * Source::kBytes;
  const unsigned char* mp = m + measOffset * Source::kBytes;
  const unsigned char* rp = refOffset < 0 ? nullptr : r + refOffset * Source::kBytes;
  // Runs up to the ring's end, so the index wraps once per run.
  for (std::int32_t done = 0; done < frames;) {
    const std::int32_t run = std::min(frames - done, length - index);
    double* mo = measRing + index;
    if (stride == 1) {  // one buffer per channel: a plain converting copy
      for (std::int32_t i = 0; i < run; ++i) mo[i] = Source::At(mp + i * Source::kBytes);
    } else {
      for (std::int32_t i = 0; i < run; ++i) mo[i] = Source::At(mp + i * step);
    }
    mp += run * step;
    if (two) {
      double* ro = refRing + index;
      if (rp) {
        if (stride == 1) {
          for (std::int32_t i = 0; i < run; ++i) ro[i] = Source::At(rp + i * Source::kBytes);
        } else {
          for (std::int32_t i = 0; i < run; ++i) ro[i] = Source::At(rp + i * step);
        }
        rp += run * step;
      } else {
        std::fill_n(ro, run, 0.0);
      }
    }
    index = SampleRings::WrapIndex(index + run, length);
    done += run;
  }
  rings.PublishWriteIndex(index);
}

template <typename Source>
void WriteInterleaved(SampleRings& rings, const void* data, std::int32_t frames,
                      std::int32_t channels, bool measOnSecond) {
  const bool two = rings.ChannelMode() == kChannelModeTwo;
  // A mono source has no reference: offset -1 makes WriteFrames fill the reference ring with zeros
  // in two-microphone mode.
  if (channels == 1) {
    WriteFrames<Source>(rings, data, data, frames, 1, 0, -1, two);
    return;
  }
  // For samples L0 R0 L1 R1 with measOnSecond, offset 1 and stride 2 pick R0 R1 for measurement
  // and L0 L1 for reference.
  const std::size_t measOffset = measOnSecond ? 1 : 0;
  const long refOffset = measOnSecond ? 0 : 1;
  WriteFrames<Source>(rings, data, data, frames, 2, measOffset, refOffset, two);
}

}  // namespace

double ConvertInt16(std::int16_t v) {
  return v * kInt16Scale;
}

// The 24-bit sign lands in bit 31, so the cast to int32 gives the sign without a separate
// extension. Bytes 00 00 40 become 0x40000000, about 0.5.
double ConvertInt24(const unsigned char* b) {
  const std::uint32_t u =
      (std::uint32_t{b[0]} << 8) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 24);
  return static_cast<std::int32_t>(u) * kInt32Scale;
}

double ConvertInt32(std::int32_t v) {
  return v * kInt32Scale;
}

bool SampleIntake::ConvertAsioBlock(std::int32_t vType, const void* measBuffer,
                                    const void* refBuffer, std::int32_t frames) {
  const bool two = rings_.ChannelMode() == kChannelModeTwo && refBuffer != nullptr;
  const long refOffset = two ? 0 : -1;
  if (frames <= 0 || measBuffer == nullptr) return false;
  switch (vType) {
    case kAsioTypeFloat32:
      WriteFrames<Float32Source>(rings_, measBuffer, refBuffer, frames, 1, 0, refOffset, two);
      return true;
    case kAsioTypeFloat64:
      WriteFrames<Float64Source>(rings_, measBuffer, refBuffer, frames, 1, 0, refOffset, two);
      return true;
    case kAsioTypeInt16:
      WriteFrames<Int16Source>(rings_, measBuffer, refBuffer, frames, 1, 0, refOffset, two);
      return true;
    case kAsioTypeInt24:
      WriteFrames<Int24Source>(rings_, measBuffer, refBuffer, frames, 1, 0, refOffset, two);
      return true;
    case kAsioTypeInt32:
      WriteFrames<Int32Source>(rings_, measBuffer, refBuffer, frames, 1, 0, refOffset, two);
      return true;
    default:
      if (warnings_) warnings_->UnsupportedAsioSampleType(vType);
      return false;
  }
}

void SampleIntake::StartWaveIn(bool highRes, bool kanal) {
  waveHighRes_.store(highRes, std::memory_order_relaxed);
  waveKanal_.store(kanal, std::memory_order_relaxed);
  waveDiscardNext_.store(true, std::memory_order_relaxed);
  // Stored last with release: once WaveInBlockDone sees the flag cleared through its acquire load,
  // it also sees the settings above.
  waveStopped_.store(false, std::memory_order_release);
}

void SampleIntake::StopWaveIn() {
  waveStopped_.store(true, std::memory_order_release);
}

bool SampleIntake::WaveInBlockDone(const void* data, std::size_t bytesRecorded) {
  if (waveStopped_.load(std::memory_order_acquire)) return false;
  // Clears the flag as it reads it, so one buffer is dropped per start; a buffer that arrives
  // while stopped has already returned and leaves it set.
  if (waveDiscardNext_.exchange(false, std::memory_order_acq_rel)) return false;
  if (data == nullptr || bytesRecorded == 0) return false;
  const bool highRes = waveHighRes_.load(std::memory_order_relaxed);
  // Kanal true: measurement on the left channel.
  const bool measOnSecond = !waveKanal_.load(std::memory_order_relaxed);
  // A stereo frame takes 8 bytes at 32 bit and 4 at 16 bit; the bytes of an incomplete last frame
  // are ignored, and less than one frame gives 0.
  const auto frames = static_cast<std::int32_t>(bytesRecorded / (highRes ? 8 : 4));
  if (frames <= 0) return false;
  if (highRes) {
    WriteInterleaved<Int32Source>(rings_, data, frames, 2, measOnSecond);
  } else {
    WriteInterleaved<Int16Source>(rings_, data, frames, 2, measOnSecond);
  }
  return true;
}

bool SampleIntake::ConvertWasapiPacket(const void* data, std::int32_t frames, std::int32_t channels,
                                       std::int32_t bitsPerSample, bool wasKanal) {
  if (data == nullptr || frames <= 0 || (channels != 1 && channels != 2)) return false;
  const bool measOnSecond = !wasKanal && channels == 2;
  switch (bitsPerSample) {
    case 16:
      WriteInterleaved<Int16Source>(rings_, data, frames, channels, measOnSecond);
      return true;
    case 24:
      WriteInterleaved<Int24Source>(rings_, data, frames, channels, measOnSecond);
      return true;
    case 32:
      WriteInterleaved<Int32Source>(rings_, data, frames, channels, measOnSecond);
      return true;
    default:
      return false;
  }
}

}  // namespace sv
