/*
 * Keeps a schedule of wall-clock instants that worker threads wait on. Start sets it, and Wait
 * moves it on by one period at each expiry it reports. Stop sets its flag under the mutex that
 * Wait tests it with, so a stop cannot slip in between a waiter's test and its sleep.
 */
#include "platform/PeriodicTimer.h"

namespace sv {

void PeriodicTimer::Start(Clock::time_point firstExpiry, std::chrono::microseconds period) {
  std::lock_guard lock(mutex_);
  next_ = firstExpiry;
  period_ = period;
  running_ = true;
  stopped_ = false;
}

PeriodicTimer::WaitResult PeriodicTimer::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (stopped_ || !running_) return WaitResult::Stopped;
  const auto limit = Clock::now() + timeout;
  const auto until = next_ < limit ? next_ : limit;
  cv_.wait_until(lock, until, [&] { return stopped_; });
  if (stopped_) return WaitResult::Stopped;
  const auto now = Clock::now();
  if (now < next_) return WaitResult::TimedOut;
  // A zero or negative period makes a one-shot timer: this expiry is reported, and later waits
  // return Stopped until the next Start.
  if (period_.count() <= 0) {
    running_ = false;
    return WaitResult::Expired;
  }
  next_ += period_;
  if (next_ <= now) {
    // Missed expiries collapse into this one.
    const auto behind = (now - next_) / period_ + 1;
    // With a period of 10 s, next_ at 20 and now at 45, behind is 3 and next_ becomes 50.
    next_ += behind * period_;
  }
  return WaitResult::Expired;
}

void PeriodicTimer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    running_ = false;
  }
  cv_.notify_all();
}

bool PeriodicTimer::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

PeriodicTimer::Clock::time_point PeriodicTimer::NextWholeSecond(Clock::time_point now) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(now);
  return secs + std::chrono::seconds(1);
}

}  // namespace sv
