#include "app/core/ProgramFolders.h"

#include <fmt/format.h>

#include <system_error>

#include "app/core/ProgramSettings.h"
#include "data/BackupRestore.h"
#include "history/HistoryBackup.h"

namespace sv {
namespace {

Status EnsureFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  // The return value is ignored because it is false for a folder that already exists too; the
  // error code and the check below decide.
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec))
    return Status::Fail(fmt::format("Cannot create the folder \"{}\": {}", folder.string(),
                                    ec ? ec.message() : "it is not a folder"));
  return Status();
}

}  // namespace

std::filesystem::path SharedFilesFolder(const std::filesystem::path& programFolder) {
  // SV_BIN_TO_SHARED is the install layout's way from the programs' folder to
  // the shared files ("../share/sv2019" for the usual prefixes).
  const std::filesystem::path installed = (programFolder / SV_BIN_TO_SHARED).lexically_normal();
  std::error_code ec;
  if (std::filesystem::is_directory(installed / "htmlDocs", ec)) return installed;
  return programFolder;
}

Result<ProgramFolders> MakeProgramFolders(const FolderProvider& provider) {
  ProgramFolders f;
  f.programFolder = provider.ProgramFolder();
  const std::filesystem::path appData = provider.AppDataFolder().value_or(f.programFolder);
  const std::filesystem::path firstLevel = appData / kProgramFolderName;
  f.basisPfad = firstLevel / kProgramFolderName;
  f.previousDefaultDatei = firstLevel / kPreviousFolderName / "Default.svm";
  f.userRoot = provider.DocumentsFolder().value_or(f.programFolder);
  f.userPfad = f.userRoot / kProgramFolderName;
  f.userPresets = f.userPfad / "SV_PRESETS";
  f.sharedFiles = SharedFilesFolder(f.programFolder);
  f.shippedPresets = f.sharedFiles / "Presets";
  f.htmlDocs = f.sharedFiles / "htmlDocs";
  f.defaultDatenDatei = f.basisPfad / "Default.svm";
  for (const auto* folder : {&f.basisPfad, &f.userRoot, &f.userPfad, &f.userPresets}) {
    if (Status s = EnsureFolder(*folder); !s) return Result<ProgramFolders>::Fail(s.error());
  }
  return f;
}

bool CopyPreviousSetupFile(const ProgramFolders& folders) {
  std::error_code ec;
  // An existing set-up file is left alone, so a repeated call copies nothing and returns false.
  if (!std::filesystem::is_regular_file(folders.previousDefaultDatei, ec) ||
      std::filesystem::exists(folders.defaultDatenDatei, ec))
    return false;
  return std::filesystem::copy_file(folders.previousDefaultDatei, folders.defaultDatenDatei, ec) &&
         !ec;
}

Result<RestoreOffer> PrepareRestoreOffer(const ProgramFolders& folders, SettingsStore& settings,
                                         TDateTime today, bool autoStart) {
  auto moved = DetectCrashAndSecureBackups(folders.basisPfad, folders.userPfad, settings,
                                           kSettingsKey, today);
  if (!moved) return Result<RestoreOffer>::Fail(moved.error());
  RestoreOffer offer;
  if (moved->has_value()) {
    offer.backupFolder = **moved;
    offer.restorePfad = offer.backupFolder;
    offer.openDialog = !autoStart;
    // The history beside the primary backups of the base folder goes with
    // them; a failure leaves it there and is told on its own.
    if (auto secured = history::SecureHistoryBackup(folders.basisPfad, offer.backupFolder);
        !secured)
      offer.historyProblem = secured.error();
  } else {
    offer.restorePfad = folders.userPfad;
  }
  return offer;
}

}  // namespace sv
