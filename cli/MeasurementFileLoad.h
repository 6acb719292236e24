#pragma once

// Loading a measurement file in a command of the tool. Nobody sits in front
// of the tool to answer the loader's questions, so none is asked: a file
// that cannot be used is an error that names the file and what is wrong.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "data/TDaten.h"
#include "platform/Result.h"

namespace sv::cli {

// Loads `file` into `record` for reading. The loader's questions (save a
// converted old file, reset an unreadable one) are answered No without
// being shown, so the file is never changed. On failure the message names
// the file and the problem. `storedVersion` (when given) receives the
// version number stored in the file, -1 when it has none.
Status LoadMeasurementFile(const std::filesystem::path& file, TDaten& record,
                           int* storedVersion = nullptr);

// What is wrong with the bytes of a measurement file that does not load, as
// a clause ("the file is empty", "unknown file version 42", ...).
std::string DescribeUnreadableFile(std::span<const std::uint8_t> bytes);

}  // namespace sv::cli
