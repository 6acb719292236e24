#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "platform/Result.h"

namespace sv {

// Reports each change of the system clock (set by hand, by a time service,
// or a jump after resume), which moves every wall-clock schedule of a run.
// A timerfd armed far in the future with "cancel on set" becomes readable
// when the clock is set; nothing runs in between.
//
// Either the owner polls Fd() in its own loop and calls CheckChanged() when
// it is readable, or Start() runs a thread that waits on it and calls back.
class SystemClockWatcher {
 public:
  SystemClockWatcher() = default;
  ~SystemClockWatcher();
  SystemClockWatcher(const SystemClockWatcher&) = delete;
  SystemClockWatcher& operator=(const SystemClockWatcher&) = delete;

  // Creates and arms the timer.
  Status Open();
  // Readable (poll POLLIN) once the clock has been set; -1 before Open.
  int Fd() const { return fd_; }
  // Without waiting: true when the clock was set since the last call (or
  // since Open); re-arms for the next change.
  bool CheckChanged();

  // Opens if needed and waits on a thread of its own, calling `onChange`
  // there once per change (post a command from it; do no work in it).
  Status Start(std::function<void()> onChange);
  // Ends the thread; the watcher stays open.
  void Stop();

 private:
  int fd_ = -1;
  int stopFd_ = -1;  // eventfd that wakes the thread to end
  std::thread thread_;
  std::function<void()> onChange_;

  bool Arm();
  void Run();
};

}  // namespace sv
