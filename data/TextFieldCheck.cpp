#include "data/TextFieldCheck.h"

#include <fmt/format.h>

#include "platform/Cp1252.h"

namespace sv {

FieldTextCheck CheckFieldText(std::string_view utf8, std::size_t maxChars) {
  FieldTextCheck check;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t end = pos + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    const std::string_view ch = utf8.substr(pos, end - pos);
    ++check.length;
    if (check.problem == FieldTextCheck::Problem::None) {
      // A character survives the round trip only when the code page has it.
      const std::string stored = Utf8ToCp1252(ch, '\0');
      if (stored.size() != 1 || (stored[0] == '\0' && ch != std::string_view("\0", 1)) ||
          Cp1252ToUtf8(stored) != ch) {
        check.problem = FieldTextCheck::Problem::NotStorable;
        check.character = std::string(ch);
      }
    }
    pos = end;
  }
  if (check.problem == FieldTextCheck::Problem::None && check.length > maxChars)
    check.problem = FieldTextCheck::Problem::TooLong;
  return check;
}

std::string FieldTextHint(const FieldTextCheck& check, std::size_t maxChars, int language) {
  const bool german = language == 1;
  switch (check.problem) {
    case FieldTextCheck::Problem::None:
      return {};
    case FieldTextCheck::Problem::NotStorable:
      return german ? fmt::format("Das Zeichen \"{}\" kann im Protokoll nicht gespeichert werden.",
                                  check.character)
                    : fmt::format("The character \"{}\" cannot be stored in the report.",
                                  check.character);
    case FieldTextCheck::Problem::TooLong:
      return german ? fmt::format("Hier sind höchstens {} Zeichen möglich.", maxChars)
                    : fmt::format("At most {} characters fit here.", maxChars);
  }
  return {};
}

}  // namespace sv
