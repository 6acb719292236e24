#include <dlfcn.h>
#include <gtest/gtest.h>
#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "audio/AutoResetEvent.h"

// The semaphore waits of this process are looked at on their way into the C
// library, so the test sees which clock a timeout is measured on without
// touching the system clock.
namespace {
std::atomic<int> gRealtimeWaits{0};
std::atomic<int> gMonotonicWaits{0};
}  // namespace

extern "C" int sem_timedwait(sem_t* sem, const struct timespec* abstime) {
  gRealtimeWaits.fetch_add(1);
  using Fn = int (*)(sem_t*, const struct timespec*);
  static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "sem_timedwait"));
  return next(sem, abstime);
}

extern "C" int sem_clockwait(sem_t* sem, clockid_t clock, const struct timespec* abstime) {
  (clock == CLOCK_MONOTONIC ? gMonotonicWaits : gRealtimeWaits).fetch_add(1);
  using Fn = int (*)(sem_t*, clockid_t, const struct timespec*);
  static const Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "sem_clockwait"));
  return next(sem, clock, abstime);
}

namespace sv {
namespace {

using namespace std::chrono_literals;

// A change of the system clock must not move a timeout: the wait runs
// against the monotonic clock, and an unset event still times out.
TEST(AutoResetEvent, TimesOutOnTheSteadyClock) {
  AutoResetEvent ev;
  gRealtimeWaits = 0;
  gMonotonicWaits = 0;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(ev.Wait(30ms));
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, 30ms);
  EXPECT_LT(waited, 5s);
  EXPECT_EQ(gRealtimeWaits.load(), 0) << "the wait measured its timeout on the wall clock";
  EXPECT_GE(gMonotonicWaits.load(), 1);
}

TEST(AutoResetEvent, WakesOnceAndResetsItself) {
  AutoResetEvent ev;
  ev.Set();
  ev.Set();  // setting a set event does nothing
  EXPECT_TRUE(ev.Wait(1s));
  EXPECT_FALSE(ev.Wait(10ms));
  std::thread t([&] {
    std::this_thread::sleep_for(20ms);
    ev.Set();
  });
  EXPECT_TRUE(ev.Wait(10s));
  t.join();
}

}  // namespace
}  // namespace sv
