/*
 * Checks a command queue filled from several threads and a periodic timer that another thread can
 * stop. Worker threads post or stop while the test thread waits, and they are joined before the
 * test ends. Timing checks mainly use lower bounds with generous timeouts, so that a slow machine
 * does not make them fail.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/MainCommand.h"
#include "platform/PeriodicTimer.h"

namespace sv {
namespace {

using namespace std::chrono_literals;

TEST(QueuedCommandPoster, KeepsPostingOrderPerThread) {
  QueuedCommandPoster poster;
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The thread number is captured by value, since the loop changes t while threads already
      // run. It also becomes the command code, 100 to 103, which later tells the senders apart.
      for (int i = 0; i < kEach; ++i) poster.Post(100 + t, i);
    });
  }
  for (auto& th : threads) th.join();
  const auto all = poster.TakeAll();
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  // Threads may interleave freely, but within one code the arguments must rise by exactly one.
  // Starting at -1 makes 0 the first expected argument, so a lost, doubled or swapped command
  // shows up.
  std::vector<std::intptr_t> last(kThreads, -1);
  for (const auto& c : all) {
    EXPECT_EQ(c.argument, last[c.code - 100] + 1);
    last[c.code - 100] = c.argument;
  }
  EXPECT_EQ(poster.Pending(), 0u);
}

TEST(QueuedCommandPoster, WaitForSkipsToTheCode) {
  QueuedCommandPoster poster;
  std::thread th([&] {
    std::this_thread::sleep_for(20ms);
    poster.Post(14, 1);
    poster.Post(47, 3);
  });
  const auto c = poster.WaitFor(47, 2s);
  // Join comes before the assertion, because a failed ASSERT returns at once and destroying a
  // joinable thread terminates the program.
  th.join();
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->argument, 3);
  // WaitFor has dropped command 14 while looking for 47, so the queue is empty.
  EXPECT_FALSE(poster.WaitNext(10ms).has_value());
}

TEST(PeriodicTimer, FirstExpiryAtTheGivenInstantThenEveryPeriod) {
  PeriodicTimer timer;
  const auto first = PeriodicTimer::Clock::now() + 30ms;
  timer.Start(first, 10ms);
  // The first expiry is 30 ms away, so this wait runs out. A timeout does not use up the expiry,
  // which the next wait receives.
  EXPECT_EQ(timer.Wait(5ms), PeriodicTimer::WaitResult::TimedOut);
  EXPECT_EQ(timer.Wait(1s), PeriodicTimer::WaitResult::Expired);
  EXPECT_GE(PeriodicTimer::Clock::now(), first);
  EXPECT_EQ(timer.Wait(1s), PeriodicTimer::WaitResult::Expired);
  EXPECT_GE(PeriodicTimer::Clock::now(), first + 10ms);
}

TEST(PeriodicTimer, MissedExpiriesCollapseAndStopWakesTheWaiter) {
  PeriodicTimer timer;
  timer.Start(PeriodicTimer::Clock::now(), 5ms);
  std::this_thread::sleep_for(40ms);
  // About eight periods have passed by now, yet they are delivered as one expiry.
  EXPECT_EQ(timer.Wait(1s), PeriodicTimer::WaitResult::Expired);
  // The next expiry lies ahead: not an immediate second return.
  const auto before = PeriodicTimer::Clock::now();
  EXPECT_EQ(timer.Wait(1s), PeriodicTimer::WaitResult::Expired);
  EXPECT_GT(PeriodicTimer::Clock::now(), before);

  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    timer.Stop();
  });
  // Starting again replaces the running 5 ms schedule. The first expiry is now 10 s away, beyond
  // the 5 s wait, so the stop after 20 ms is what ends it.
  timer.Start(PeriodicTimer::Clock::now() + 10s, 1s);
  EXPECT_EQ(timer.Wait(5s), PeriodicTimer::WaitResult::Stopped);
  stopper.join();
}

TEST(PeriodicTimer, NextWholeSecond) {
  const auto t = PeriodicTimer::Clock::time_point(std::chrono::milliseconds(1'700'000'000'250));
  EXPECT_EQ(PeriodicTimer::NextWholeSecond(t).time_since_epoch(),
            std::chrono::seconds(1'700'000'001));
}

}  // namespace
}  // namespace sv
