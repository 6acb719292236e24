#pragma once

// Whole numbers the operator types on the command line (device and channel
// numbers, ports, date fields). Read with std::from_chars: no exception
// escapes, the process locale plays no part, and a number out of range is
// refused instead of wrapped or clamped.

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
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

// A CLI11 check for a level or correction in dB: a finite decimal number
// ("1e999", "inf" and "nan" are refused with the option named).
inline CLI::Validator FiniteNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::string_view v = text;
        if (!v.empty() && v.front() == '+') v.remove_prefix(1);
        double value = 0;
        const auto r = std::from_chars(v.data(), v.data() + v.size(), value);
        if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(value))
          return "'" + text + "' is not a finite number";
        return {};
      },
      "NUMBER", "FiniteNumber");
}

}  // namespace sv::cli
