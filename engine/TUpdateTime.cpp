/*
 * Posts a clock repaint at whole local seconds from a thread that polls two descriptors: a timer
 * armed for an absolute instant and an event that ends the wait. Start creates both before the
 * thread, and Terminate closes them only after joining it. Neither takes a lock, so calls to them
 * must not overlap.
 */
#include "engine/TUpdateTime.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>

namespace sv {
namespace {

// Longer than the second a normal wait takes, so reaching it means the timer did not fire as
// planned.
constexpr int kMaxWaitMs = 4000;

std::int64_t ToMs(TDateTime t) {
  return std::llround(t * kMsPerDay);
}

}  // namespace

TUpdateTime::TUpdateTime(MainCommandPoster* poster) : poster_(poster) {}

TUpdateTime::~TUpdateTime() {
  Terminate();
}

// At .250 it adds 750 ms; on an exact second it adds a full 1000, so the result is always later.
TDateTime TUpdateTime::NextWholeSecond(TDateTime nowLocal) {
  const std::int64_t ms = ToMs(nowLocal);
  return static_cast<double>(ms + (1000 - ms % 1000)) / kMsPerDay;
}

bool TUpdateTime::Start() {
  if (thread_.joinable()) return true;
  timerFd_ = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_CLOEXEC);
  if (timerFd_ < 0 || wakeFd_ < 0) {
    if (timerFd_ >= 0) close(timerFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    timerFd_ = wakeFd_ = -1;
    return false;
  }
  terminate_.store(false);
  thread_ = std::thread([this] { ThreadMain(); });
  return true;
}

// The flag is set before the wake-up, so the woken thread sees it. Closing before the join could
// leave poll on a reused descriptor number. A second call finds nothing left to do.
void TUpdateTime::Terminate() {
  terminate_.store(true);
  if (wakeFd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto w = write(wakeFd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (timerFd_ >= 0) close(timerFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
  timerFd_ = wakeFd_ = -1;
}

void TUpdateTime::ThreadMain() {
  TDateTime target = NextWholeSecond(Now());
  while (!terminate_.load()) {
    // The local target as an absolute UTC instant.
    const std::int64_t unixMs = ToMs(LocalToUtc(target) - kUnixEpoch);
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(unixMs / 1000);
    spec.it_value.tv_nsec = static_cast<long>(unixMs % 1000) * 1000000L;
    timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);

    pollfd fds[2] = {{timerFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int r = poll(fds, 2, kMaxWaitMs);
    if (terminate_.load()) break;
    if (r > 0 && (fds[0].revents & POLLIN)) {
      std::uint64_t expirations = 0;
      [[maybe_unused]] const auto n = read(timerFd_, &expirations, sizeof expirations);
      if (poster_ && postingAllowed_.load()) poster_->Post(kCmdRepaintClock, 1);
      target += 1000.0 / kMsPerDay;
      // Back to whole milliseconds, so that rounding errors of the repeated addition do not build
      // up.
      target = static_cast<double>(ToMs(target)) / kMsPerDay;
      // A clock set forward would otherwise fire once for every second
      // it skipped.
      const TDateTime now = Now();
      if (target <= now) target = NextWholeSecond(now);
    } else {
      target = NextWholeSecond(Now());
    }
  }
}

}  // namespace sv
