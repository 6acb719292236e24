#include "history/HistoryBackup.h"

#include <fmt/format.h>

#include <system_error>

#include "history/HistoryFile.h"

namespace sv::history {

std::filesystem::path HistoryBackupPath(const std::filesystem::path& folder) {
  return folder / kHistoryBackupName;
}

Result<bool> SecureHistoryBackup(const std::filesystem::path& dataDir,
                                 const std::filesystem::path& backupFolder) {
  const std::filesystem::path from = HistoryBackupPath(dataDir);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(from, ec)) return false;
  // A killed run's history still has its -wal: a rename would take the
  // database without the seconds committed into the journal.
  if (Status st = CopyHistoryFile(from, HistoryBackupPath(backupFolder)); !st)
    return Result<bool>::Fail(
        fmt::format("The history of the unfinished run \"{}\" could not be secured in \"{}\": {}",
                    from.string(), backupFolder.string(), st.error()));
  if (Status st = RemoveHistoryFile(from); !st)
    return Result<bool>::Fail(fmt::format(
        "The history of the unfinished run was secured in \"{}\", but \"{}\" could not be "
        "removed: {}",
        backupFolder.string(), from.string(), st.error()));
  return true;
}

Result<bool> RestoreHistoryBackup(const std::filesystem::path& backupFolder,
                                  const std::filesystem::path& restoredFile) {
  const std::filesystem::path from = HistoryBackupPath(backupFolder);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(from, ec)) return false;
  const std::filesystem::path to = HistoryPathFor(restoredFile);
  if (Status st = CopyHistoryFile(from, to); !st)
    return Result<bool>::Fail(
        fmt::format("The history \"{}\" could not be put beside \"{}\" (it stays in \"{}\"): {}",
                    from.string(), restoredFile.string(), backupFolder.string(), st.error()));
  return true;
}

}  // namespace sv::history
