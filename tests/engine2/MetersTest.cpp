/*
 * Drives the level meter by hand and the clock repaint through its real thread. The meter tests
 * write samples into the rings and call Pass themselves, so each result depends on exactly the
 * samples written since the last pass. A first pass, before any test signal is written, lets the
 * meter take up its settings. The clock tests check the next whole second and then wait for the
 * posted repaint commands.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "engine/SampleRings.h"
#include "engine/TUpdateTime.h"
#include "engine/TVuThread.h"
#include "platform/MainCommand.h"
#include "platform/TDateTime.h"

namespace sv {
namespace {

class MetersTest : public ::testing::Test {
 protected:
  // Samples go in first and the index is published last, so a reader following the index finds
  // finished samples. With `ref`, both rings get their sample at the same index; `ref` must be at
  // least as long as `x`.
  void Write(const std::vector<double>& x, const std::vector<double>* ref = nullptr) {
    std::int32_t idx = rings.WriteIndexForWriter();
    for (size_t i = 0; i < x.size(); ++i) {
      rings.MeasRing()[idx] = x[i];
      if (ref) rings.RefRing()[idx] = (*ref)[i];
      idx = SampleRings::WrapIndex(idx + 1);
    }
    rings.PublishWriteIndex(idx);
  }
  double Peak1() {
    double p1, p2, r1, r2;
    vu.getLevels(p1, p2, r1, r2);
    return p1;
  }

  // Declared before the meter, which is built from all three and is destroyed first.
  SampleRings rings;
  QueuedCommandPoster poster;
  std::atomic<std::int32_t> clips{0};
  TVuThread vu{rings, &poster, clips};
};

TEST_F(MetersTest, ReturnTimeOneSecondDecaysToOneOverRootE) {
  rings.SetChannelMode(kChannelModeOne);
  vu.SetRuecklaufZeit(1.0);
  vu.Pass();  // reinitialise
  Write({1.0});
  vu.Pass();
  EXPECT_DOUBLE_EQ(Peak1(), 1.0);
  // One second at 48 kHz: the peak falls by exp(-0.5), from 1.0 to about 0.607.
  Write(std::vector<double>(48000, 0.0));
  EXPECT_EQ(vu.Pass(), 48000);
  EXPECT_NEAR(Peak1(), 1.0 / std::sqrt(std::exp(1.0)), 1e-9);
  EXPECT_EQ(poster.TakeAll().back(), (MainCommand{kCmdRepaintMeters, 2}));
}

TEST_F(MetersTest, HoldKeepsThePeakUntilResetAndResetWaitsWhileDecaying) {
  rings.SetChannelMode(kChannelModeOne);
  // A return time of 0 means hold: two seconds of silence leave the 0.5 standing.
  vu.SetRuecklaufZeit(0);
  vu.Pass();
  Write({0.5});
  vu.Pass();
  Write(std::vector<double>(96000, 0.0));
  vu.Pass();
  EXPECT_DOUBLE_EQ(Peak1(), 0.5);
  vu.resetPeakLatch();
  // The reset is only a request; the next pass, with a new sample to read, carries it out.
  Write({0.0});
  vu.Pass();
  EXPECT_EQ(Peak1(), 0.0);

  // With a return time the request has no effect.
  vu.SetRuecklaufZeit(2.0);
  vu.resetLevelCalc();
  vu.Pass();
  Write({0.5});
  vu.Pass();
  vu.resetPeakLatch();
  Write({0.0});
  vu.Pass();
  // One sample of decay over a 2 s return time is far below the tolerance, whereas a reset would
  // give 0.
  EXPECT_NEAR(Peak1(), 0.5, 1e-4);
}

TEST_F(MetersTest, ClippingIsCountedOnlyWithOneMicrophone) {
  std::vector<double> square(4800);
  // Every sample is at full scale, with the sign changing every 24 samples, so all 4800 count as
  // clipped.
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 24) % 2 ? 1.0 : -1.0;
  struct Case {
    std::int32_t mode;
    std::int32_t expected;
  } cases[] = {{kChannelModeOne, 4800}, {kChannelModeTwo, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    rings.SetChannelMode(c.mode);
    vu.resetLevelCalc();
    // A leftover count shows that the pass itself clears it.
    clips.store(77);
    vu.Pass();
    EXPECT_EQ(clips.load(), 0);  // reinitialising clears the count
    Write(square, &square);
    vu.Pass();
    EXPECT_EQ(clips.load(), c.expected);
    double p1, p2, r1, r2;
    vu.getLevels(p1, p2, r1, r2);
    EXPECT_DOUBLE_EQ(p1, 1.0);
    EXPECT_EQ(p2, c.mode == kChannelModeTwo ? 1.0 : 0.0);
  }
}

TEST(UpdateTime, NextWholeSecond) {
  const TDateTime t = EncodeDate(2026, 6, 1) + EncodeTime(12, 0, 0, 400);
  EXPECT_DOUBLE_EQ(TUpdateTime::NextWholeSecond(t), EncodeDate(2026, 6, 1) + EncodeTime(12, 0, 1));
  // A time already on a whole second moves on to the following one, never to itself.
  const TDateTime w = EncodeDate(2026, 6, 1) + EncodeTime(12, 0, 1);
  EXPECT_DOUBLE_EQ(TUpdateTime::NextWholeSecond(w), EncodeDate(2026, 6, 1) + EncodeTime(12, 0, 2));
}

TEST(UpdateTime, PostsTheClockRepaintAtWholeSeconds) {
  QueuedCommandPoster poster;
  TUpdateTime clock(&poster);
  ASSERT_TRUE(clock.Start());
  auto first = poster.WaitFor(kCmdRepaintClock, std::chrono::milliseconds(2500));
  ASSERT_TRUE(first.has_value());
  const auto at = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at).count() % 1000;
  EXPECT_LT(ms, 600);  // soon after a whole second (loaded machines wake late)
  EXPECT_EQ(first->argument, 1);
  EXPECT_TRUE(poster.WaitFor(kCmdRepaintClock, std::chrono::milliseconds(2500)).has_value());
  clock.Terminate();
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// Digital silence after an audio restart shows no stale peak: the meter's
// read position from before the restart is not used against the new ring.
TEST_F(MetersTest, NoStalePeakAfterTheRingWasReset) {
  rings.SetChannelMode(kChannelModeOne);
  vu.SetRuecklaufZeit(0);  // hold: any stale sample would stay visible
  vu.Pass();
  Write(std::vector<double>(600000, 0.0));
  vu.Pass();
  Write(std::vector<double>(100000, 0.9));  // loud samples the meter never read
  rings.ResetWriteIndex();  // audio restart before the meter's next pass
  Write(std::vector<double>(4800, 0.0));
  // The count proves that reading began again at the start of the reset ring: only the 4800 new
  // samples were taken.
  EXPECT_EQ(vu.Pass(), 4800);
  EXPECT_EQ(Peak1(), 0.0);
}

}  // namespace
}  // namespace sv
