#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sv {

// How the A and C weightings of a run were computed: with the fixed filters
// (one coefficient set designed for 48 kHz, also used at 44.1 kHz) or with
// the IEC 61672-1 class-1 design made for the rate the run measured at.
enum class FrequencyWeighting { Fixed, Iec };

// The names the settings, the command-line options and the JSON output use.
inline constexpr std::string_view kWeightingNameFixed = "fixed";
inline constexpr std::string_view kWeightingNameIec = "iec";

inline std::string_view WeightingName(FrequencyWeighting w) {
  return w == FrequencyWeighting::Iec ? kWeightingNameIec : kWeightingNameFixed;
}
inline std::optional<FrequencyWeighting> ParseWeightingName(std::string_view name) {
  if (name == kWeightingNameFixed) return FrequencyWeighting::Fixed;
  if (name == kWeightingNameIec) return FrequencyWeighting::Iec;
  return std::nullopt;
}

// The weighting a run measured with: the kind and, for the IEC design, the
// rate it was designed for.
struct WeightingInfo {
  FrequencyWeighting kind = FrequencyWeighting::Fixed;
  std::int32_t rate = 0;  // samples/s the IEC design is for; 0 with the fixed filters

  // A measurement file keeps it in the reserved header integer `RI2`: 0 for
  // the fixed filters (what every file written before holds), otherwise the
  // rate of the IEC design.
  std::int32_t ToRecordValue() const { return kind == FrequencyWeighting::Iec ? rate : 0; }
  static WeightingInfo FromRecordValue(std::int32_t v) {
    if (v > 0) return WeightingInfo{FrequencyWeighting::Iec, v};
    return WeightingInfo{};
  }
  bool operator==(const WeightingInfo&) const = default;
};

}  // namespace sv
