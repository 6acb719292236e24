#include "history/HistoryFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "data/sqlite/SqliteDb.h"

namespace sv::history {
namespace {

namespace fs = std::filesystem;

fs::path WithSuffix(const fs::path& p, const char* suffix) {
  fs::path q = p;
  q += suffix;
  return q;
}

Status SyncPath(const fs::path& p, bool folder) {
  const int fd = ::open(p.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
  if (fd < 0)
    return Status::Fail(
        fmt::format("\"{}\" cannot be opened: {}", p.string(), std::strerror(errno)));
  const bool ok = ::fsync(fd) == 0 || (folder && errno == EINVAL);
  const int err = errno;
  ::close(fd);
  if (!ok)
    return Status::Fail(
        fmt::format("\"{}\" cannot be written to the disk: {}", p.string(), std::strerror(err)));
  return {};
}

fs::path FolderOf(const fs::path& p) {
  return p.has_parent_path() ? p.parent_path() : fs::path(".");
}

}  // namespace

const char* const kHistorySchema =
    "CREATE TABLE run(key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
    "CREATE TABLE second(\n"
    "  t INTEGER PRIMARY KEY,    -- Unix time (UTC) of the second's start\n"
    "  la REAL, lc REAL, lz REAL, -- Leq over the second, A/C/Z weighted, dB\n"
    "  lcpeak REAL,              -- largest C-weighted peak in the second, dB\n"
    "  laf_max REAL, las_max REAL, -- largest exponential A fast / slow level in the second, dB\n"
    "  clipped INTEGER NOT NULL DEFAULT 0 -- samples at full scale in the second\n"
    ");\n";

fs::path HistoryPathFor(const fs::path& measurementFile) {
  fs::path p = measurementFile;
  p.replace_extension(".sqlite");
  return p;
}

bool LooksLikeSqlite(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<char, 16> head{};
  if (!in.read(head.data(), head.size())) return false;
  return std::memcmp(head.data(), "SQLite format 3", 16) == 0;
}

Status RemoveHistoryFile(const fs::path& file) {
  for (const fs::path& p :
       {file, WithSuffix(file, "-wal"), WithSuffix(file, "-shm"), WithSuffix(file, "-journal")}) {
    std::error_code ec;
    fs::remove(p, ec);
    if (ec)
      return Status::Fail(fmt::format("\"{}\" cannot be removed: {}", p.string(), ec.message()));
  }
  return {};
}

Status CopyHistoryFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec))
    return Status::Fail(fmt::format("the history \"{}\" does not exist", from.string()));
  const fs::path temp = WithSuffix(to, ".part");
  (void)RemoveHistoryFile(temp);
  {
    auto src = sqlite::Database::Open(from.string(), sqlite::OpenMode::ReadOnly);
    if (!src) return Status::Fail(src.error());
    src->SetBusyTimeout(5000);
    auto copy = src->Prepare("VACUUM INTO ?1");
    if (!copy) return Status::Fail(copy.error());
    copy->Bind(1, temp.string());
    if (Status st = copy->Run(); !st) {
      (void)RemoveHistoryFile(temp);
      return Status::Fail(fmt::format("the history \"{}\" cannot be copied to \"{}\": {}",
                                      from.string(), to.string(), st.error()));
    }
  }
  if (Status st = SyncPath(temp, false); !st) {
    (void)RemoveHistoryFile(temp);
    return st;
  }
  fs::rename(temp, to, ec);
  if (ec) {
    (void)RemoveHistoryFile(temp);
    return Status::Fail(
        fmt::format("the history cannot be stored as \"{}\": {}", to.string(), ec.message()));
  }
  // A stale journal of an earlier file of that name would be applied to this one.
  std::error_code ignored;
  fs::remove(WithSuffix(to, "-wal"), ignored);
  fs::remove(WithSuffix(to, "-shm"), ignored);
  return SyncPath(FolderOf(to), true);
}

Status MoveHistoryFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec))
    return Status::Fail(fmt::format("the history \"{}\" does not exist", from.string()));
  if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) return {};
  const bool journalBeside =
      fs::exists(WithSuffix(from, "-wal"), ec) || fs::exists(WithSuffix(from, "-shm"), ec);
  if (!journalBeside) {
    fs::rename(from, to, ec);
    if (!ec) {
      std::error_code ignored;
      fs::remove(WithSuffix(to, "-wal"), ignored);
      fs::remove(WithSuffix(to, "-shm"), ignored);
      if (Status st = SyncPath(FolderOf(to), true); !st) return st;
      return SyncPath(FolderOf(from), true);
    }
    if (ec != std::errc::cross_device_link)
      return Status::Fail(fmt::format("the history \"{}\" cannot be moved to \"{}\": {}",
                                      from.string(), to.string(), ec.message()));
  }
  // Another file system, or a journal still beside it: a consistent copy.
  if (Status st = CopyHistoryFile(from, to); !st) return st;
  return RemoveHistoryFile(from);
}

}  // namespace sv::history
