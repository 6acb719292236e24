#pragma once

// File helpers of the measurement data: whole-file reads with a size cap,
// crash-safe replacement of a file, case-insensitive lookup of backup files
// and last-write times as local TDateTime.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/TDateTime.h"

namespace sv {

// Largest measurement file that is read into memory (a run of a year at one
// value per second is below 1.5 GB; anything larger is not ours).
inline constexpr std::uintmax_t kMaxMeasurementFileSize = 2ull << 30;

// Reads a whole file; fails when it cannot be read or exceeds `maxSize`.
Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& file,
                                                std::uintmax_t maxSize);

// Replaces `target` with `bytes`: writes a temporary file in the same
// folder, flushes it to disk, renames it over the target and flushes the
// folder. The target is either the old or the new complete file at every
// moment. Fails (and leaves the target alone) when the target exists and is
// read-only or anything cannot be written.
Status WriteFileReplacing(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// The entry of `folder` whose name equals `name` without regard to case
// (ASCII), or nullopt.
std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& folder,
                                                    const std::string& name);
// The path to use for `name` in `folder`: an existing entry of that name in
// any case, else folder / name.
std::filesystem::path FileNoCase(const std::filesystem::path& folder, const std::string& name);

// Last-write time of a file in local time, or nullopt when it is missing.
std::optional<TDateTime> LastWriteTimeLocal(const std::filesystem::path& file);

// Whether the file exists and has no write permission for anybody.
bool IsReadOnly(const std::filesystem::path& file);
// Removes every write permission bit of the file.
bool MakeReadOnly(const std::filesystem::path& file);

}  // namespace sv
