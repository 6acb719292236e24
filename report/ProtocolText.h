#pragma once

// Small text helpers shared by the text protocol and the printed log, so
// both word a value the same way.

#include <cctype>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "platform/Cp1252.h"

namespace sv::protocol_text {

// Byte offset of the `chars`-th character of a UTF-8 text (or its size).
inline std::size_t Utf8Offset(const std::string& s, std::size_t chars) {
  std::size_t pos = 0;
  while (pos < s.size() && chars > 0) {
    ++pos;
    while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
    --chars;
  }
  return pos;
}

// Appends blanks until `line` is at least `width` characters long.
inline void PadTo(std::string& line, std::size_t width) {
  const std::size_t n = Utf8Length(line);
  if (n < width) line.append(width - n, ' ');
}

// Replaces the %s place-holders of a text-table entry in order.
inline std::string FillIn(std::string text, std::initializer_list<std::string> args) {
  std::size_t from = 0;
  for (const std::string& a : args) {
    const std::size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, a);
    from = at + a.size();
  }
  return text;
}

// Texts of fewer than two characters (not bytes: "ä" is one) stand for
// nothing entered.
inline std::string OrDashes(const std::string& s) {
  return Utf8Length(s) < 2 ? "---" : s;
}
inline std::string OrDashesIfEmpty(const std::string& s) {
  return s.empty() ? "---" : s;
}

// A block remark that reports a deviating data size ("Delta ...", any case).
inline bool StartsWithDelta(const std::string& s) {
  static const char kDelta[] = "delta";
  if (s.size() < 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != kDelta[i]) return false;
  }
  return true;
}

}  // namespace sv::protocol_text
