#pragma once

// Whole numbers the operator types on the command line (device and channel
// numbers, ports, date fields). Read with std::from_chars: no exception
// escapes, the process locale plays no part, and a number out of range is
// refused instead of wrapped or clamped.

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace sv::cli {

// True when `text` is one or more ASCII digits and nothing else.
inline bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// `text` as a number of digits only (no sign, no blanks) within [lo, hi];
// nothing for any other text or a value out of range.
template <class T>
std::optional<T> ParseWholeNumber(std::string_view text, T lo, T hi) {
  if (!IsDigits(text)) return std::nullopt;
  T value{};
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

}  // namespace sv::cli
