#pragma once

#include <filesystem>

namespace sv::test {

// A 1 kHz sine of `seconds` at amplitude `amp` (1.0 = full scale) as a mono
// 16-bit WAV file at 48 kHz, for `analyze`.
void WriteTone(const std::filesystem::path& file, double seconds, double amp);

}  // namespace sv::test
