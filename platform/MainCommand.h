#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace sv {

// The window message by which every thread and dialog reaches the main
// window: a command code and an argument, handled in posting order on the
// main thread.
inline constexpr unsigned kMainCommandMessage = 0x80B3;
// The ASIO driver asks the main window for a reset.
inline constexpr unsigned kAsioResetMessage = 0x80B2;

struct MainCommand {
  int code = 0;
  std::intptr_t argument = 0;
  bool operator==(const MainCommand&) const = default;
};

// Posts command messages to the main thread. Post is safe from any thread,
// never blocks for long and keeps the posting order.
class MainCommandPoster {
 public:
  virtual ~MainCommandPoster() = default;
  virtual void Post(int code, std::intptr_t argument) = 0;
};

// A poster that queues the commands for a consumer thread; used by tests and
// by the command-line tool, which run their own loop instead of a window.
class QueuedCommandPoster final : public MainCommandPoster {
 public:
  void Post(int code, std::intptr_t argument) override;

  // Removes and returns everything posted so far, oldest first.
  std::vector<MainCommand> TakeAll();
  // Waits up to `timeout` for the next command and removes it.
  std::optional<MainCommand> WaitNext(std::chrono::milliseconds timeout);
  // Waits up to `timeout` until a command with this code has been posted;
  // removes and returns it, dropping the commands before it.
  std::optional<MainCommand> WaitFor(int code, std::chrono::milliseconds timeout);
  std::size_t Pending() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<MainCommand> queue_;
};

}  // namespace sv
