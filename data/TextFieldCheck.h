#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sv {

// What a text typed into a header field may hold: the record stores its
// texts in Windows-1252 with a fixed number of characters, so a character
// outside that code page is refused (never stored as "?") and a text longer
// than the field is refused as the user types.
struct FieldTextCheck {
  enum class Problem { None, NotStorable, TooLong };
  Problem problem = Problem::None;
  std::string character;   // NotStorable: the first character that cannot be stored (UTF-8)
  std::size_t length = 0;  // the text's length in characters
};

FieldTextCheck CheckFieldText(std::string_view utf8, std::size_t maxChars);

// The operator's hint for a refused text, in the language 1 (German) or 2
// (English).
std::string FieldTextHint(const FieldTextCheck& check, std::size_t maxChars, int language);

}  // namespace sv
