#include "audio/AutoResetEvent.h"

#include <cerrno>
#include <ctime>

namespace sv {

bool AutoResetEvent::Wait(std::chrono::milliseconds timeout) {
  // The deadline is on the monotonic clock: setting the system clock (by
  // the operator or by time synchronisation) must neither stretch nor cut
  // a timeout short.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const long long ns = ts.tv_nsec + static_cast<long long>(timeout.count()) * 1'000'000LL;
  ts.tv_sec += static_cast<time_t>(ns / 1'000'000'000LL);
  ts.tv_nsec = static_cast<long>(ns % 1'000'000'000LL);
  int r;
  do {
    r = sem_clockwait(&sem_, CLOCK_MONOTONIC, &ts);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return false;
  set_.store(false, std::memory_order_release);
  return true;
}

}  // namespace sv
