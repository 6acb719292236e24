#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace sv {

// Multi-reader single-writer lock of a measurement record. The thread that
// holds the write lock may take read access (and the write lock) again
// without blocking, so a writer can call the record's reading operations.
// A reader must not ask for the write lock while it reads.
class DataSync {
 public:
  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();

  class ReadGuard {
   public:
    explicit ReadGuard(DataSync& s) : s_(s) { s_.BeginRead(); }
    ~ReadGuard() { s_.EndRead(); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

   private:
    DataSync& s_;
  };
  class WriteGuard {
   public:
    explicit WriteGuard(DataSync& s) : s_(s) { s_.BeginWrite(); }
    ~WriteGuard() { s_.EndWrite(); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

   private:
    DataSync& s_;
  };

 private:
  bool HeldByMe() const {
    return writer_.load(std::memory_order_acquire) == std::this_thread::get_id();
  }

  std::shared_mutex mutex_;
  std::atomic<std::thread::id> writer_{};
  // Nesting depth of the writer thread (write and read entries together);
  // touched only by the thread that holds the write lock.
  int writerDepth_ = 0;
};

}  // namespace sv
