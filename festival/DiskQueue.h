#pragma once

// The meter's store-and-forward queue: messages that must reach the broker,
// kept in one append-only file until the broker has acknowledged them. An
// append is on disk (fsync) before it returns, so a crash or a kill loses
// nothing handed over; a record cut off by a kill is recognised by its
// checksum and dropped. The queue is bounded: past the limit the oldest
// messages go first, and the caller learns how many.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace sv::festival {

struct QueuedMessage {
  std::uint64_t seq = 0;  // increasing in the order of appending, across restarts
  std::string topic;
  std::string payload;
};

// What an append had to drop to stay within the limit.
struct QueueDrop {
  std::uint64_t messages = 0;
  std::uint64_t bytes = 0;
};

class DiskQueue {
 public:
  static constexpr std::uint64_t kDefaultLimitBytes = 100ull * 1024 * 1024;

  // Opens (or creates) the queue file and takes it for this process; a
  // second opener is refused. A cut-off last record is dropped (see
  // TornBytesAtOpen); a file that is no queue is moved aside to
  // "<file>.damaged" and a new queue begins (see DamagedFileMovedAside).
  static Result<std::unique_ptr<DiskQueue>> Open(const std::filesystem::path& file,
                                                 std::uint64_t limitBytes = kDefaultLimitBytes);
  ~DiskQueue();
  DiskQueue(const DiskQueue&) = delete;
  DiskQueue& operator=(const DiskQueue&) = delete;

  // Appends the messages in order and syncs them to disk. Fails (nothing
  // appended) naming the file when it cannot be written.
  Result<QueueDrop> Append(const std::vector<std::pair<std::string, std::string>>& messages);
  // The broker has the message: it leaves the queue. Unknown or already
  // removed numbers are ignored. Not synced: a removal lost in a crash only
  // sends the message once more.
  Status Remove(std::uint64_t seq);

  // The first message still queued whose number is above `after`, read
  // back from the file; none when there is none (or it cannot be read,
  // then ReadError() says why).
  std::optional<QueuedMessage> NextAfter(std::uint64_t after);

  std::size_t PendingCount() const { return pendingCount_; }
  std::uint64_t PendingBytes() const { return pendingBytes_; }
  std::uint64_t FileBytes() const { return fileSize_; }
  std::uint64_t TornBytesAtOpen() const { return tornBytes_; }
  bool DamagedFileMovedAside() const { return movedAside_; }
  const std::string& ReadError() const { return readError_; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  struct Entry {
    std::uint64_t offset = 0;  // of the record in the file
    std::uint32_t size = 0;    // the whole record
  };

  DiskQueue() = default;
  Status Load();
  Status WriteAll(const std::string& bytes);
  // Writes the queued messages alone into a fresh file in place of the old.
  Status Compact();
  // Takes a queued message out of the count; false when it was not queued.
  bool Forget(std::uint64_t seq);

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t limit_ = kDefaultLimitBytes;
  std::map<std::uint64_t, Entry> entries_;  // the queued messages by number
  std::size_t pendingCount_ = 0;
  std::uint64_t pendingBytes_ = 0;
  std::uint64_t fileSize_ = 0;
  std::uint64_t nextSeq_ = 1;
  std::uint64_t tornBytes_ = 0;
  bool movedAside_ = false;
  std::string readError_;
};

}  // namespace sv::festival
