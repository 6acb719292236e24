#include "calibration/TypedNumber.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace sv::calibration {

std::optional<double> ParseTypedNumber(const std::string& text, char decimal,
                                       bool eitherSeparator) {
  std::string s;
  for (char c : text) {
    if (c == ' ') continue;
    if (c == decimal || (eitherSeparator && (c == '.' || c == ',')))
      s += '.';
    else if (c == '.' || c == ',')
      return std::nullopt;  // the other separator is not the one in use
    else
      s += c;
  }
  if (s.empty()) return std::nullopt;
  const char* b = s.data();
  if (*b == '+') ++b;
  double v = 0;
  const auto [end, ec] = std::from_chars(b, s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace sv::calibration
