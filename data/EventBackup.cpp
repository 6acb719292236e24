#include "data/EventBackup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/FileAccess.h"
#include "data/TDaten.h"

namespace sv {
namespace {

bool WriteAllAt(int fd, const std::vector<std::uint8_t>& bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

void EventBackup::Start(const std::filesystem::path& folder) {
  folder_ = folder;
  next_ = 1;
  have_ = {0, 0};
  for (const char* name : kSmsBackupName) {
    if (auto found = FindFileNoCase(folder, name)) {
      std::error_code ec;
      std::filesystem::remove(*found, ec);
    }
  }
}

bool EventBackup::Save(const TDaten& record) {
  const int idx = next_ - 1;
  next_ = 3 - next_;
  const std::vector<TSMS> events = record.Snapshot(0, 0, 0, 0).events;
  const int n = static_cast<int>(events.size());
  if (n <= have_[idx]) return true;
  const std::filesystem::path file = FileNoCase(folder_, kSmsBackupName[idx]);
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // Continue after the last whole record the file holds; a record cut short
  // by an earlier failure is written again.
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  const int have =
      ok ? static_cast<int>(std::min<off_t>(have_[idx], st.st_size / static_cast<off_t>(kSmsSize)))
         : 0;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n - have) * kSmsSize);
  for (int i = have; i < n; ++i)
    EncodeSms(events[static_cast<std::size_t>(i)],
              std::span<std::uint8_t, kSmsSize>(
                  bytes.data() + static_cast<std::size_t>(i - have) * kSmsSize, kSmsSize));
  const off_t at = static_cast<off_t>(have) * static_cast<off_t>(kSmsSize);
  ok = ok && (st.st_size == at || ::ftruncate(fd, at) == 0) && WriteAllAt(fd, bytes, at);
  ok = ::close(fd) == 0 && ok;
  if (ok) have_[idx] = n;
  return ok;
}

std::vector<TSMS> ReadEventBackup(const std::filesystem::path& folder) {
  std::vector<std::uint8_t> best;
  for (const char* name : kSmsBackupName) {
    const auto file = FindFileNoCase(folder, name);
    if (!file) continue;
    auto bytes = ReadWholeFile(*file, kMaxMeasurementFileSize);
    if (!bytes.ok()) continue;
    if (bytes->size() / kSmsSize > best.size() / kSmsSize) best = std::move(bytes.value());
  }
  std::vector<TSMS> out(best.size() / kSmsSize);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = DecodeSms(std::span<const std::uint8_t, kSmsSize>(best.data() + i * kSmsSize, kSmsSize));
  return out;
}

}  // namespace sv
