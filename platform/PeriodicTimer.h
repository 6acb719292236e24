#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sv {

// A periodic timer for worker threads, in the manner of a waitable timer:
// the first expiry at a given wall-clock instant, then every period. A wait
// that starts after one or more expiries were missed returns at once, once;
// the next expiry is the next one still ahead. Stop wakes every waiter.
class PeriodicTimer {
 public:
  using Clock = std::chrono::system_clock;

  enum class WaitResult { Expired, TimedOut, Stopped };

  void Start(Clock::time_point firstExpiry, std::chrono::microseconds period);
  // Waits until the next expiry, at most `timeout`.
  WaitResult Wait(std::chrono::milliseconds timeout);
  void Stop();
  bool Running() const;

  // The next whole second of the wall clock after `now`.
  static Clock::time_point NextWholeSecond(Clock::time_point now = Clock::now());

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool running_ = false;
  bool stopped_ = false;
  Clock::time_point next_{};
  std::chrono::microseconds period_{0};
};

}  // namespace sv
