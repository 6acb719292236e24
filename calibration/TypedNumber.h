#pragma once

// Numbers the operator types into the wizards (levels, factors): spaces
// ignored, an optional sign, a decimal separator; never the locale's
// conversion calls.

#include <optional>
#include <string>

namespace sv::calibration {

// `text` as a finite number whose decimal separator is `decimal`; with
// `eitherSeparator` a point and a comma both count as one. nullopt when it
// is not such a number.
std::optional<double> ParseTypedNumber(const std::string& text, char decimal, bool eitherSeparator);

}  // namespace sv::calibration
