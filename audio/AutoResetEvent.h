#pragma once

#include <semaphore.h>

#include <atomic>
#include <chrono>

namespace sv {

// An event that wakes one waiter and resets itself; setting it while it is
// already set does nothing. Set() is safe on a real-time thread: it neither
// allocates nor locks nor blocks.
class AutoResetEvent {
 public:
  AutoResetEvent() { sem_init(&sem_, 0, 0); }
  ~AutoResetEvent() { sem_destroy(&sem_); }
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  void Set() noexcept {
    if (!set_.exchange(true, std::memory_order_acq_rel)) sem_post(&sem_);
  }
  // True when the event was set within `timeout`.
  bool Wait(std::chrono::milliseconds timeout);
  // Forgets a set that nobody waited for (before a new session).
  void Reset() noexcept {
    while (sem_trywait(&sem_) == 0) {
    }
    set_.store(false, std::memory_order_release);
  }

 private:
  sem_t sem_{};
  std::atomic<bool> set_{false};
};

}  // namespace sv
