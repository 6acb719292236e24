#pragma once

#include "platform/FolderProvider.h"

namespace sv {

// The system's folders through QStandardPaths: the application-data folder
// of organisation "Orvant Soft", application "Sonvera2019" (on Linux
// $XDG_DATA_HOME/Orvant Soft/Sonvera2019) and the documents folder (XDG).
class QtFolderProvider final : public FolderProvider {
 public:
  std::optional<std::filesystem::path> AppDataFolder() const override;
  std::optional<std::filesystem::path> DocumentsFolder() const override;
  // The folder of the running program file.
  std::filesystem::path ProgramFolder() const override;
};

}  // namespace sv
