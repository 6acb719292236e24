// The live sets the session publishes: each one comes from a single copy
// of the engine's snapshot, so it is consistent even while the calculation
// thread closes blocks under it; the publisher's subscribers, providers and
// the outputs built from a set.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "app/core/LiveStatePublisher.h"
#include "engine/SampleRings.h"
#include "tests/session/SessionRig.h"

namespace sv::test {
namespace {

constexpr const char* kKey = "Software\\Orvant Soft\\Sonvera2019";

// Clock-aligned one-minute blocks.
TSvPreset MinuteBlocks() {
  TSvPreset p;
  p.paM1 = 60;
  p.isUser = true;
  return p;
}

// While a thread of its own runs the calculation over five block closes as
// fast as it can, the session's thread fetches and publishes sets as the
// window's would. In every set the expected Leq, the Leq and the window's
// filled fraction belong to one moment: expected = Leq - q log10(fraction).
// Read value by value, a block closing between two reads resets the Leq
// energy between them and breaks this.
TEST(LiveState, ASetStaysConsistentWhileBlocksClose) {
  SessionRig rig;
  rig.UsePreset(MinuteBlocks());
  rig.store.WriteBool(kKey, "AutoStart", true);
  rig.session->LoadOptions();
  ASSERT_EQ(rig.session->StartMeasurement(), MeasurementSession::StartResult::Started);
  MeasurementSession& s = *rig.session;

  int checked = 0, broken = 0;
  bool sawFull = false, sawFresh = false;
  s.Publisher().Subscribe([&](const LiveState& live) {
    const LiveLevels& l = live.levels;
    if (!(l.leq > 0 && l.expected > 0 && l.leqFactor > 1e-10)) return;
    ++checked;
    sawFull = sawFull || l.leqFactor > 0.95;
    sawFresh = sawFresh || l.leqFactor < 0.05;
    const double want = l.leq - kExchangeDivisor * std::log10(l.leqFactor);
    if (std::fabs(l.expected - want) > 1e-6) ++broken;
    // The shown fields are judged from the same numbers.
    if (live.display.inputs.leq != l.leq) ++broken;
  });

  std::atomic<bool> done{false};
  const TickTime start = rig.Now();
  std::thread calc([&] {
    SampleRings& r = s.Rings();
    std::int64_t ms = DateTimeToMs(start.utc);
    int phase = 0;
    for (int tick = 0; tick < 5 * 60 * 40; ++tick) {
      std::int32_t idx = r.WriteIndexForWriter();
      double* m = r.MeasRing();
      for (int i = 0; i < 1200; ++i) {
        m[idx] = 0.01 * std::sin(2 * M_PI * phase / 48.0);
        phase = (phase + 1) % 48;
        idx = SampleRings::WrapIndex(idx + 1);
      }
      r.PublishWriteIndex(idx);
      ms += 25;
      TickTime t;
      t.utc = MsToDateTime(ms);
      t.local = UtcToLocal(t.utc);
      s.Tick(t);
    }
    done.store(true);
  });
  for (int round = 0; !done.load(); ++round) {
    s.HandleCommand(kCmdLiveValues, kArgFetchLiveValues);
    if (round % 64 == 0) s.DrainCommands(rig.poster);
  }
  calc.join();
  s.DrainCommands(rig.poster);

  EXPECT_GT(checked, 100);
  EXPECT_TRUE(sawFull);
  EXPECT_TRUE(sawFresh);
  EXPECT_EQ(broken, 0) << "of " << checked << " sets";
  EXPECT_GE(s.protDaten().GetNumBlocks(), 4);
  s.stopMessung(2);
}

// Subscribers are told in order, a provider's rows reach them, the outputs
// built from a set say what the set says.
TEST(LiveState, PublisherTellsSubscribersWithTheProvidersRows) {
  SessionRig rig;
  MeasurementSession& s = *rig.session;
  std::vector<std::string> order;
  const int first = s.Publisher().Subscribe([&](const LiveState&) { order.push_back("first"); });
  s.Publisher().Subscribe([&](const LiveState& l) {
    order.push_back("second");
    ASSERT_EQ(l.rows.size(), 1u);
    EXPECT_EQ(l.rows[0].rule, "DIN 15905-5");
    EXPECT_EQ(l.chainHead, "Chain 3: ab12");
  });
  s.Publisher().AddProvider([](LiveState& l) {
    LiveRow row;
    row.rule = "DIN 15905-5";
    row.criterion = "LAeq 30 min";
    row.value = 97.2;
    row.state = 1;
    l.rows.push_back(row);
    l.chainHead = "Chain 3: ab12";
  });
  const std::uint64_t before = s.Live().sequence;
  rig.Run(2, 0.01);
  EXPECT_GT(s.Live().sequence, before);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "first");
  EXPECT_EQ(order[1], "second");
  // The view is told first, before any later subscriber.
  EXPECT_GT(rig.view.liveSets, 0);
  s.Publisher().Unsubscribe(first);
  order.clear();
  s.RepaintLive();
  EXPECT_EQ(order, std::vector<std::string>{"second"});
  // Idle: the window's light shows no Leq state; the web page the set's field table.
  const LiveState copy = s.Publisher().Copy();
  EXPECT_EQ(copy.sequence, s.Live().sequence);
  EXPECT_EQ(ArtNetInputsOf(copy).statusLeq, -1);
  EXPECT_FALSE(ArtNetInputsOf(copy).measurementRunning);
  TWebDisplayFeed feed;
  PublishToWebFeed(copy, feed);
  EXPECT_EQ(feed.Snapshot().fields.aFeldWert[1], copy.web.aFeldWert[1]);
  EXPECT_FALSE(copy.web.aFeldWert[1].empty());
  EXPECT_STREQ(LiveStateName(-1), "");
  EXPECT_STREQ(LiveStateName(2), "over");
}

// A command whose handler throws is told to the operator as an event with
// the tray icon; the session goes on.
TEST(LiveState, AFailedCommandBecomesAnEvent) {
  SessionRig rig;
  rig.view.onMenus = [] { throw std::runtime_error("menus broke"); };
  rig.session->HandleCommand(kCmdEvaluateReadiness, 0);
  rig.view.onMenus = nullptr;
  ASSERT_FALSE(rig.session->EventList().empty());
  const SpecialEventEntry& e = rig.session->EventList().front();
  EXPECT_NE(e.text.find("15"), std::string::npos) << e.text;
  EXPECT_NE(e.text.find("menus broke"), std::string::npos) << e.text;
  EXPECT_TRUE(e.showIcon);
  rig.Run(1, 0.01);
}

}  // namespace
}  // namespace sv::test
