#pragma once

// The text forms a signature file and a key file use: lowercase hexadecimal
// and standard Base64 (RFC 4648, with padding).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sv::signing {

std::string ToHex(std::span<const std::uint8_t> bytes);
// Hex digits of either case; nullopt for an odd length or another character.
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex);

std::string ToBase64(std::span<const std::uint8_t> bytes);
// Strict: the standard alphabet, padding to a multiple of four, no blanks
// or line breaks; nullopt for anything else.
std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view text);

}  // namespace sv::signing
