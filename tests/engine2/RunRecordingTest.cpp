/*
 * Follows a measurement run from limit states and engine commands to the stored record. The limit
 * tests feed state numbers to TLimitEvents and compare what reaches the list callback, the
 * recorder callback and the record. The recorder test runs the engine on simulated time, hands its
 * posted commands to TRunRecorder and then stops the run. Begin must come before the commands are
 * dispatched, and the engine must be stopped for the last block to be closed.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "app/core/TLimitEvents.h"
#include "app/core/TRunRecorder.h"
#include "data/TDaten.h"
#include "tests/engine2/EngineRig.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using test::ArgsOf;
using test::EngineRig;
using test::ScopedTimeZone;
using test::Utc;

TEST(LimitEvents, StateChangesGiveExceedAndFallBelowEvents) {
  SetCurrentLanguage(kLangEnglish);
  TDaten record;
  TDateTime now = Utc(2026, 6, 1, 20, 0, 0);
  // The clock lambda holds `now` by reference, so advancing the variable moves the time of later
  // events.
  TLimitEvents ev([&] { return now; });
  std::vector<SpecialEventEntry> seen;
  int recorderStarts = 0, recorderRetriggers = 0;
  ev.onEvent = [&](const SpecialEventEntry& e) { seen.push_back(e); };
  ev.onRecorder = [&](bool start) { (start ? recorderStarts : recorderRetriggers)++; };
  ev.BeginRun(&record, "LAeq10min (Moving)", "LCpeak", false, true);

  ev.OnLeqState(0);
  ev.OnLeqState(1);  // 0 -> 1: nothing
  EXPECT_TRUE(seen.empty());
  ev.OnLeqState(2);  // 1 -> 2: one exceed, with icon, recorder started
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "Exceed LAeq10min (Moving)");
  EXPECT_TRUE(seen[0].showIcon);
  EXPECT_EQ(recorderStarts, 1);
  ev.OnLeqState(2);  // unchanged
  now += 1.0 / 24;
  ev.OnLeqState(1);  // 2 -> 1: one fall-below, without icon
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].text, "Fall below LAeq10min (Moving)");
  EXPECT_FALSE(seen[1].showIcon);
  EXPECT_DOUBLE_EQ(seen[1].time, now);
  EXPECT_EQ(recorderRetriggers, 1);
  EXPECT_EQ(record.GetSmsCount(), 2);

  // Fixed-raster runs note only the excess of the Leq; the peak both ways.
  ev.BeginRun(&record, "LAeq30min (Fixed)", "LCpeak", true, false);
  seen.clear();
  ev.OnLeqState(2);
  // Leaving the excess adds no event here, because a fixed-raster run leaves out the fall-below of
  // the Leq.
  ev.OnLeqState(0);
  ev.OnPeakState(2);
  ev.OnPeakState(1);
  // This state is remembered but adds no event, so the list stays at three.
  ev.OnLeqKState(2);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].text, "Exceed LAeq30min (Fixed)");
  EXPECT_EQ(seen[1].text, "Exceed LCpeak");
  EXPECT_EQ(seen[2].text, "Fall below LCpeak");
  EXPECT_EQ(ev.statusLeqK(), 2);

  // Outside a run peak events still reach the list but not the record.
  ev.EndRun();
  const int stored = record.GetSmsCount();
  ev.OnPeakState(2);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(record.GetSmsCount(), stored);
}

TEST(LimitEvents, LongEventTextIsCutInTheRecordButShownWhole) {
  TDaten record;
  TLimitEvents ev([] { return 46000.5; });
  std::vector<SpecialEventEntry> seen;
  ev.onEvent = [&](const SpecialEventEntry& e) { seen.push_back(e); };
  ev.BeginRun(&record, "LAeq30min (Fixed)", "LCpeak", true, false);
  const std::string text(150, 'x');
  ev.SpecialEvent(text, false);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, text);
  ASSERT_EQ(record.GetSmsCount(), 1);
  EXPECT_EQ(record.GetSms(0).meldung.Utf8(), std::string(100, 'x'));
}

TEST(RunRecorder, StoresValuesAboveZeroWithClipsAndClosesTheLastBlockAtStop) {
  ScopedTimeZone tz("UTC");
  EngineRig rig;
  BlockParameters bp;
  bp.saveIntervalSec = 1;
  // Silence first: the first values have no Leq and are not stored.
  rig.Start(Utc(2026, 6, 1, 12, 0, 30), EngineRig::Params(60), bp);
  TDaten prot;
  TDaten anzeige;
  std::atomic<std::int32_t> clips{0};
  TRunRecorder rec(*rig.werte, prot, &anzeige, nullptr, clips);
  rec.Begin(rig.Now().local);
  // Stands in for the main loop: the engine only posts commands, and values, blocks and maxima
  // enter the record when these calls fetch them. The argument is the number of the value or block
  // to fetch.
  auto dispatch = [&](const std::vector<MainCommand>& cmds) {
    for (const auto& c : cmds) {
      if (c.code == kCmdIntervalClosed) rec.StoreNewValues(static_cast<int>(c.argument));
      if (c.code == kCmdBlockClosed) rec.AppendBlock(static_cast<int>(c.argument));
      if (c.code == kCmdNewPeakMax) rec.FetchPeakMax();
      if (c.code == kCmdNewLeqMax) rec.FetchLeqMax();
    }
  };
  // 40 ticks of 25 ms make one second, and 1200 samples per tick match 48 kHz. Three silent
  // seconds close three intervals.
  rig.Run(3 * 40, 1200, dispatch, 0.0);
  EXPECT_EQ(prot.GetWerteAnzahl(), 0);
  // The position moves on past values that are not stored, so they are not tried again.
  EXPECT_EQ(rec.lastStoredValue(), 3);
  clips.store(5);
  rig.Run(40 * 40, 1200, dispatch, 0.1);  // across the 12:01 boundary
  // The clip counter is a running total. The first stored value takes 5 and the next takes 0 while
  // the total stays at 5; raising it to 9 leaves 9 - 5 = 4 for the second block.
  clips.store(9);
  rig.Run(2 * 40, 1200, dispatch, 0.1);
  ASSERT_GT(prot.GetWerteAnzahl(), 30);
  EXPECT_EQ(prot.GetWert(0).ClipCount, 5);
  EXPECT_EQ(prot.GetWert(1).ClipCount, 0);
  EXPECT_EQ(prot.GetNumBlocks(), 1);
  EXPECT_EQ(prot.GetBlock(0).clipCount, 5);
  EXPECT_EQ(prot.GetBlock(0).id, 1);
  // Amplitude 0.1 is -20 dB, and the rig's offset of 100 dB brings it to 80 dB.
  EXPECT_NEAR(rec.Maxima().maxPeak, 80.0, 0.5);

  const int valuesBefore = prot.GetWerteAnzahl();
  const auto r = rec.StopRecording(
      [&] {
        // StopIt only asks for the stop. The engine has no thread of its own here, so one more
        // tick must run before WaitStopped can succeed.
        rig.calcer->StopIt();
        // The commands of this tick are dropped, so the final value and the last block must be
        // fetched by StopRecording itself.
        rig.Run(1, 1200, [](const std::vector<MainCommand>&) {});
        return rig.calcer->Blocks().WaitStopped(std::chrono::milliseconds(100));
      },
      rig.werte->GetLeq120(), rig.werte->GetLeqFull(), false);
  EXPECT_TRUE(r.engineStopped);
  EXPECT_FALSE(rec.Running());
  EXPECT_EQ(prot.GetWerteAnzahl(), valuesBefore + 1);  // the final interval value is kept
  ASSERT_EQ(prot.GetNumBlocks(), 2);
  const TBlockDaten5 last = prot.GetBlock(1);
  EXPECT_EQ(last.id, 2);
  EXPECT_EQ(last.clipCount, 4);
  // The record's stop time is the end of the last block, not a separate reading of the clock.
  EXPECT_DOUBLE_EQ(prot.GetStopTime(), last.ende);
  double leq, peak, leqk;
  TDateTime tl, tp, tk;
  prot.GetMaxData(leq, peak, leqk, tl, tp, tk);
  EXPECT_NEAR(peak, rig.werte->GetMaxPeak(), 1e-9);
  EXPECT_GT(tp, Utc(2026, 6, 1, 12, 0, 30));
}

}  // namespace
}  // namespace sv
