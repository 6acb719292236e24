#pragma once

// File helpers of the measurement data and the presets: the one whole-file
// read (with a size cap) and the one crash-safe replacement of a file, both
// saying why they failed; case-insensitive lookup of backup files and
// last-write times as local TDateTime.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Result.h"
#include "platform/TDateTime.h"

namespace sv {

// Largest measurement file that is read into memory (a run of a year at one
// value per second is below 1.5 GB; anything larger is not ours).
inline constexpr std::uintmax_t kMaxMeasurementFileSize = 2ull << 30;

// Why a file could not be read or written, in the kinds the operator can act
// on: free some space, choose another folder or fix the rights, choose
// another file.
enum class FileErrorKind {
  None,
  NotFound,      // the file or a folder of its path does not exist
  NoPermission,  // no right to read or write, read-only file or file system
  DiskFull,      // no space left, or the user's quota is used up
  Damaged,       // read, but its content is not what it must be
  TooLarge,      // larger than any file of its kind
  Other,         // any other failure of the system; the message says which
};
// The kind of a system error number (ENOENT, EACCES, ENOSPC ...).
FileErrorKind FileErrorKindOf(int errnoValue);
// A short English name of the kind ("disk full", "no permission" ...).
const char* FileErrorKindName(FileErrorKind kind);

// Success, or the kind of failure and a message naming the file.
class [[nodiscard]] FileStatus {
 public:
  FileStatus() = default;
  static FileStatus Fail(FileErrorKind kind, std::string message) {
    FileStatus s;
    s.kind_ = kind == FileErrorKind::None ? FileErrorKind::Other : kind;
    s.error_ = std::move(message);
    return s;
  }
  bool ok() const { return kind_ == FileErrorKind::None; }
  explicit operator bool() const { return ok(); }
  FileErrorKind kind() const { return kind_; }
  const std::string& error() const { return error_; }

 private:
  FileErrorKind kind_ = FileErrorKind::None;
  std::string error_;
};

// The bytes of a file, or why they could not be read.
struct FileBytes {
  std::vector<std::uint8_t> bytes;
  FileStatus status;
  bool ok() const { return status.ok(); }
  explicit operator bool() const { return ok(); }
  const std::vector<std::uint8_t>& value() const { return bytes; }
  std::vector<std::uint8_t>& value() { return bytes; }
  const std::vector<std::uint8_t>* operator->() const { return &bytes; }
  const std::vector<std::uint8_t>& operator*() const { return bytes; }
  const std::string& error() const { return status.error(); }
  FileErrorKind kind() const { return status.kind(); }
};

// Reads a whole regular file; fails when it cannot be read or exceeds
// `maxSize` (TooLarge).
FileBytes ReadWholeFile(const std::filesystem::path& file, std::uintmax_t maxSize);

// Replaces `target` with `bytes`: writes a temporary file in the same
// folder, flushes it to disk, renames it over the target and flushes the
// folder. The target is either the old or the new complete file at every
// moment; the new file keeps the old one's permission bits. Fails (and
// leaves the target alone, with no temporary file behind) when the target
// exists and is read-only or anything cannot be written.
FileStatus WriteFileReplacing(const std::filesystem::path& target,
                              std::span<const std::uint8_t> bytes);
FileStatus WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes);

// Test seam: while set to an errno value, the next writes of
// WriteFileReplacing fail with it as if the system had reported it (for
// machines where a full or read-only file system cannot be mounted).
void SetInjectedWriteErrorForTests(int errnoValue);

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
