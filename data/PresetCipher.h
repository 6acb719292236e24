#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

class SettingsStore;

// Sealed (".svl") preset files: Blowfish in CBC mode under a key hashed from
// a pass phrase with Tiger. The exact scheme is in docs/preset-files.md:
//   key  = Tiger/192 (TIGER1) of the pass phrase's UTF-8 bytes (24 bytes)
//   IV   = first 8 bytes of Tiger(key || plain text)
//   file = IV || Blowfish-CBC(key, IV, plain text + PKCS#7 padding)
// The IV depends on the text, so equal texts seal to equal files (the build
// is reproducible) and opening a file can check it: a wrong pass phrase or
// any damage is detected instead of yielding garbage.

inline constexpr std::size_t kSealBlockSize = 8;

// The pass phrase of the shipped preset files, used when the setting
// kPresetPassPhraseValue is missing or empty.
const std::string& DefaultPresetPassPhrase();
// Name of the settings value (under the program's key) that holds the pass
// phrase of the sealed preset files.
inline constexpr const char* kPresetPassPhraseValue = "PresetPassPhrase";
// The pass phrase from the settings value under `key`, or the default.
std::string ReadPresetPassPhrase(const SettingsStore& store, const std::string& key);

// The sealed bytes; empty when the cryptographic library offers no Blowfish
// or Tiger (as in its FIPS mode).
std::vector<std::uint8_t> SealPresetText(std::string_view plainText, std::string_view passPhrase);

enum class UnsealFailure { Size, KeyOrDamage };
struct Unsealed {
  std::optional<std::string> text;
  UnsealFailure failure = UnsealFailure::Size;
};
// The plain text of a sealed file; fails on a size that is no whole number of
// blocks (or too short to hold IV and one block) and on a pass phrase or
// content that does not check.
Unsealed UnsealPresetText(std::string_view sealed, std::string_view passPhrase);

}  // namespace sv
