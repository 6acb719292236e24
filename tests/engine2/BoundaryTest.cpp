/*
 * Checks the clock arithmetic for blocks and save intervals, and the remark text for lost values.
 * The table test picks the block or the interval function by a flag and compares the boundary it
 * returns in milliseconds; the remark test passes counts straight to BlockRemark and reads the raw
 * text.
 */
#include <gtest/gtest.h>

#include "engine/TCalcerBlocks.h"
#include "platform/TDateTime.h"
#include "tests/support/ScopedLocale.h"

namespace sv {
namespace {

std::int64_t Ms(int h, int m, int s, int ms = 0) {
  return DateTimeToMs(EncodeDate(2026, 6, 1) + EncodeTime(h, m, s, ms));
}

TEST(Boundary, BlocksAndIntervalsLandOnTheClock) {
  struct Case {
    const char* name;
    std::int64_t start;
    // Minutes for a block, seconds for an interval.
    int step;
    bool block;
    // A start on a block boundary gives the next one. The 25 s cases count from the start of the
    // minute: 43 goes up to 50, and 55 up to 75, which is 12:18:15.
    std::int64_t expected;
  } cases[] = {
      {"30-min block at 12:17:40", Ms(12, 17, 40), 30, true, Ms(12, 30, 0)},
      {"30-min block exactly on :30", Ms(12, 30, 0), 30, true, Ms(13, 0, 0)},
      {"15-min block at 12:59:59.999", Ms(12, 59, 59, 999), 15, true, Ms(13, 0, 0)},
      {"10 s interval at 12:17:43.5", Ms(12, 17, 43, 500), 10, false, Ms(12, 17, 50)},
      {"25 s interval at 12:17:43", Ms(12, 17, 43), 25, false, Ms(12, 17, 50)},
      {"25 s interval at 12:17:55", Ms(12, 17, 55), 25, false, Ms(12, 18, 15)},
      {"60 s interval at 12:17:43", Ms(12, 17, 43), 60, false, Ms(12, 18, 0)},
      {"300 s interval at 12:17:43", Ms(12, 17, 43), 300, false, Ms(12, 20, 0)},
  };
  for (const Case& c : cases) {
    const std::int64_t got =
        c.block ? FirstBlockBoundaryMs(c.start, c.step) : FirstSaveBoundaryMs(c.start, c.step);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// The remark is written in the program's own number format, never in the
// process locale's.
using BoundaryRemark = test::GermanLocaleTest;

TEST_F(BoundaryRemark, FlagsLostValuesAboveTwoAndAHalfPercent) {
  EXPECT_EQ(BlockRemark(296, 5920, '.').Raw(), "Delta: 5.0%");
  EXPECT_EQ(BlockRemark(296, 5920, ',').Raw(), "Delta: 5,0%");
  EXPECT_EQ(BlockRemark(118, 5920, '.').Raw(), "---");  // 2 %
  EXPECT_EQ(BlockRemark(148, 5920, '.').Raw(), "---");  // exactly 2.5 %
  // The size of the share decides and the sign is kept: -400 / 5920 is -6.76 %.
  EXPECT_EQ(BlockRemark(-400, 5920, '.').Raw(), "Delta: -6.8%");
  EXPECT_EQ(BlockRemark(5, 0, '.').Raw(), "---");
}

}  // namespace
}  // namespace sv
