// Crash backup of a running measurement: the header, value and block backup
// files, two of each kind, written alternately so that one complete copy of
// each kind survives a crash in the middle of writing the other.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/FileAccess.h"
#include "data/TDaten.h"

namespace sv {
namespace {

// Owns one file descriptor and closes it on every path out of a scope. It accepts the -1 of a
// failed open, so callers must ask ok() before using get().
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor number a second time.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now; false when the close reports an error (a delayed write
  // failure).
  bool Close() {
    // fd_ is cleared before closing so that the destructor cannot close the number again. An Fd
    // that never opened reports true here, so callers combine the result with their own ok flag.
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Repeats pwrite until everything is out, because one call may write less than asked. With 800
// bytes at offset 4000 and a first write of 300, the next call sends 500 bytes at 4300. An
// interrupted call is retried, and an empty vector succeeds without a write.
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

// Returns -1 when the size cannot be read, so callers must check for a negative value before
// dividing it into records.
off_t FileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

std::vector<std::uint8_t> HeaderImage(const TsaveItHeader9& h) {
  std::vector<std::uint8_t> bytes(kHeader9Size);
  EncodeHeader9(h, std::span<std::uint8_t, kHeader9Size>(bytes.data(), kHeader9Size));
  return bytes;
}

}  // namespace

bool TDaten::StartMessung(const std::filesystem::path& BackUpPfad) {
  Write([&] {
    aW5.clear();
    aB5.clear();
    DatenLatch.NumWerte = 0;
    DatenLatch.NumBlock = 0;
    saveDaten_ = false;
    BUP_ = BackUpPfad;
    datenSaveId = werteSaveID = blockSaveID = 1;
    lastSavedBlock = -1;
    firstWertToSave = {0, 0};
    DatenLatch.ReservedFlag = 0;
  });
  for (const char* name : {kWerteBackupName[0], kWerteBackupName[1], kBlockBackupName[0],
                           kBlockBackupName[1], kSmsBackupName[0], kSmsBackupName[1]}) {
    if (auto found = FindFileNoCase(BackUpPfad, name)) {
      std::error_code ec;
      std::filesystem::remove(*found, ec);
    }
  }
  DataSync::ReadGuard g(sync_);
  const std::vector<std::uint8_t> image = HeaderImage(DatenLatch);
  bool ok = true;
  for (const char* name : kDatenBackupName) {
    const std::filesystem::path file = FileNoCase(BackUpPfad, name);
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    const bool written = fd.ok() && WriteAllAt(fd.get(), image, 0);
    ok = fd.Close() && written && ok;
  }
  return ok;
}

// Returns true only if something was written and nothing failed, so a call with nothing to save
// returns false. The header part runs whatever saveBlock says.
bool TDaten::SecSave(bool saveBlock) {
  bool result = false;
  bool failed = false;
  try {
    // Values: append what this file lacks.
    const int werteCount = Read([&] { return static_cast<int>(aW5.size()); });
    if (saveBlock && werteCount > 0) {
      // The id is 1 or 2 and idx is 0 or 1. Each file has its own count: with 10 values the first
      // call fills file 1, with 15 the second writes all 15 to file 2, and with 18 the third
      // appends values 10 to 17 to file 1.
      const int idx = werteSaveID - 1;
      const std::filesystem::path file = FileNoCase(BUP_, kWerteBackupName[idx]);
      Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
      bool ok = fd.ok();
      if (ok && firstWertToSave[idx] < werteCount) {
        // Continue after the last whole record this file is known to hold;
        // a record cut short by an earlier failure is overwritten.
        const off_t size = FileSize(fd.get());
        ok = size >= 0;
        // The smaller of the remembered count and the whole records on disk wins. If 10 are
        // remembered but the file holds 7 and a fragment, writing resumes at record 7.
        const int have = ok ? std::min<std::int64_t>(firstWertToSave[idx],
                                                     size / static_cast<off_t>(kSaveIT5Size))
                            : 0;
        std::vector<std::uint8_t> bytes;
        Read([&] {
          // The count is taken again under the lock that covers the encoding, since values may
          // have arrived since werteCount was read.
          const int n = static_cast<int>(aW5.size());
          bytes.resize(static_cast<std::size_t>(n - have) * kSaveIT5Size);
          for (int i = have; i < n; ++i)
            EncodeSaveIT5(aW5[static_cast<std::size_t>(i)],
                          std::span<std::uint8_t, kSaveIT5Size>(
                              bytes.data() + static_cast<std::size_t>(i - have) * kSaveIT5Size,
                              kSaveIT5Size));
        });
        const int newCount = have + static_cast<int>(bytes.size() / kSaveIT5Size);
        const off_t at = static_cast<off_t>(have) * static_cast<off_t>(kSaveIT5Size);
        ok =
            ok && (size == at || ::ftruncate(fd.get(), at) == 0) && WriteAllAt(fd.get(), bytes, at);
        ok = fd.Close() && ok;
        if (ok) {
          // The count advances only after a successful close, so a failed append is repeated from
          // the old position when this file's turn comes again.
          firstWertToSave[idx] = newCount;
          result = true;
        }
      }
      if (!ok) failed = true;
      // 3 - id swaps 1 and 2. It happens after a failure too, so the next call tries the other
      // file.
      werteSaveID = 3 - werteSaveID;
    }

    // Blocks.
    const int blockCount = Read([&] { return static_cast<int>(aB5.size()); });
    if (saveBlock && blockCount > 0 && lastSavedBlock < blockCount - 1) {
      const int idx = blockSaveID - 1;
      const auto existing = FindFileNoCase(BUP_, kBlockBackupName[idx]);
      const std::filesystem::path file = existing ? *existing : BUP_ / kBlockBackupName[idx];
      bool ok = true;
      int have = 0;
      Fd fd(existing ? ::open(file.c_str(), O_RDWR | O_CLOEXEC)
                     : ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
      off_t size = -1;
      if (!fd.ok()) {
        ok = false;
      } else if (existing) {
        size = FileSize(fd.get());
        ok = size >= 0;
        // For blocks the start comes from the file length, not from a remembered count. A file
        // with 5 whole records and a fragment gives have = 5, and with 8 blocks in memory, blocks
        // 5 to 7 are written.
        have = ok ? static_cast<int>(
                        std::min<off_t>(size / static_cast<off_t>(kBlockDaten5Size), blockCount))
                  : 0;
      }
      std::vector<std::uint8_t> bytes;
      int written = have;
      if (ok) {
        Read([&] {
          const int m = static_cast<int>(aB5.size());
          if (have >= m) return;
          bytes.resize(static_cast<std::size_t>(m - have) * kBlockDaten5Size);
          for (int i = have; i < m; ++i)
            EncodeBlockDaten5(
                aB5[static_cast<std::size_t>(i)],
                std::span<std::uint8_t, kBlockDaten5Size>(
                    bytes.data() + static_cast<std::size_t>(i - have) * kBlockDaten5Size,
                    kBlockDaten5Size));
          written = m;
        });
      }
      if (ok && !bytes.empty()) {
        const off_t at = static_cast<off_t>(have) * static_cast<off_t>(kBlockDaten5Size);
        // A negative size marks a file just created and therefore empty. Otherwise any tail beyond
        // the last whole record is cut off before appending.
        ok = (size < 0 || size == at || ::ftruncate(fd.get(), at) == 0) &&
             WriteAllAt(fd.get(), bytes, at);
        if (ok) result = true;
      }
      ok = fd.Close() && ok;
      if (ok && !existing) lastSavedBlock = written - 1;
      if (!ok) failed = true;
      blockSaveID = 3 - blockSaveID;
    }

    // Header, when it changed since the last header backup.
    if (saveDaten_.exchange(false)) {
      const int idx = datenSaveId - 1;
      const auto file = FindFileNoCase(BUP_, kDatenBackupName[idx]);
      const std::vector<std::uint8_t> image = Read([&] { return HeaderImage(DatenLatch); });
      bool ok = false;
      if (file) {
        Fd fd(::open(file->c_str(), O_WRONLY | O_CLOEXEC));
        ok = fd.ok() && WriteAllAt(fd.get(), image, 0);
        ok = fd.Close() && ok;
      }
      datenSaveId = 3 - datenSaveId;
      if (ok) {
        result = true;
      } else {
        // Raising the flag again makes the next call retry, this time with the other header file.
        saveDaten_ = true;
        failed = true;
      }
    }
  } catch (...) {
    return false;
  }
  return result && !failed;
}

bool TDaten::EndMessung() {
  const std::filesystem::path file = GetSaveName();
  if (file.empty()) return false;
  bool ok = true;
  // A file that is already read-only counts as saved and is not written again.
  if (!IsReadOnly(file)) ok = SaveToFile(file).ok();
  if (ok) MakeReadOnly(file);
  return ok;
}

}  // namespace sv
