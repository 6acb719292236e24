/*
 * Helpers shared by the preset tests: raw byte access to files, sealing of INI text, and a preset
 * with unusual field values. In WriteSealed the text goes through SealPresetText, AsString turns
 * the bytes into a string, and WriteBytes puts them on disk.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/PresetCipher.h"
#include "data/TSvPreset.h"

namespace sv::test {

// Creates missing parent folders and replaces an existing file. Binary mode keeps line ends as
// given.
inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The explicit length keeps zero bytes inside the sealed data.
inline std::string AsString(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline void WriteSealed(const std::filesystem::path& file, std::string_view ini,
                        std::string_view passPhrase = DefaultPresetPassPhrase()) {
  WriteBytes(file, AsString(SealPresetText(ini, passPhrase)));
}

// A preset in which every field differs from the built-in preset and from
// the defaults of the file format and the settings.
inline TSvPreset EveryFieldChanged() {
  TSvPreset p;
  p.idM1 = 1;
  p.paM1 = -3600;
  p.geM1 = 91.25;
  p.roM1 = 93.5;
  p.stM1 = 2;
  p.idM2 = 2;
  p.paM2 = 60;
  // The sum is 0.30000000000000004, so text rounded to 0.3 would break the equality check.
  p.geM2 = 0.1 + 0.2;  // needs all 17 digits to survive
  p.roM2 = -7.75;
  p.stM2 = 0;
  p.idM3 = 0;
  p.paM3 = 6000;
  p.geM3 = 122.0;
  p.roM3 = 125.125;
  p.stM3 = -1;
  // Quotes, semicolon and equals sign could be taken for INI syntax; the outer blanks of InfoD
  // would reveal trimming.
  p.vor = "V-NISSG \"2019\"; Art. 5 = §";
  p.InfoD = "  Schweiz: Lärmschutz für Veranstaltungen  ";
  p.InfoE = "\"quoted\"";
  p.kalNach = false;
  p.kalAb = false;
  p.naKoS = 2;
  p.checkH = false;
  p.isUser = true;
  p.endDirect = true;
  return p;
}

}  // namespace sv::test
