#pragma once

// A level judged as it is shown: the display's fields, the web page, the
// Art-Net light and the printed protocol all decide "above the limit" on
// the number rounded to the decimals the reader sees, so that a value shown
// as equal to its limit never counts as over it.

#include <cstdint>
#include <string>

namespace sv {

// Decimal rounding as the display shows numbers, without any text or
// locale: |v| rounded to `decimals` (0..2) places, as a count of units of
// the last place, to the nearest and exact ties to even, exactly as the
// decimal expansion of the double rounds. The text and the judging of a
// value both come from it, so what is judged is what is shown.
std::int64_t DisplayUnits(double v, int decimals);
// The number as the display writes it: optional "-", digits, `separator`
// and `decimals` digits ("-0" for a small negative value shown as zero).
std::string FormatDisplayNumber(double v, int decimals, char separator);
// -1, 0 or 1 as `v` shown with `decimals` lies below, at or above
// `threshold`. A threshold that is a shown value itself (up to the error of
// its own binary form) counts as equal to it.
int CompareShown(double v, int decimals, double threshold);
// Whether `v` as shown with `decimals` is above `threshold`: a value shown
// as equal to the threshold does not exceed it.
bool ShownAbove(double v, int decimals, double threshold);
// The limit state of a level as shown: 0 at or below `realWarn`, 1 above it
// and at or below `realLimit`, 2 above; -1 for no level (not finite).
int ShownLimitState(double level, int decimals, double realWarn, double realLimit);

}  // namespace sv
