/*
 * Hands commands from posting threads to a consumer. Post appends to a deque under the mutex and
 * wakes the waiters. The take and wait methods remove from the front, so a command is delivered
 * once.
 */
#include "platform/MainCommand.h"

namespace sv {

void QueuedCommandPoster::Post(int code, std::intptr_t argument) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(MainCommand{code, argument});
  }
  cv_.notify_all();
}

std::vector<MainCommand> QueuedCommandPoster::TakeAll() {
  std::lock_guard lock(mutex_);
  std::vector<MainCommand> out(queue_.begin(), queue_.end());
  queue_.clear();
  return out;
}

std::optional<MainCommand> QueuedCommandPoster::WaitNext(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, timeout, [&] { return !queue_.empty(); })) return std::nullopt;
  MainCommand c = queue_.front();
  queue_.pop_front();
  return c;
}

std::optional<MainCommand> QueuedCommandPoster::WaitFor(int code,
                                                        std::chrono::milliseconds timeout) {
  // A fixed deadline keeps other commands and spurious wakeups from extending the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!queue_.empty()) {
      MainCommand c = queue_.front();
      queue_.pop_front();
      if (c.code == code) return c;
    }
    // A command that arrives just as the time runs out is still examined. Commands passed over
    // stay dropped even when nothing is returned.
    if (cv_.wait_until(lock, deadline) == std::cv_status::timeout && queue_.empty()) {
      return std::nullopt;
    }
  }
}

std::size_t QueuedCommandPoster::Pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace sv
