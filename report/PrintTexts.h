#pragma once

// The rows of the text table that only the printed protocol uses, named
// once so that the painter and the builders of its content agree.

namespace sv::print_text {

inline constexpr int kKept = 955;            // "kept"
inline constexpr int kExceeded = 956;        // "exceeded"
inline constexpr int kExceededBlocks = 957;  // "exceeded (%d of %d blocks)"
inline constexpr int kOverall = 958;         // "Overall"
inline constexpr int kVerdict = 959;         // "Verdict"
inline constexpr int kNotJudged = 960;       // "not judged"
inline constexpr int kPageOf = 961;          // "Page %d of %d"
inline constexpr int kContinued = 962;       // "(continued)"
inline constexpr int kWeighting = 963;       // "Frequency weighting"
inline constexpr int kFixedFilters = 964;    // "%s for the Leq, %s for the peak; fixed ..."
inline constexpr int kSampleRate = 965;      // "Sample rate"
inline constexpr int kCalibrationValue =
    966;  // "Calibration value %s (level at digital full scale)"
inline constexpr int kCalibratorLevel = 967;  // "Nominal level of the calibrator"
inline constexpr int kTimeAxis = 968;         // "Time of day"
inline constexpr int kLevelAxis = 969;        // "Level in dB"
inline constexpr int kMarkLegend = 970;       // "▲ = above the benchmark"
inline constexpr int kGraphSpan = 971;        // "Level graph from %s to %s"

// Existing rows the printout words with.
inline constexpr int kBenchmark = 753;   // "Benchmark"
inline constexpr int kRegulation = 760;  // "Base / foundation / Regulation"

// The mark of a value above its limit: a character, so that it survives
// black-and-white printing and copying.
inline constexpr const char* kOverMark = "\xE2\x96\xB2";  // U+25B2 "▲"

}  // namespace sv::print_text
