/*
 * Reads and replaces whole files through POSIX calls and sorts errno values into kinds the caller
 * can show. WriteFileReplacing prepares the new content in a temporary file and changes the target
 * only by the final rename. The lookup tries the exact name before it scans the folder, and the
 * time and permission helpers work from stat. Shared state is limited to the injected test error
 * and the counter for temporary names, both atomic.
 */
#include "data/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace sv {
namespace {

// Changes A to Z only, independent of the locale; the bytes of UTF-8 characters outside ASCII pass
// through unchanged.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// write may take less than it was given: if it takes 60 of 100 bytes, the next call gets the
// remaining 40. A call interrupted by a signal is repeated. After false, errno still holds the
// cause, which the caller reads at once.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

std::atomic<int> injectedWriteError{0};

}  // namespace

FileErrorKind FileErrorKindOf(int errnoValue) {
  switch (errnoValue) {
    case 0:
      return FileErrorKind::None;
    case ENOENT:
    case ENOTDIR:
      return FileErrorKind::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileErrorKind::NoPermission;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileErrorKind::DiskFull;
    default:
      return FileErrorKind::Other;
  }
}

const char* FileErrorKindName(FileErrorKind kind) {
  switch (kind) {
    case FileErrorKind::None:
      return "no error";
    case FileErrorKind::NotFound:
      return "not found";
    case FileErrorKind::NoPermission:
      return "no permission";
    case FileErrorKind::DiskFull:
      return "disk full";
    case FileErrorKind::Damaged:
      return "damaged file";
    case FileErrorKind::TooLarge:
      return "too large";
    case FileErrorKind::Other:
      break;
  }
  return "failed";
}

void SetInjectedWriteErrorForTests(int errnoValue) {
  injectedWriteError.store(errnoValue);
}

FileBytes ReadWholeFile(const std::filesystem::path& file, std::uintmax_t maxSize) {
  FileBytes out;
  auto fail = [&](FileErrorKind kind, std::string message) {
    // A failed result carries no partial content.
    out.bytes.clear();
    out.status = FileStatus::Fail(kind, std::move(message));
    return std::move(out);
  };
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, because building the message may change errno.
    const int e = errno;
    return fail(FileErrorKindOf(e),
                fmt::format("Cannot open \"{}\": {}", file.string(), std::strerror(e)));
  }
  struct stat st {};
  // Asked of the open descriptor, so type and size belong to the very file being read, even if the
  // path is replaced meanwhile. A folder can be opened for reading and is turned away here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(FileErrorKind::Other, fmt::format("\"{}\" is not a readable file", file.string()));
  }
  if (static_cast<std::uintmax_t>(st.st_size) > maxSize) {
    ::close(fd);
    return fail(FileErrorKind::TooLarge,
                fmt::format("\"{}\" is too large ({} bytes)", file.string(), st.st_size));
  }
  out.bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  int readError = 0;
  while (got < out.bytes.size()) {
    const ssize_t r = ::read(fd, out.bytes.data() + got, out.bytes.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) readError = errno;
    // A result of 0 is the end of the file before the expected size; it ends the loop without an
    // error.
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  if (readError != 0)
    return fail(FileErrorKindOf(readError),
                fmt::format("Cannot read \"{}\": {}", file.string(), std::strerror(readError)));
  // A file that shrank while being read is taken as far as it was read.
  out.bytes.resize(got);
  return out;
}

FileStatus WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes) {
  return WriteFileReplacing(
      target, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            bytes.size()));
}

FileStatus WriteFileReplacing(const std::filesystem::path& target,
                              std::span<const std::uint8_t> bytes) {
  static std::atomic<unsigned> counter{0};
  auto fail = [&](int e, const char* what) {
    return FileStatus::Fail(FileErrorKindOf(e), fmt::format("Cannot {} \"{}\": {}", what,
                                                            target.string(), std::strerror(e)));
  };
  // A rename needs write permission on the folder, not on the file, so without this check a
  // read-only target would be replaced.
  if (IsReadOnly(target))
    return FileStatus::Fail(
        FileErrorKind::NoPermission,
        fmt::format("Cannot write \"{}\": the file is read-only", target.string()));
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // Placed beside the target because a rename cannot cross file systems. Process id and counter
  // keep parallel writers apart, as in ".a.svm.tmp-1234-0", and O_EXCL refuses a name that is
  // already taken.
  const std::filesystem::path temp =
      folder / fmt::format(".{}.tmp-{}-{}", target.filename().string(), ::getpid(), counter++);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno, "create a file for");
  // Keep the permissions of the file being replaced.
  struct stat old {};
  // For a new target stat fails, and the file keeps 0666 reduced by the umask.
  if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  int err = injectedWriteError.load();
  if (err == 0 && !WriteAll(fd, bytes.data(), bytes.size())) err = errno;
  // Flushed before the rename, or a power failure could leave the target's name on incomplete
  // data.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // close can be the first to report a failed write, but it must not hide an earlier error.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return fail(err, "write");
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    return fail(e, "replace");
  }
  // The rename is durable only once the folder is on disk as well.
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return FileStatus();
}

std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& folder,
                                                    const std::string& name) {
  std::error_code ec;
  const std::filesystem::path exact = folder / name;
  if (std::filesystem::is_regular_file(exact, ec)) return exact;
  const std::string want = Lower(name);
  // A missing or unreadable folder sets ec and ends in nullopt, not in an exception.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (Lower(it->path().filename().string()) == want && it->is_regular_file(ec)) return it->path();
  }
  return std::nullopt;
}

std::filesystem::path FileNoCase(const std::filesystem::path& folder, const std::string& name) {
  auto found = FindFileNoCase(folder, name);
  return found ? *found : folder / name;
}

std::optional<TDateTime> LastWriteTimeLocal(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  // The nanoseconds enter as a fraction: 10 s and 500000000 ns give 10.5.
  const double unixSeconds =
      static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
  return UtcToLocal(UnixToDateTime(unixSeconds));
}

bool IsReadOnly(const std::filesystem::path& file) {
  struct stat st {};
  // A missing file does not count as read-only, which lets WriteFileReplacing create new ones.
  if (::stat(file.c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool MakeReadOnly(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  // The mask 07777 removes the file type bits that st_mode also carries; 0644 becomes 0444.
  return ::chmod(file.c_str(), st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) & 07777) == 0;
}

}  // namespace sv
