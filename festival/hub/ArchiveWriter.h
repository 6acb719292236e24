#pragma once

// Writes what the hub receives into the archive on a thread of its own, so
// a slow or absent database never holds up the MQTT connection: records wait
// in memory while the archive fails (the page shows the failure) and are
// written once it works again. It also checks each chain head against the
// one before it and reports a broken chain.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "festival/hub/Archive.h"
#include "festival/hub/BadInputLog.h"
#include "festival/hub/HubState.h"

namespace sv::festival {

class ArchiveWriter {
 public:
  // Records waiting beyond this many are dropped, oldest first, with a line
  // on the log (the meters still hold them in their files).
  static constexpr std::size_t kMaxWaiting = 500000;

  ArchiveWriter(std::unique_ptr<Archive> archive, HubState& state, BadInputLog& log,
                std::function<TDateTime()> utcNow);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  void Start();
  // Never blocks for longer than a push onto a list.
  void Add(ArchiveRecord record);
  // Writes what waits (for at most `drain`), then ends the thread.
  void Stop(std::chrono::milliseconds drain = std::chrono::milliseconds(5000));

  std::size_t Waiting() const;
  std::uint64_t Stored() const;

 private:
  void Run();
  void CheckChain(const ArchiveRecord& r, StoreOutcome outcome);

  std::unique_ptr<Archive> archive_;
  HubState& state_;
  BadInputLog& log_;
  std::function<TDateTime()> now_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<ArchiveRecord> waiting_;
  bool stop_ = false;
  std::chrono::steady_clock::time_point drainEnd_;
  std::uint64_t stored_ = 0;
  std::uint64_t droppedFull_ = 0;
};

}  // namespace sv::festival
