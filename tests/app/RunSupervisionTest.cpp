// The supervision of a recording run's input and pace: a gap of a second or
// more is found once, wherever it falls; a sound card a little slow against
// the system clock and the delivery's own jitter are no gap; a stall is the
// time without a level value.

#include <gtest/gtest.h>

#include <cstdint>

#include "app/core/RunSupervision.h"

namespace sv {
namespace {

constexpr int kRate = 48000;

// Delivery checked once a second for `seconds`, `perSecond` frames each
// time (jittered by `jitter` frames back and forth); the gaps found.
struct Feed {
  RunSupervision s;
  std::int64_t ms = 0;
  std::vector<double> gaps;
  Feed() { s.Begin(0, kRate); }
  void Run(int seconds, double perSecond, int jitter = 0) {
    for (int k = 0; k < seconds; ++k) {
      ms += 1000;
      const std::int64_t n =
          static_cast<std::int64_t>(perSecond) + ((k % 2) ? jitter : -jitter);
      if (const double g = s.SamplesDelivered(ms, n); g > 0) gaps.push_back(g);
    }
  }
};

TEST(RunSupervision, AGapIsFoundOnceWithItsLength) {
  Feed f;
  f.Run(30, kRate);
  f.ms += 2500;  // 2.5 s in which nothing came
  if (const double g = f.s.SamplesDelivered(f.ms, 0); g > 0) f.gaps.push_back(g);
  f.Run(30, kRate);
  ASSERT_EQ(f.gaps.size(), 1u);
  EXPECT_NEAR(f.gaps[0], 2.5, 0.01);
}

TEST(RunSupervision, ASlowSoundCardAndJitterAreNoGap) {
  Feed f;
  // 200 ppm slow for three hours, every second 0.2 s early or late.
  f.Run(3 * 3600, kRate * (1 - 200e-6), kRate / 5);
  EXPECT_TRUE(f.gaps.empty()) << f.gaps.size();
}

TEST(RunSupervision, AShortfallSpreadOverAFewSecondsIsAGap) {
  Feed f;
  f.Run(20, kRate);
  f.Run(4, kRate * 0.6);  // 1.6 s missing within four seconds
  f.Run(20, kRate);
  ASSERT_EQ(f.gaps.size(), 1u);
  EXPECT_GE(f.gaps[0], 1.0);
}

TEST(RunSupervision, AStallIsTheTimeWithoutAValue) {
  RunSupervision s;
  s.Begin(0, kRate);
  std::int64_t ms = 0;
  for (int k = 0; k < 100; ++k) EXPECT_EQ(s.ValueArrived(ms += 125), 0);
  EXPECT_EQ(s.ValueArrived(ms += 2900), 0);  // under three seconds: no stall
  EXPECT_EQ(s.ValueArrived(ms += 4200), 4200);
  EXPECT_EQ(s.ValueArrived(ms += 125), 0);
  s.End();
  EXPECT_EQ(s.ValueArrived(ms += 10000), 0);
}

}  // namespace
}  // namespace sv
