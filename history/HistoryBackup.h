#pragma once

// The history of a run in progress lives beside the run's crash backup (the
// base folder), under a fixed name, until the run's file is written. After a
// crash it goes with the backups into their "Backup_..." folder, and a
// restore puts it beside the rebuilt measurement file.

#include <filesystem>

#include "platform/Result.h"

namespace sv::history {

inline constexpr const char* kHistoryBackupName = "HistoryBackup.sqlite";

// `folder` / kHistoryBackupName.
std::filesystem::path HistoryBackupPath(const std::filesystem::path& folder);

// Moves the history a crashed run left in `dataDir` (with its -wal: what
// was committed is taken) into `backupFolder`: a consistent copy first, then
// the original with its -wal and -shm removed. True when there was one;
// false when `dataDir` holds none. On failure the original is kept.
Result<bool> SecureHistoryBackup(const std::filesystem::path& dataDir,
                                 const std::filesystem::path& backupFolder);

// Puts the history kept in `backupFolder` beside `restoredFile` (its
// HistoryPathFor), replacing a file there. True when there was one to
// restore; the backup folder keeps its copy.
Result<bool> RestoreHistoryBackup(const std::filesystem::path& backupFolder,
                                  const std::filesystem::path& restoredFile);

}  // namespace sv::history
