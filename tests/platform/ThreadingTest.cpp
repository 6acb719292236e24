#include <gtest/gtest.h>

#include <poll.h>

#include <thread>
#include <vector>

#include "platform/CommandRing.h"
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

// Four threads post while the reader sleeps in poll on the wake descriptor,
// as the main window does. A lost wakeup shows as a poll that times out with
// commands still unread.
TEST(RingCommandPoster, ReaderWakesForEveryCommandAndKeepsEachThreadsOrder) {
  RingCommandPoster poster(64);  // small, so the ring wraps many times
  ASSERT_GE(poster.WakeFd(), 0);
  constexpr int kThreads = 4;
  constexpr int kEach = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        poster.Post(100 + t, i);
        if (i % 64 == 63) std::this_thread::yield();
      }
    });
  }
  std::vector<std::intptr_t> last(kThreads, -1);
  int taken = 0;
  bool stalled = false;
  while (taken + static_cast<int>(poster.Dropped()) < kThreads * kEach) {
    pollfd p{poster.WakeFd(), POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) {
      stalled = true;
      break;
    }
    poster.Acknowledge();
    MainCommand c;
    while (poster.TakeNext(c)) {
      const auto t = static_cast<std::size_t>(c.code - 100);
      ASSERT_LT(t, last.size());
      EXPECT_GT(c.argument, last[t]);  // a full ring drops, but never reorders
      last[t] = c.argument;
      ++taken;
    }
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(stalled) << "taken " << taken << ", dropped " << poster.Dropped();
}

TEST(CommandRing, AFullRingRefusesAndCountsThenTakesAgain) {
  CommandRing ring(3);  // rounded up to 4
  ASSERT_EQ(ring.Capacity(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ring.TryPush({1, i}));
  EXPECT_FALSE(ring.TryPush({1, 4}));
  EXPECT_EQ(ring.Dropped(), 1u);
  MainCommand c;
  ASSERT_TRUE(ring.TryPop(c));
  EXPECT_EQ(c, (MainCommand{1, 0}));
  EXPECT_TRUE(ring.TryPush({1, 5}));
  std::vector<std::intptr_t> rest;
  while (ring.TryPop(c)) rest.push_back(c.argument);
  EXPECT_EQ(rest, (std::vector<std::intptr_t>{1, 2, 3, 5}));
  EXPECT_FALSE(ring.TryPop(c));
}

}  // namespace
}  // namespace sv
