#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine2/EngineRig.h"

namespace sv {
namespace {

using test::ArgsOf;
using test::EngineRig;
using test::ScopedTimeZone;
using test::Utc;

// With the zone set to UTC, local and UTC times are equal, so one Utc() value can be compared with
// either kind. tz is declared before rig and is therefore in effect while the rig is constructed
// and destroyed.
class BlocksTest : public ::testing::Test {
 protected:
  ScopedTimeZone tz{"UTC"};
  EngineRig rig;
};

TEST_F(BlocksTest, ThirtyMinuteBlockStartedAt121740ClosesAt1230) {
  std::vector<MainCommand> all;
  rig.Start(Utc(2026, 6, 1, 12, 17, 40), EngineRig::Params(1800));
  all = rig.poster.TakeAll();
  EXPECT_EQ(ArgsOf(all, kCmdBlockClosed), std::vector<std::intptr_t>{0});  // setup in block mode
  EXPECT_DOUBLE_EQ(rig.werte->GetNextBlockTimeUTC(), Utc(2026, 6, 1, 12, 30, 0));

  std::vector<std::intptr_t> closed;
  // From 12:17:40 to 12:30:00 are 740 s, so the last tick of this run lands exactly on the
  // boundary. The first block is thus shorter than 30 minutes: it ends on the half hour, not 1800
  // s after the start.
  rig.Run(740 * 40, 1200, [&](const std::vector<MainCommand>& c) {
    for (auto a : ArgsOf(c, kCmdBlockClosed)) closed.push_back(a);
  });
  ASSERT_EQ(closed, std::vector<std::intptr_t>{1});
  const TBlockDaten5 b = rig.werte->GetBlockData();
  EXPECT_EQ(b.id, 1);
  EXPECT_DOUBLE_EQ(b.start, Utc(2026, 6, 1, 12, 17, 40));
  EXPECT_DOUBLE_EQ(b.ende, Utc(2026, 6, 1, 12, 30, 0));
  EXPECT_DOUBLE_EQ(b.next, Utc(2026, 6, 1, 12, 30, 0));
  // One value is formed from 6000 samples, which makes 8 per second and 740 * 8 = 5,920 for the
  // shortened block.
  EXPECT_EQ(b.valDif, 0);  // 5,920 values expected and measured
  EXPECT_EQ(b.remark.Raw(), "---");
  EXPECT_GT(b.leq, 0);
  EXPECT_DOUBLE_EQ(rig.werte->GetNextBlockTimeUTC(), Utc(2026, 6, 1, 13, 0, 0));
  // The new block starts empty; its projection is 0 until a value arrives.
  EXPECT_EQ(rig.werte->GetErwartungLeq(), 0.0);
}

// With 1140 of 1200 samples per tick 5% are missing, which is reported; with 1176 only 2% are
// missing, which stays under the threshold and leaves the remark at "---".
TEST_F(BlocksTest, LostSamplesGiveADeltaRemarkAboveTwoAndAHalfPercent) {
  struct Case {
    int perTick;
    const char* remark;
  } cases[] = {{1140, "Delta: 5.0%"}, {1176, "---"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perTick);
    // Each case needs a fresh engine, since block ids and counts would otherwise carry on from the
    // previous case.
    EngineRig rig2;
    rig2.Start(Utc(2026, 6, 1, 12, 17, 0), EngineRig::Params(60));
    rig2.Run(60 * 40, c.perTick);
    const TBlockDaten5 b = rig2.werte->GetBlockData();
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(b.remark.Raw(), c.remark);
  }
}

// An interval closes on the first tick at or after its boundary but is stamped with the boundary
// itself. From 43.520 s in steps of 25 ms the ticks miss 50.000, so the first close happens at
// 50.020.
TEST_F(BlocksTest, IntervalsCloseOnTheirAlignedBoundariesWithTheScheduledTimeStamp) {
  struct Case {
    const char* name;
    TDateTime start;
    int interval;
    std::vector<TDateTime> stamps;
  } cases[] = {
      {"10 s, tick 20 ms late",
       Utc(2026, 6, 1, 12, 17, 43, 520),
       10,
       {Utc(2026, 6, 1, 12, 17, 50), Utc(2026, 6, 1, 12, 18, 0)}},
      {"25 s",
       Utc(2026, 6, 1, 12, 17, 43),
       25,
       {Utc(2026, 6, 1, 12, 17, 50), Utc(2026, 6, 1, 12, 18, 15), Utc(2026, 6, 1, 12, 18, 40)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig r;
    BlockParameters bp;
    bp.saveIntervalSec = c.interval;
    r.Start(c.start, EngineRig::Params(1800), bp);
    std::vector<TSaveIT5> got;
    std::vector<TDateTime> closedAt;
    r.Run(60 * 40, 1200, [&](const std::vector<MainCommand>& cmds) {
      for (auto id : ArgsOf(cmds, kCmdIntervalClosed)) {
        got.push_back(r.werte->GetSaveData(static_cast<int>(id)));
        closedAt.push_back(r.Now().utc);
      }
    });
    // The 10 s case closes more intervals in its 60 s than are listed, so only a minimum count is
    // required.
    ASSERT_GE(got.size(), c.stamps.size());
    for (size_t i = 0; i < c.stamps.size(); ++i) {
      EXPECT_EQ(got[i].id, static_cast<int>(i) + 1);
      EXPECT_DOUBLE_EQ(got[i].TimeStamp, c.stamps[i]);
      EXPECT_GE(closedAt[i], c.stamps[i]);
      EXPECT_GT(got[i].Leq, 0);
    }
  }
}

TEST_F(BlocksTest, ValueRingKeepsTheLastTwentyIntervals) {
  BlockParameters bp;
  bp.saveIntervalSec = 1;
  rig.Start(Utc(2026, 6, 1, 12, 0, 0), EngineRig::Params(1800), bp);
  // An id of -1 asks for the newest interval. Before one has closed, the answer is a record with
  // id -1 and levels of -1.0, the same id that marks an entry no longer held.
  TSaveIT5 none = rig.werte->GetSaveData(-1);
  EXPECT_EQ(none.id, -1);
  EXPECT_EQ(none.Leq, -1.0);
  EXPECT_EQ(none.LeqK, -1.0);
  rig.Run(25 * 40);
  EXPECT_EQ(rig.werte->GetSaveData(-1).id, 25);
  EXPECT_EQ(rig.werte->GetSaveData(3).id, -1);
  // After 25 intervals the ring of 20 holds ids 6 to 25, so 5 is the newest one overwritten and 6
  // the oldest still available.
  EXPECT_EQ(rig.werte->GetSaveData(5).id, -1);
  EXPECT_EQ(rig.werte->GetSaveData(6).id, 6);
  const TSaveIT5 v = rig.werte->GetSaveData(25);
  EXPECT_EQ(v.id, 25);
  EXPECT_EQ(v.ClipCount, 0);
  // A steady 0.1 sine at 1 kHz, offset 100 dB: 77 dB; the 30-minute block
  // holds 25 s of it.
  EXPECT_NEAR(v.LeqK, 77.0, 0.3);
  // LeqK is the level over the time measured so far, while Leq spreads the same energy over the
  // whole 1800 s: 77 - 18.6 = 58.4 dB.
  EXPECT_NEAR(v.Leq, 77.0 + 10 * std::log10(25.0 / 1800.0), 0.3);
}

TEST_F(BlocksTest, StopClosesExactlyOneFinalBlockAndIntervalAndSignalsOnce) {
  BlockParameters bp;
  bp.saveIntervalSec = 10;
  rig.Start(Utc(2026, 6, 1, 12, 0, 5), EngineRig::Params(60), bp);
  rig.Run(20 * 40);  // 12:00:25
  rig.poster.TakeAll();
  rig.calcer->StopIt();
  EXPECT_TRUE(rig.calcer->IsStopping());
  EXPECT_FALSE(rig.calcer->Blocks().WaitStopped(std::chrono::milliseconds(0)));

  std::vector<MainCommand> cmds;
  rig.Run(1, 1200, [&](const std::vector<MainCommand>& c) { cmds = c; });
  EXPECT_TRUE(rig.calcer->Blocks().WaitStopped(std::chrono::milliseconds(0)));
  EXPECT_FALSE(rig.calcer->Blocks().WaitStopped(std::chrono::milliseconds(0)));  // auto-reset
  EXPECT_FALSE(rig.calcer->IsStopping());
  EXPECT_TRUE(ArgsOf(cmds, kCmdBlockClosed).empty());  // no new block begins
  EXPECT_EQ(ArgsOf(cmds, kCmdIntervalClosed), std::vector<std::intptr_t>{3});
  const TBlockDaten5 b = rig.werte->GetBlockData();
  EXPECT_EQ(b.id, 1);
  EXPECT_DOUBLE_EQ(b.start, Utc(2026, 6, 1, 12, 0, 5));
  EXPECT_DOUBLE_EQ(b.ende, rig.Now().local);
  // Interval values 12:00:10, :20 and the final one stamped with the next
  // boundary.
  EXPECT_DOUBLE_EQ(rig.werte->GetSaveData(3).TimeStamp, Utc(2026, 6, 1, 12, 0, 30));
}

// A device that died delivers nothing more: the stop is still carried out
// at the next tick, so the run gets its last (partial) block ending at the
// stop and its last interval value, as with samples.
TEST_F(BlocksTest, StopWithoutSamplesStillClosesTheLastBlockAtTheStop) {
  BlockParameters bp;
  bp.saveIntervalSec = 10;
  rig.Start(Utc(2026, 6, 1, 12, 0, 5), EngineRig::Params(60), bp);
  rig.Run(20 * 40);  // 12:00:25
  rig.poster.TakeAll();
  const double leqBefore = rig.werte->GetSaveData(-1).Leq;
  // Two seconds without samples, then the stop.
  rig.utcMs += 2000;
  rig.calcer->StopIt();
  rig.utcMs += 25;
  rig.Tick();
  EXPECT_TRUE(rig.calcer->Blocks().WaitStopped(std::chrono::milliseconds(0)));
  EXPECT_FALSE(rig.calcer->IsStopping());
  const std::vector<MainCommand> cmds = rig.poster.TakeAll();
  EXPECT_TRUE(ArgsOf(cmds, kCmdBlockClosed).empty());
  EXPECT_EQ(ArgsOf(cmds, kCmdIntervalClosed), std::vector<std::intptr_t>{3});
  const TBlockDaten5 b = rig.werte->GetBlockData();
  EXPECT_EQ(b.id, 1);
  EXPECT_DOUBLE_EQ(b.start, Utc(2026, 6, 1, 12, 0, 5));
  EXPECT_DOUBLE_EQ(b.ende, rig.Now().local);
  EXPECT_GT(b.leq, 0);
  // The final interval value holds what came before the silence (the
  // window's Leq still rising as it fills).
  EXPECT_GE(rig.werte->GetSaveData(3).Leq, leqBefore);
}

// The state codes are 0 for below the warning, 1 for warning and 2 for limit. A command is posted
// only when the state changes, so the last entry of each list is the state at the end of the run.
TEST_F(BlocksTest, LimitStatesReportChangesWithTheirCodes) {
  BlockParameters bp;
  bp.leqWarnDb = 0;  // no warning: any sound is at least a warning
  bp.leqLimitDb = -10;
  bp.peakWarnDb = 70;
  bp.peakLimitDb = 90;
  rig.Start(Utc(2026, 6, 1, 12, 0, 0), EngineRig::Params(60), bp);
  std::vector<MainCommand> all;
  rig.Run(
      80, 1200,
      [&](const std::vector<MainCommand>& c) { all.insert(all.end(), c.begin(), c.end()); }, 0.1);
  // Leq: a limit of -10 dB is "no limit" and any energy is above it.
  EXPECT_EQ(ArgsOf(all, kCmdLeqState).front(), 0);  // no value yet at the first evaluation
  EXPECT_EQ(ArgsOf(all, kCmdLeqState).back(), 2);
  EXPECT_EQ(ArgsOf(all, kCmdBlockLeqHigh), std::vector<std::intptr_t>{2});
  EXPECT_GT(rig.calcer->GetLeqHighTime(), 10);
  // Peak of a 0.1 sine: 80 dB, between warning and limit.
  EXPECT_EQ(ArgsOf(all, kCmdPeakState).back(), 1);
  // Each change is reported once.
  const auto leq = ArgsOf(all, kCmdLeqState);
  for (size_t i = 1; i < leq.size(); ++i) EXPECT_NE(leq[i], leq[i - 1]);
  EXPECT_FALSE(ArgsOf(all, kCmdNewPeakMax).empty());
  EXPECT_FALSE(ArgsOf(all, kCmdNewLeqMax).empty());
  // 80 ticks of 1200 samples are 96,000 samples, and one live update per 6000 gives 16.
  EXPECT_EQ(ArgsOf(all, kCmdLiveValues).size(), 80u * 1200 / 6000);
}

TEST_F(BlocksTest, PeakIsReadAndResetAndSilentBlockHasMinus100) {
  CalcerParameters p = EngineRig::Params(60);
  p.peakWindowSamples = 6000;  // fast: no hold
  rig.Start(Utc(2026, 6, 1, 12, 0, 0), p);
  rig.Run(4);
  double p1 = 0, p2 = 0;
  rig.werte->GetPeak(p1, p2);
  // The returned peak is scaled by 1 / sqrt(2), so a sine of amplitude 0.1 reads as 0.0707.
  // Reading clears it, and the second call returns 0 as no tick has run in between.
  EXPECT_NEAR(p1, 0.1 / std::sqrt(2.0), 0.01);
  rig.werte->GetPeak(p1, p2);
  EXPECT_EQ(p1, 0.0);

  EngineRig silent;
  silent.Start(Utc(2026, 6, 1, 12, 0, 30), EngineRig::Params(60));
  // 31 s from 12:00:30 pass the boundary at 12:01:00, so the silent block is closed. Its level is
  // the fixed floor of -100, since zero energy has no finite logarithm.
  silent.Run(31 * 40, 1200, 0.0);
  EXPECT_EQ(silent.werte->GetBlockData().id, 1);
  EXPECT_EQ(silent.werte->GetBlockData().leq, -100.0);
}

TEST_F(BlocksTest, ResetMaxClearsTheMaxima) {
  rig.Start(Utc(2026, 6, 1, 12, 0, 0), EngineRig::Params(60));
  rig.Run(40);
  EXPECT_NE(rig.werte->GetMaxPeak(), 0.0);
  rig.calcer->ResetMax();
  EXPECT_EQ(rig.werte->GetMaxPeak(), 0.0);
  EXPECT_EQ(rig.werte->GetMaxLeq(), 0.0);
  EXPECT_EQ(rig.werte->GetMaxLeqK(), 0.0);
  EXPECT_GT(rig.werte->GetMaxPeakTime(), 40000.0);  // the current time
}

// Block boundaries must follow UTC, because local time jumps back an hour during the run. This is
// a plain TEST, not a BlocksTest case, as that fixture would set the zone to UTC.
TEST(BlocksDst, RunAcrossTheAutumnSwitchClosesEveryBlockOnceOnUtcBoundaries) {
  ScopedTimeZone tz("Europe/Berlin");
  EngineRig rig;
  // 2026-10-25 01:00 UTC: 03:00 CEST becomes 02:00 CET.
  rig.Start(Utc(2026, 10, 25, 0, 58, 30), EngineRig::Params(60));
  std::vector<std::int64_t> closedAtMs;
  std::vector<TBlockDaten5> blocks;
  // The block has to be fetched inside the callback, because GetBlockData is read for the block
  // just closed and a later close replaces it. The run of 220 s ends at 01:02:10 UTC, after four
  // boundaries.
  rig.Run(220 * 40, 1200, [&](const std::vector<MainCommand>& c) {
    for (auto a : ArgsOf(c, kCmdBlockClosed)) {
      if (a == 0) continue;  // the setup's announcement
      closedAtMs.push_back(rig.utcMs);
      blocks.push_back(rig.werte->GetBlockData());
    }
  });
  const std::int64_t m = 60000;
  const std::int64_t b0 = DateTimeToMs(Utc(2026, 10, 25, 0, 59, 0));
  ASSERT_EQ(closedAtMs, (std::vector<std::int64_t>{b0, b0 + m, b0 + 2 * m, b0 + 3 * m}));
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(blocks[i].id, static_cast<int>(i) + 1);
    EXPECT_DOUBLE_EQ(blocks[i].ende, UtcToLocal(MsToDateTime(closedAtMs[i])));
    // By local time the second block would end 59 minutes before it began. An unremarkable remark
    // and a count within one value show that the expected number of values does not come from that
    // difference.
    EXPECT_EQ(blocks[i].remark.Raw(), "---");
    EXPECT_LE(std::abs(blocks[i].valDif), 1);
  }
  // Local times stored: 02:59 CEST, then 02:00 and 02:01 CET.
  EXPECT_DOUBLE_EQ(blocks[0].ende, Utc(2026, 10, 25, 2, 59, 0));
  EXPECT_DOUBLE_EQ(blocks[1].ende, Utc(2026, 10, 25, 2, 0, 0));
  EXPECT_DOUBLE_EQ(blocks[2].ende, Utc(2026, 10, 25, 2, 1, 0));
}

}  // namespace
}  // namespace sv
