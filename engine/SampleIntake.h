#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/IntakeWarnings.h"
#include "engine/SampleRings.h"

namespace sv {

// ASIO channel-info sample type codes the intake accepts.
inline constexpr std::int32_t kAsioTypeFloat32 = 3;
inline constexpr std::int32_t kAsioTypeFloat64 = 4;
inline constexpr std::int32_t kAsioTypeInt16 = 16;
inline constexpr std::int32_t kAsioTypeInt24 = 17;
inline constexpr std::int32_t kAsioTypeInt32 = 18;

// Integer codes scale so that the largest positive code is exactly +1.0.
inline constexpr double kInt16Scale = 1.0 / 32767.0;
inline constexpr double kInt32Scale = 1.0 / 2147483647.0;

// One sample of each source format as the rings hold it.
double ConvertInt16(std::int16_t v);
// Packed 24 bit little-endian: b0, b1, b2 go to the upper three bytes of a
// 32-bit integer.
double ConvertInt24(const unsigned char* b);
double ConvertInt32(std::int32_t v);

// Converts driver blocks into full-scale doubles and writes them into the
// rings (write protocol of SampleRings: plain stores, one publish per
// block). Every entry runs on the driver's own thread, allocates nothing,
// takes no lock and makes one pass over the block. Only one intake path may
// be active at a time; the object itself may be shared by all of them.
class SampleIntake {
 public:
  // `warnings` may be null (the warning is then dropped).
  SampleIntake(SampleRings& rings, IntakeWarnings* warnings) : rings_(rings), warnings_(warnings) {}

  // ASIO block: one buffer per channel, `frames` samples each. `vType` is the
  // measurement channel's type; in two-microphone mode `refBuffer` is read
  // with the same type (it may be null otherwise). Unsupported types write
  // nothing, report through IntakeWarnings and return false.
  bool ConvertAsioBlock(std::int32_t vType, const void* measBuffer, const void* refBuffer,
                        std::int32_t frames);

  // Classic wave input: always interleaved stereo, 16 bit or (highRes) 32
  // bit. `kanal` true = measurement microphone on the left channel.
  // StartWaveIn arms the discard of the first buffer and clears the stop
  // flag; StopWaveIn sets it (both from the audio start/stop thread).
  void StartWaveIn(bool highRes, bool kanal);
  void StopWaveIn();
  // One filled buffer of `bytesRecorded` bytes. Returns true when it reached
  // the rings. The caller hands the buffer back to the driver in every case.
  bool WaveInBlockDone(const void* data, std::size_t bytesRecorded);

  // WASAPI packet: interleaved, `channels` 1 or 2, 16, 24 (packed) or 32
  // bit integer. The measurement channel of a stereo frame is the right one
  // unless `wasKanal`; a mono device always uses its only channel. Returns
  // false (nothing written) for other depths or channel counts.
  bool ConvertWasapiPacket(const void* data, std::int32_t frames, std::int32_t channels,
                           std::int32_t bitsPerSample, bool wasKanal);

 private:
  SampleRings& rings_;
  IntakeWarnings* warnings_;
  std::atomic<bool> waveStopped_{true};
  std::atomic<bool> waveDiscardNext_{false};
  std::atomic<bool> waveHighRes_{true};
  std::atomic<bool> waveKanal_{false};
};

}  // namespace sv
