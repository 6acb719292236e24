#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/TSvPreset.h"
#include "platform/Result.h"

namespace sv {

// Preset files: an ini text with the sections "Messung 1" .. "Messung 3",
// "Info", "Kalibrierung", "Ende", "Nachkomma", "Headroom" and "User". A ".sup"
// file holds the text in plain form, a ".svl" file holds it sealed (see
// PresetCipher.h). docs/preset-files.md describes both formats.

enum class PresetFileKind { User, Sealed, Other };
// By extension, without regard to case: ".sup" user, ".svl" sealed.
PresetFileKind PresetFileKindOf(const std::filesystem::path& file);

// Files larger than this are not preset files and are refused unread.
inline constexpr std::uintmax_t kMaxPresetFileSize = 1u << 20;

// Why a preset file could not be used.
enum class PresetProblem {
  Unreadable,  // cannot be opened or read
  TooLarge,
  SealedSize,  // sealed file truncated or not a multiple of the block size
  SealedKey,   // sealed file deciphers to nothing valid: wrong pass phrase or damaged
  NotText,     // bytes that are no ini text (NUL or control characters)
  NoSection,   // no section at all (empty or cut off file)
  BadValue,    // a numeric key whose value is no number
  WriteFailed,
};

struct PresetError {
  PresetProblem problem;
  std::string detail;  // the offending key and value, or the system's reason
};

// One sentence describing `error` for the operator, in German for language 1,
// in English otherwise.
std::string DescribePresetError(const PresetError& error, int language);

// The decimal separator of the general number format of the process's
// locale (LC_NUMERIC): ',' or '.'; '.' for any other separator.
char SystemDecimalSeparator();

// A Double in the general number format: the shortest text that reads back
// to the same value, with `decimalSeparator`.
std::string FormatPresetNumber(double value, char decimalSeparator);
// Reads a number written by FormatPresetNumber with either separator, so that
// a file written under one locale loads under any other. Only finite values.
std::optional<double> ParsePresetNumber(std::string_view text);

// Bytes of a preset text as UTF-8: a UTF-8 byte-order mark is dropped, UTF-16
// with a byte-order mark is converted, other bytes that are no valid UTF-8
// are taken as Windows-1252.
std::optional<std::string> DecodePresetText(std::string_view bytes);

// The ini text of a preset (CR LF line ends, numbers with
// `decimalSeparator`). `fn` is not written; `endDirect` is written as
// EffectiveEndDirect. Line breaks inside the texts become blanks.
std::string PresetToIniText(const TSvPreset& preset, char decimalSeparator);

// Reads all fields from an ini text, each missing key taking its default of
// the file format (which differ from the built-in preset for the modes of
// "Messung 2" and "Messung 3"). Fails on text that is no ini text or on a
// numeric value that is no number. `fn` stays empty.
struct PresetParse {
  std::optional<TSvPreset> preset;
  std::optional<PresetError> error;
};
PresetParse PresetFromIniText(std::string_view text);

// Reads a ".sup" or ".svl" file. `passPhrase` opens sealed files. Files of any
// other kind fail as unreadable; the caller decides what they mean.
PresetParse ReadPresetFile(const std::filesystem::path& file, const std::string& passPhrase);

// The ini text of a ".sup" or ".svl" file (deciphered for ".svl").
struct PresetText {
  std::optional<std::string> text;
  std::optional<PresetError> error;
};
PresetText ReadPresetFileText(const std::filesystem::path& file, const std::string& passPhrase);

// Writes `bytes` to `file` crash-safely (WriteFileReplacing of
// FileAccess.h); a failure carries the system's reason naming the file.
std::optional<PresetError> WritePresetFile(const std::filesystem::path& file,
                                           std::string_view bytes);

}  // namespace sv
