#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/engine2/EngineRig.h"

namespace sv {
namespace {

using test::ArgsOf;
using test::EngineRig;
using test::ScopedTimeZone;
using test::Utc;

// A 6,000-sample peak window (no hold): a full window of a sine of
// amplitude A reads about A/sqrt(2) (the C weighting adds a little), and
// five ticks of 1,200 samples fill it.
constexpr double kLoud = 0.5, kQuiet = 0.01;
constexpr int kWindowTicks = 5;

double WindowPeak(double amplitude) {
  return amplitude / std::sqrt(2.0);
}

class PeakReadersTest : public ::testing::Test {
 protected:
  static CalcerParameters Params() {
    CalcerParameters p = EngineRig::Params(60);
    p.peakWindowSamples = 6000;
    return p;
  }
  static BlockParameters Limits() {
    BlockParameters bp;
    bp.peakWarnDb = 70;   // kQuiet reads 51 dB, normal
    bp.peakLimitDb = 90;  // kLoud reads 91 dB, over
    return bp;
  }

  ScopedTimeZone tz{"UTC"};
};

TEST_F(PeakReadersTest, EveryConsumerSeesAPeakThatOccurredOnce) {
  EngineRig rig;
  rig.Start(Utc(2026, 6, 1, 12, 0, 0), Params(), Limits());
  TPeakReader light(*rig.werte);
  ASSERT_TRUE(light.IsOpen());
  double p1 = 0, p2 = 0;

  rig.Run(kWindowTicks, 1200, kQuiet);
  rig.Run(kWindowTicks, 1200, kLoud);  // the one loud moment
  rig.werte->GetPeak(p1, p2);          // the display reads first
  EXPECT_NEAR(p1, WindowPeak(kLoud), 0.1 * WindowPeak(kLoud));
  EXPECT_EQ(p2, 0.0);

  // Later, smaller peaks: the window empties of the loud samples, then
  // holds only quiet ones.
  rig.Run(kWindowTicks, 1200, kQuiet);
  rig.werte->GetPeak(p1, p2);
  rig.Run(kWindowTicks, 1200, kQuiet);

  // The light has not read yet: neither the display's read nor the smaller
  // values since took the loud peak from it.
  light.GetPeak(p1, p2);
  EXPECT_NEAR(p1, WindowPeak(kLoud), 0.1 * WindowPeak(kLoud));
  // Each read resets only the reader's own hold.
  light.GetPeak(p1, p2);
  EXPECT_EQ(p1, 0.0);
  rig.werte->GetPeak(p1, p2);
  EXPECT_NEAR(p1, WindowPeak(kQuiet), 0.1 * WindowPeak(kQuiet));
}

TEST_F(PeakReadersTest, ReadersAreLimitedAndClosedOnesReadNothing) {
  EngineRig rig;
  rig.Start(Utc(2026, 6, 1, 12, 0, 0), Params());
  // The display's reader is one of them.
  std::vector<int> ids;
  for (int i = 1; i < PeakHolds::kReaders; ++i) ids.push_back(rig.werte->OpenPeakReader());
  for (int id : ids) EXPECT_GE(id, 0);
  EXPECT_EQ(rig.werte->OpenPeakReader(), -1);
  {
    rig.werte->ClosePeakReader(ids.back());
    TPeakReader reopened(*rig.werte);
    EXPECT_TRUE(reopened.IsOpen());
  }
  // Closed by going out of scope: its number reads nothing.
  rig.Run(kWindowTicks, 1200, kLoud);
  double p1 = 1, p2 = 1;
  rig.werte->GetPeak(ids.back(), p1, p2);
  EXPECT_EQ(p1, 0.0);
  rig.werte->GetPeak(ids.front(), p1, p2);
  EXPECT_GT(p1, 0.0);
}

// The engine judges the peak of each tick: its limit state must not depend
// on whether, or how often, a consumer reads the peak.
TEST_F(PeakReadersTest, PeakStateDoesNotDependOnReaders) {
  auto states = [&](bool readEveryTick) {
    EngineRig rig;
    rig.Start(Utc(2026, 6, 1, 12, 0, 0), Params(), Limits());
    std::vector<std::intptr_t> out;
    auto run = [&](double amp) {
      rig.Run(
          2 * kWindowTicks, 1200,
          [&](const std::vector<MainCommand>& c) {
            for (auto s : ArgsOf(c, kCmdPeakState)) out.push_back(s);
            double p1, p2;
            if (readEveryTick) rig.werte->GetPeak(p1, p2);
          },
          amp);
    };
    run(kQuiet);
    run(kLoud);
    run(kQuiet);
    return out;
  };
  const std::vector<std::intptr_t> unread = states(false);
  EXPECT_EQ(unread, states(true));
  ASSERT_FALSE(unread.empty());
  EXPECT_EQ(unread.back(), kStateNormal);  // back to normal once the loud peak has passed
  EXPECT_NE(std::find(unread.begin(), unread.end(), kStateOver), unread.end());
}

}  // namespace
}  // namespace sv
