#pragma once

// Restoring a measurement from the crash backup files, and recognising a
// crash at start-up. The restore dialog shows what ExamineBackupFolder finds
// and calls RestoreBackup on OK; the command-line tool does the same without
// a window.

#include <filesystem>
#include <optional>
#include <string>

#include "data/records/MeasurementRecords.h"
#include "platform/OperatorNotices.h"
#include "platform/Result.h"
#include "platform/SettingsStore.h"
#include "platform/TDateTime.h"

namespace sv {

// What a backup folder holds, as the restore dialog shows it.
struct BackupFolderInfo {
  TsaveItHeader9 header;             // from the newer header backup
  std::filesystem::path headerFile;  // the header backup chosen (empty: none)
  TDateTime timeW1 = 0.0;            // last-write times of the value files, 0 when missing
  TDateTime timeW2 = 0.0;
  TDateTime timeb1 = 0.0;  // of the block files, 0 when missing or not needed
  TDateTime timeb2 = 0.0;
  std::filesystem::path restoreDir;  // empty when nothing can be restored
  std::string infoText;              // the panel text
  bool okVisible = false;            // whether a restore is offered
};

// Examines `folder` (the folder selected in the dialog's tree). Texts in
// `language`, times in the locale's format.
BackupFolderInfo ExamineBackupFolder(const std::filesystem::path& folder,
                                     const FormatSettings& format, int language);

// Rebuilds the measurement from the examined folder and saves it as
// `target`. Tells the operator the result through `notices` (may be null).
// Fails with a message naming the problem; the backup files are left alone.
Status RestoreBackup(const BackupFolderInfo& info, const std::filesystem::path& target,
                     OperatorNotices* notices, int language);

// Crash detection at start-up: when `dataDir` holds a header backup and a
// value backup and the settings value "Messung" under `settingsKey` is
// greater than 0 or missing, moves the backup files into a new folder
// "Backup_YYYY_MM_DD_NNNN" below `userDir` (for `today`, local), sets
// "Messung" to 0 and returns the new folder. nullopt when there was no
// crash; a failure to create or fill the folder is reported as a failure.
Result<std::optional<std::filesystem::path>> DetectCrashAndSecureBackups(
    const std::filesystem::path& dataDir, const std::filesystem::path& userDir,
    SettingsStore& settings, const std::string& settingsKey, TDateTime today);

}  // namespace sv
