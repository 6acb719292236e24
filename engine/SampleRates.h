#pragma once

#include <cstdint>

namespace sv {

// The rates the level calculation measures at.
constexpr bool MeasurableRate(std::int32_t rate) {
  return rate == 44100 || rate == 48000 || rate == 96000;
}

// How many times the sample counts given for 48 kHz (ring lengths, windows,
// meter lengths) a rate takes: 2 at 96 kHz, 1 at 48 and 44.1 kHz (where the
// counts stand as they are).
inline constexpr std::int32_t kRateFactor96k = 2;
constexpr std::int32_t RateFactor(std::int32_t sampleRate) {
  return sampleRate == 96000 ? kRateFactor96k : 1;
}

}  // namespace sv
