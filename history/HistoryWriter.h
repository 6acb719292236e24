#pragma once

// Writes a run's history while it runs: one row per second into an SQLite
// database in WAL mode, committed from a thread of its own, so whoever hands
// in the seconds never waits on the disk and a killed run loses at most the
// seconds since the last commit.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "history/HistoryRow.h"
#include "history/HistoryRunInfo.h"
#include "platform/Result.h"

namespace sv::history {

class HistoryWriter {
 public:
  struct Options {
    // Queued seconds are committed this often (and at Close). A killed run
    // loses at most this much history plus the time one commit takes.
    std::chrono::milliseconds commitInterval{2000};
    // Seconds kept in memory while the disk refuses them (a day); beyond
    // that the oldest are dropped and counted.
    std::size_t maxQueued = 86400;
  };

  // Creates the database at `path` with the history's tables and `info` as
  // its run keys, and starts the writer thread. A file already at `path`
  // (with its -wal and -shm) is replaced, as a run's crash backup replaces
  // that of an earlier run. Fails naming the file when it cannot be made
  // (unwritable folder, disk full).
  static Result<std::unique_ptr<HistoryWriter>> Create(const std::filesystem::path& path,
                                                       const HistoryRunInfo& info);
  static Result<std::unique_ptr<HistoryWriter>> Create(const std::filesystem::path& path,
                                                       const HistoryRunInfo& info, Options options);
  HistoryWriter(const HistoryWriter&) = delete;
  HistoryWriter& operator=(const HistoryWriter&) = delete;
  // Closes the history if Close() was not called.
  ~HistoryWriter();

  // Queues one second. Any thread; takes a short lock that the disk never
  // holds, so it returns at once. A second whose time is already stored is
  // kept as first written; non-finite levels are stored as NULL.
  void Append(const HistoryRow& row);
  // Sets (or replaces) a run key, written with the next commit.
  void SetRunKey(std::string key, std::string value);

  // The first failure of the writer (disk full, file gone, ...) as a
  // message naming the file, returned exactly once; nothing before a failure
  // or after it was taken. Rows the disk refused stay queued and are tried
  // again at each commit.
  std::optional<std::string> TakeFailure();

  // Writes every queued second, checkpoints the WAL into the database and
  // leaves it as one file in rollback-journal mode (no -wal, no -shm), then
  // stops the thread. Waits for the disk. Fails when seconds or keys could
  // not be stored (their count is in the message). Later calls return the
  // first call's result.
  Status Close();
  // After Close(): moves the history to `target` (replacing a file there),
  // e.g. beside the final measurement file. Path() follows it.
  Status MoveTo(const std::filesystem::path& target);

  const std::filesystem::path& Path() const { return path_; }
  std::uint64_t RowsWritten() const { return written_.load(); }
  // Seconds lost: dropped while the disk refused them, handed in after
  // Close(), or not stored at Close().
  std::uint64_t RowsDropped() const { return dropped_.load(); }
  // Seconds whose time was already stored.
  std::uint64_t RowsRepeated() const { return repeated_.load(); }

 private:
  struct Shared;
  HistoryWriter(std::filesystem::path path, Options options);
  void Run(std::unique_ptr<Shared> db);

  std::filesystem::path path_;
  Options options_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<HistoryRow> queued_;
  std::vector<std::pair<std::string, std::string>> queuedKeys_;
  bool stopping_ = false;
  std::optional<std::string> failure_;
  bool failureTaken_ = false;

  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::uint64_t> repeated_{0};

  std::thread thread_;
  bool closed_ = false;
  Status closeResult_;
};

}  // namespace sv::history
