/*
 * Builds a table of pink noise once, at construction, and plays it in a loop at an adjustable
 * gain. MakeTable feeds a seeded generator into makePink, so equal seeds give equal tables.
 * SetLevel turns decibels into a linear gain under outLock_, and FillBlock copies that gain under
 * the same lock, then writes scaled table values in the requested sample format. The play position
 * is kept between blocks, so consecutive blocks join without a gap.
 */
#include "audio/PinkNoise.h"
#include "platform/CommandCodes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include "platform/MainCommand.h"

namespace sv {

namespace {

// Round to nearest (ties to even, the default rounding mode), clamped so that
// a gain above 0 dB clips instead of wrapping around.
template <typename Int>
Int RoundToInt(double v, double fullScale) {
  // The range checks come before the casts because converting an out-of-range double to an integer
  // is undefined. With full scale 32767, v = 1.0 gives 32767, v = -1.0 gives -32767, and v = -2.0
  // gives -65534, which is clamped to -32768.
  const double r = std::nearbyint(v * fullScale);
  const double minV = -fullScale - 1.0;
  if (r >= fullScale) return static_cast<Int>(fullScale);
  if (r <= minV) return static_cast<Int>(minV);
  return static_cast<Int>(r);
}

std::vector<double> MakeTable(std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> dist(0.0, 1.0);
  std::vector<double> t(kPinkTableLength);
  makePink(t, [&] { return dist(gen); });
  return t;
}

}  // namespace

// Keep these codes in step with OutSampleType and the switch in FillBlock, which has no default:
// another code would write no samples yet still advance the position.
bool IsSupportedOutType(std::int32_t t) {
  return t == 3 || t == 4 || t == 16 || t == 17 || t == 18;
}

void makePink(std::vector<double>& Daten, const std::function<double()>& uniform) {
  double s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0;
  double peak = 0.0;
  const std::size_t n = Daten.size();
  for (std::size_t step = 0; step < n + 10; ++step) {
    // Maps a draw from [0, 1) to [-1, 1), so the noise is centred on zero.
    const double w = 2.0 * uniform() - 1.0;
    s1 = 0.997 * s1 + 0.029591 * w;
    s2 = 0.987 * s2 + 0.032534 * w;
    s3 = 0.95 * s3 + 0.048056 * w;
    s4 = 0.85 * s4 + 0.090579 * w;
    s5 = 0.62 * s5 + 0.10899 * w;
    s6 = 0.25 * s6 + 0.255784 * w;
    // The stages start at zero, so the first ten sums are not stored; step 10 fills element 0.
    if (step < 10) continue;
    const double v = s1 + s2 + s3 + s4 + s5 + s6;
    Daten[step - 10] = v;
    peak = std::max(peak, std::fabs(v));
  }
  // An empty table, or one of only zeros, leaves the peak at 0 and must skip the division.
  if (peak > 0.0) {
    const double k = 1.0 / peak;
    for (double& v : Daten) v *= k;
  }
}

PinkNoise::PinkNoise()
    : PinkNoise(
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())) {
}

PinkNoise::PinkNoise(std::uint64_t seed) : PinkTable_(MakeTable(seed)) {}

void PinkNoise::SetLevel(double DB, MainCommandPoster* poster) {
  // Only the stored level is rounded; the gain uses the exact value. For -6.4 dB the level is -6
  // and the gain about 0.479.
  OutLevelDB_.store(static_cast<int>(std::lround(DB)), std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(outLock_);
    OutGain_ = std::pow(10.0, DB / 20.0);
  }
  if (poster) poster->Post(kCmdRepaintMeters, 0);
}

double PinkNoise::OutGain() const {
  std::lock_guard<std::mutex> lock(outLock_);
  return OutGain_;
}

void PinkNoise::SetPinkPos(std::int32_t pos) {
  // FillBlock indexes the table before it checks for the wrap, so an out-of-range position must
  // never be stored.
  if (pos < 0 || pos >= kPinkTableLength) pos = 0;
  PinkPos_.store(pos, std::memory_order_relaxed);
}

void PinkNoise::FillBlock(OutSampleType type, void* dest, std::int32_t frames,
                          std::int32_t channels) {
  if (frames <= 0 || channels <= 0 || dest == nullptr) return;
  double gain;
  {
    // The lock covers just this copy, so one gain applies to the whole block and SetLevel never
    // waits for the sample loop.
    std::lock_guard<std::mutex> lock(outLock_);
    gain = OutGain_;
  }
  const double* table = PinkTable_.data();
  std::int32_t pos = PinkPos_.load(std::memory_order_relaxed);
  auto* bytes = static_cast<unsigned char*>(dest);
  for (std::int32_t f = 0; f < frames; ++f) {
    const double x = table[pos] * gain;
    if (++pos >= kPinkTableLength) pos = 0;
    switch (type) {
      case OutSampleType::Float32: {
        auto* p = reinterpret_cast<float*>(bytes) + static_cast<std::size_t>(f) * channels;
        for (std::int32_t c = 0; c < channels; ++c) p[c] = static_cast<float>(x);
        break;
      }
      case OutSampleType::Float64: {
        auto* p = reinterpret_cast<double*>(bytes) + static_cast<std::size_t>(f) * channels;
        for (std::int32_t c = 0; c < channels; ++c) p[c] = x;
        break;
      }
      case OutSampleType::Int16: {
        const std::int16_t v = RoundToInt<std::int16_t>(x, 32767.0);
        auto* p = reinterpret_cast<std::int16_t*>(bytes) + static_cast<std::size_t>(f) * channels;
        for (std::int32_t c = 0; c < channels; ++c) p[c] = v;
        break;
      }
      case OutSampleType::Int24: {
        const std::int32_t v = RoundToInt<std::int32_t>(x, 8388607.0);
        // Unsigned shifts take the low three bytes of the two's complement value: -8388607 is
        // 0xFF800001 and is written as 01 00 80.
        const auto u = static_cast<std::uint32_t>(v);
        unsigned char* p = bytes + static_cast<std::size_t>(f) * channels * 3;
        for (std::int32_t c = 0; c < channels; ++c) {
          p[3 * c] = static_cast<unsigned char>(u & 0xFF);
          p[3 * c + 1] = static_cast<unsigned char>((u >> 8) & 0xFF);
          p[3 * c + 2] = static_cast<unsigned char>((u >> 16) & 0xFF);
        }
        break;
      }
      case OutSampleType::Int32: {
        const std::int32_t v = RoundToInt<std::int32_t>(x, 2147483647.0);
        auto* p = reinterpret_cast<std::int32_t*>(bytes) + static_cast<std::size_t>(f) * channels;
        for (std::int32_t c = 0; c < channels; ++c) p[c] = v;
        break;
      }
    }
  }
  PinkPos_.store(pos, std::memory_order_relaxed);
}

}  // namespace sv
