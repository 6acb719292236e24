#pragma once

#include <string>
#include <string_view>

namespace sv {

// Stored records keep their texts in Windows-1252; everything else in the
// program is UTF-8.

// Converts Windows-1252 bytes to UTF-8. The five unassigned bytes (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value, as
// Windows does.
std::string Cp1252ToUtf8(std::string_view cp1252);

// Converts UTF-8 to Windows-1252. Characters without a Windows-1252 code and
// malformed UTF-8 sequences become `replacement`.
std::string Utf8ToCp1252(std::string_view utf8, char replacement = '?');

// Whether `s` is well-formed UTF-8 (no overlong forms, surrogates or values
// beyond Unicode).
bool IsValidUtf8(std::string_view s);

// Number of Unicode characters in a UTF-8 text (malformed bytes count one).
std::size_t Utf8Length(std::string_view utf8);

// The first `n` characters of a UTF-8 text (counted as Utf8Length counts),
// never cutting a character in two.
std::string Utf8Left(std::string_view utf8, std::size_t n);

}  // namespace sv
