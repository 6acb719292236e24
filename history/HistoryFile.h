#pragma once

// Where a history lives and how it follows its measurement file.

#include <filesystem>
#include <string>

#include "platform/Result.h"

namespace sv::history {

// The tables of a history, exactly as every version-1 history has them.
extern const char* const kHistorySchema;

// The history of a measurement file: the same path with the extension
// replaced by ".sqlite" ("Show.svm" -> "Show.sqlite").
std::filesystem::path HistoryPathFor(const std::filesystem::path& measurementFile);

// Whether the file starts like an SQLite database (any, not only a history).
bool LooksLikeSqlite(const std::filesystem::path& file);

// Copies the history `from` (also one still written, or left by a killed
// run with its -wal beside it: what was committed is taken) to `to` as one
// self-contained file in rollback-journal mode, replacing a file there. The
// copy is written under a temporary name, synced and renamed, so `to` is
// either the old file or the whole copy.
Status CopyHistoryFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves the closed history `from` to `to` (replacing a file there), by
// renaming when it can and by a copy otherwise; no -wal or -shm is left at
// either place. On failure `from` is kept.
Status MoveHistoryFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `file` with its -wal and -shm (a missing one is no failure).
Status RemoveHistoryFile(const std::filesystem::path& file);

}  // namespace sv::history
