#pragma once

#include <cstdint>
#include <optional>

namespace sv::history {

// One second of a run as the history keeps it: levels in dB as measured at
// the microphone with the calibration applied and no correction factor; an
// empty value is a quantity not measured in that second (stored as NULL).
struct HistoryRow {
  std::int64_t t = 0;                // Unix time (UTC) of the second's start
  std::optional<double> la, lc, lz;  // Leq over the second, A/C/Z weighted
  std::optional<double> lcpeak;      // largest C-weighted peak in the second
  std::optional<double> lafMax;      // largest exponential A fast level in the second
  std::optional<double> lasMax;      // largest exponential A slow level in the second
  std::int64_t clipped = 0;          // samples at full scale in the second

  bool operator==(const HistoryRow&) const = default;
};

}  // namespace sv::history
