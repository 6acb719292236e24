#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSignals.h"

namespace sv::test {

// Recordings whose measurement files, analysed with the fixed filters, must
// stay byte for byte what the build before the IEC weighting wrote: a
// 48-kHz mono show with pauses, noise and clipping peaks, and a 44.1-kHz
// two-microphone one with a silent gap. Deterministic to the bit.
struct FixedWeightingCase {
  const char* name;
  int rate;
  int channels;
  int format;  // libsndfile subtype
  double seconds;
  // The analysis: local start, calibration, storing interval, reference
  // channel (0 = one microphone), Leq correction.
  const char* start;
  double cal;
  int interval;
  int refChannel;
  double korrLeq;
};

inline const std::vector<FixedWeightingCase>& FixedWeightingCases() {
  static const std::vector<FixedWeightingCase> cases = {
      {"show48", 48000, 1, SF_FORMAT_PCM_16, 95, "2026-06-01T20:00:30", 114, 10, 0, 0},
      {"two441", 44100, 2, SF_FORMAT_FLOAT, 65, "2026-06-01T21:59:45", 110, 5, 2, 1.5},
  };
  return cases;
}

// Sample i of channel c.
inline double FixedWeightingSample(const FixedWeightingCase& k, const std::vector<double>& noise,
                                   std::int64_t i, int c) {
  const double t = static_cast<double>(i) / k.rate;
  const double n = noise[static_cast<std::size_t>(i % static_cast<std::int64_t>(noise.size()))];
  if (k.channels == 1) {
    const double tone = static_cast<int>(t) % 7 < 5 ? SineSample(1000.0, 0.3, i, k.rate) : 0.0;
    const double spike = i % (9 * k.rate) == 0 ? 0.99 : 0.0;
    return tone + (t > 20 ? n : 0.0) + spike;
  }
  if (t >= 30 && t < 32) return 0.0;
  return c == 0 ? SineSample(250.0, 0.2, i, k.rate) + n
                : SineSample(4000.0, 0.1, i, k.rate) + 0.5 * n;
}

inline bool WriteFixedWeightingCase(const FixedWeightingCase& k,
                                    const std::filesystem::path& file) {
  SF_INFO info{};
  info.samplerate = k.rate;
  info.channels = k.channels;
  info.format = SF_FORMAT_WAV | k.format;
  SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  const std::vector<double> noise = GaussianNoise(65536, 0.02, 7);
  const auto frames = static_cast<std::int64_t>(std::llround(k.seconds * k.rate));
  std::vector<double> buf(static_cast<std::size_t>(4096) * k.channels);
  for (std::int64_t s = 0; s < frames; s += 4096) {
    const std::int64_t n = std::min<std::int64_t>(4096, frames - s);
    for (std::int64_t i = 0; i < n; ++i)
      for (int c = 0; c < k.channels; ++c)
        buf[static_cast<std::size_t>(i * k.channels + c)] =
            FixedWeightingSample(k, noise, s + i, c);
    sf_writef_double(f, buf.data(), n);
  }
  sf_close(f);
  return true;
}

// FNV-1a over a measurement file without the two header fields that differ
// from one machine or build to the next although the run is the same: the
// file's own path (`myOwnName`, 256 bytes at 6832) and the program version
// (`SVVERSION`, 8 bytes at 7936).
inline std::uint64_t MeasurementFileHash(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 1469598103934665603ULL;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool masked = (i >= 6832 && i < 6832 + 256) || (i >= 7936 && i < 7944);
    h ^= masked ? 0 : bytes[i];
    h *= 1099511628211ULL;
  }
  return h;
}

}  // namespace sv::test
