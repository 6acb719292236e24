#include <gtest/gtest.h>

#include <poll.h>
#include <sys/timex.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/SystemClockWatcher.h"

namespace sv {
namespace {

// Sets the clock: one nanosecond ahead, then back. The kernel reports a
// setting only when the clock really moved, so a step by zero would not do;
// the net change is none. Each call is two settings of the clock. Returns an
// empty string on success, else why it cannot be done here.
std::string StepClockAndBack() {
  for (const long ns : {1L, -1L}) {
    timex tx{};
    tx.modes = ADJ_SETOFFSET | ADJ_NANO;
    tx.time.tv_sec = ns < 0 ? -1 : 0;
    tx.time.tv_usec = ns < 0 ? 1000000000L + ns : ns;  // nanoseconds with ADJ_NANO
    if (clock_adjtime(CLOCK_REALTIME, &tx) < 0) return std::strerror(errno);
  }
  return {};
}

bool Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

TEST(SystemClockWatcher, QuietWhileTheClockIsNotSet) {
  SystemClockWatcher w;
  EXPECT_EQ(w.Fd(), -1);
  EXPECT_FALSE(w.CheckChanged());  // not open: nothing to report
  ASSERT_TRUE(w.Open().ok());
  ASSERT_GE(w.Fd(), 0);
  EXPECT_FALSE(Readable(w.Fd(), 50));
  EXPECT_FALSE(w.CheckChanged());
  ASSERT_TRUE(w.Start([] {}).ok());
  EXPECT_FALSE(w.Start([] {}).ok());  // one thread at a time
  w.Stop();
  w.Stop();  // harmless
}

TEST(SystemClockWatcher, SettingsOfTheClockAreReportedAndTheTimerReArmed) {
  SystemClockWatcher w;
  ASSERT_TRUE(w.Open().ok());
  if (const std::string why = StepClockAndBack(); !why.empty())
    GTEST_SKIP() << "the clock cannot be stepped here (" << why << "); only the quiet fd is shown";
  // Both settings happened before the read: one report.
  ASSERT_TRUE(Readable(w.Fd(), 5000));
  EXPECT_TRUE(w.CheckChanged());
  // Re-armed: quiet until the next change, which is reported again.
  EXPECT_FALSE(Readable(w.Fd(), 0));
  EXPECT_FALSE(w.CheckChanged());
  ASSERT_EQ(StepClockAndBack(), "");
  ASSERT_TRUE(Readable(w.Fd(), 5000));
  EXPECT_TRUE(w.CheckChanged());
}

TEST(SystemClockWatcher, TheThreadCallsBackForEachChange) {
  std::mutex m;
  std::condition_variable cv;
  int changes = 0;
  SystemClockWatcher w;
  ASSERT_TRUE(w.Start([&] {
                 std::lock_guard lock(m);
                 ++changes;
                 cv.notify_all();
               }).ok());
  // The thread may wake between the two settings of one step: one or two
  // reports per step.
  for (int step = 0; step < 2; ++step) {
    int before = 0;
    {
      std::lock_guard lock(m);
      before = changes;
    }
    if (const std::string why = StepClockAndBack(); !why.empty())
      GTEST_SKIP() << "the clock cannot be stepped here (" << why << ")";
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return changes > before; }));
  }
  w.Stop();
  std::lock_guard lock(m);
  EXPECT_GE(changes, 2);
  EXPECT_LE(changes, 4);
}

}  // namespace
}  // namespace sv
