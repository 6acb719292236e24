#include "platform/SystemClockWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

namespace sv {
namespace {

// Far enough that the timer never expires in a program's lifetime; a clock
// set past it expires the timer, which counts as a change as well.
constexpr std::time_t kFarAhead = 100LL * 365 * 24 * 3600;

}  // namespace

SystemClockWatcher::~SystemClockWatcher() {
  Stop();
  if (fd_ >= 0) close(fd_);
}

bool SystemClockWatcher::Arm() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  itimerspec spec{};
  spec.it_value.tv_sec = now.tv_sec + kFarAhead;
  return timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

Status SystemClockWatcher::Open() {
  if (fd_ >= 0) return Status();
  fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ < 0)
    return Status::Fail(std::string("Cannot watch the system clock (timerfd): ") +
                        std::strerror(errno));
  if (!Arm()) {
    const int err = errno;
    close(fd_);
    fd_ = -1;
    return Status::Fail(std::string("Cannot watch the system clock (arming): ") +
                        std::strerror(err));
  }
  return Status();
}

bool SystemClockWatcher::CheckChanged() {
  if (fd_ < 0) return false;
  std::uint64_t expirations = 0;
  const ssize_t n = read(fd_, &expirations, sizeof expirations);
  if (n == static_cast<ssize_t>(sizeof expirations) || (n < 0 && errno == ECANCELED)) {
    // The kernel keeps watching after a cancelled read; arming again only
    // moves the far expiry along with a clock set far ahead.
    Arm();
    return true;
  }
  return false;
}

Status SystemClockWatcher::Start(std::function<void()> onChange) {
  if (thread_.joinable()) return Status::Fail("The system clock is already being watched.");
  if (Status s = Open(); !s) return s;
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd_ < 0)
    return Status::Fail(std::string("Cannot watch the system clock (eventfd): ") +
                        std::strerror(errno));
  onChange_ = std::move(onChange);
  thread_ = std::thread([this] { Run(); });
  return Status();
}

void SystemClockWatcher::Run() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) && CheckChanged() && onChange_) onChange_();
  }
}

void SystemClockWatcher::Stop() {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(stopFd_, &one, sizeof one);
  thread_.join();
  close(stopFd_);
  stopFd_ = -1;
}

}  // namespace sv
