#pragma once

// Where the program keeps its files, and what the start does with the crash
// backups a previous run left behind.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/FolderProvider.h"
#include "platform/Result.h"
#include "platform/SettingsStore.h"
#include "platform/TDateTime.h"

namespace sv {

inline constexpr const char* kProgramFolderName = "Sonvera_2019";
inline constexpr const char* kPreviousFolderName = "Sonvera_2018";

struct ProgramFolders {
  // Private data: the set-up file and the crash backups. The application-data
  // folder (or the program's folder) + "Sonvera_2019" + "Sonvera_2019".
  std::filesystem::path basisPfad;
  // The documents folder, or the program's folder.
  std::filesystem::path userRoot;
  // userRoot + "Sonvera_2019": measurement files, emergency copies, backup
  // folders.
  std::filesystem::path userPfad;
  std::filesystem::path userPresets;     // userPfad + "SV_PRESETS"
  std::filesystem::path shippedPresets;  // sharedFiles + "Presets"
  std::filesystem::path htmlDocs;        // sharedFiles + "htmlDocs": the browser page
  std::filesystem::path programFolder;
  // The files shipped with the program (see SharedFilesFolder).
  std::filesystem::path sharedFiles;
  std::filesystem::path defaultDatenDatei;  // basisPfad + "Default.svm"
  // Where the previous version kept its set-up file.
  std::filesystem::path previousDefaultDatei;
};

// The folder of the files shipped with the program, the browser page
// "htmlDocs" and the sealed "Presets": "<prefix>/share/sv2019" when the
// program runs installed as "<prefix>/bin/<program>" (the installed layout
// holds "htmlDocs" there), else the program's own folder, where a build tree
// keeps them.
std::filesystem::path SharedFilesFolder(const std::filesystem::path& programFolder);

// Works out the folders from `provider` and creates the ones the program
// writes to (basisPfad, userRoot, userPfad, userPresets). Fails naming the
// folder that cannot be created.
Result<ProgramFolders> MakeProgramFolders(const FolderProvider& provider);

// After the previous version's settings were imported: copies its set-up
// file when this version has none yet. True when a file was copied.
bool CopyPreviousSetupFile(const ProgramFolders& folders);

// The start's look for a crashed run.
struct RestoreOffer {
  // The folder the backups were moved into; empty when there was no crash.
  std::filesystem::path backupFolder;
  // Where the restore dialog starts: the backup folder, else userPfad.
  std::filesystem::path restorePfad;
  // Whether the restore dialog is to be opened (not with auto start).
  bool openDialog = false;
  // The crashed run's history could not be put into the backup folder (it
  // stays in basisPfad); empty when it was, or when there was none.
  std::string historyProblem;
};

// When basisPfad holds a header and a value backup and the settings value
// "Messung" is above 0 or missing, moves the backups into a new folder
// "Backup_YYYY_MM_DD_NNNN" below userPfad (numbered from 0001 per day) and
// sets "Messung" to 0. The run's history goes with the backups.
Result<RestoreOffer> PrepareRestoreOffer(const ProgramFolders& folders, SettingsStore& settings,
                                         TDateTime today, bool autoStart);

}  // namespace sv
