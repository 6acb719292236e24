#pragma once

#include <filesystem>
#include <optional>

namespace sv {

// The operating system's folders the program keeps its files under. Each
// query gives nothing when the system has no such folder; the callers fall
// back to the program's own folder.
class FolderProvider {
 public:
  virtual ~FolderProvider() = default;
  // The user's private application-data folder.
  virtual std::optional<std::filesystem::path> AppDataFolder() const = 0;
  // The user's documents folder.
  virtual std::optional<std::filesystem::path> DocumentsFolder() const = 0;
  // The folder of the program file (shipped presets, web pages).
  virtual std::filesystem::path ProgramFolder() const = 0;
};

// Folders given in advance: for tests (temporary folders) and for tools
// told where to work.
class FixedFolderProvider final : public FolderProvider {
 public:
  FixedFolderProvider(std::optional<std::filesystem::path> appData,
                      std::optional<std::filesystem::path> documents, std::filesystem::path program)
      : appData_(std::move(appData)),
        documents_(std::move(documents)),
        program_(std::move(program)) {}

  std::optional<std::filesystem::path> AppDataFolder() const override { return appData_; }
  std::optional<std::filesystem::path> DocumentsFolder() const override { return documents_; }
  std::filesystem::path ProgramFolder() const override { return program_; }

 private:
  std::optional<std::filesystem::path> appData_;
  std::optional<std::filesystem::path> documents_;
  std::filesystem::path program_;
};

}  // namespace sv
