#pragma once

// What the session's topic files share: its settings key, the free space a
// target needs, and the file tests.

#include <filesystem>
#include <system_error>

#include "app/core/ProgramSettings.h"

namespace sv::session {

inline constexpr const char* kKey = kSettingsKey;
inline constexpr int kMinFreeMegabytes = 300;

inline bool FileExists(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

inline bool FolderExists(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_directory(p, ec);
}

}  // namespace sv::session
