// The hash chain: its documented lines, its order, h_i by hand, and the live
// chain fed in storing order giving the heads of the saved file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "signing/Encoding.h"
#include "signing/HashChain.h"
#include "signing/LiveChain.h"
#include "tests/signing/SigningFixtures.h"

namespace sv::signing {
namespace {

using test::LocalAt;

ChainRecords FromStored(const TsaveItHeader9& header,
                        const std::vector<test::StoredRecord>& records) {
  ChainRecords r;
  r.header = header;
  for (const auto& s : records) {
    if (s.kind == test::StoredRecord::Value) r.values.push_back(s.value);
    if (s.kind == test::StoredRecord::Block) r.blocks.push_back(s.block);
    if (s.kind == test::StoredRecord::Event) r.events.push_back(s.event);
  }
  return r;
}

// The lines are public: anyone recomputing the chain writes them the same.
TEST(ChainLines, AreTheDocumentedText) {
  TsaveItHeader9 h;
  h.Start = 46158.833333333336;
  h.GEWICHTUNG = 16;
  h.DAUERLEQ = 1800;
  h.PEAKWERTE = 2;
  h.LIMITLEQ = 99;
  h.LIMITPEAK = 135;
  h.kalValVor = 114.2;
  h.KALTIMEVOR = 46158.8125;
  h.SVVERSION = (1LL << 48) | (2LL << 16) | 17;
  h.Verordnung.SetUtf8("DIN 15905-5 (Großveranstaltung)");
  EXPECT_EQ(ChainStartLine(h),
            "sv2019-chain 1 start=46158.833333333336 weighting=16 leq-window=1800 "
            "peak-detector=2 leq-limit=99 peak-limit=135 cal-before=114.2 "
            "cal-before-time=46158.8125 version=281474976841745 "
            "regulation=DIN 15905-5 (Großveranstaltung)\n");
  TSaveIT5 v;
  v.id = 7;
  v.TimeStamp = 46158.84;
  v.Leq = 95.25;
  v.LeqK = 98.0;
  v.Peak = 1e-300;
  v.ClipCount = 96;
  v.valDif = -1;
  std::string line;
  AppendValueLine(line, v);
  EXPECT_EQ(line, "value id=7 t=46158.84 leq=95.25 leqk=98 peak=1e-300 clip=96 valdif=-1\n");
  TBlockDaten5 b;
  b.id = 2;
  b.start = 46158.8125;
  b.ende = 46158.833333333336;
  b.leq = 96.5;
  b.dBCMax = 128.125;
  b.maxTime = 46158.82;
  b.LeqHighTime = 0;
  b.clipCount = 3;
  b.valDif = 4;
  b.currentCount = 1;
  b.next = 46158.8125;
  b.remark.SetUtf8("Delta: -3,1%");
  line.clear();
  AppendBlockLine(line, b);
  EXPECT_EQ(line,
            "block id=2 start=46158.8125 end=46158.833333333336 leq=96.5 peak=128.125 "
            "peak-time=46158.82 leq-high=0 clip=3 valdif=4 count=1 next=46158.8125 "
            "remark=Delta: -3,1%\n");
  TSMS e;
  e.zeitpunkt = 46158.9;
  e.meldung.SetUtf8("Überschreitung LCpeak");
  line.clear();
  AppendEventLine(line, e);
  EXPECT_EQ(line, "event t=46158.9 text=Überschreitung LCpeak\n");
}

TEST(ChainOrder, TimeThenValuesBlocksEventsThenStoredOrder) {
  ChainRecords r;
  const TDateTime t = 46158.5;
  TSaveIT5 v;
  v.TimeStamp = t;
  r.values = {v};
  v.TimeStamp = t - 1e-5;
  r.values.push_back(v);  // stored later, earlier in time
  TBlockDaten5 b;
  b.ende = t;
  r.blocks = {b};
  TSMS e;
  e.zeitpunkt = t;
  e.meldung.SetUtf8("first");
  r.events = {e};
  e.meldung.SetUtf8("second");
  r.events.push_back(e);
  e.zeitpunkt = std::nan("");
  r.events.push_back(e);  // a damaged time goes last
  e.zeitpunkt = t - 2e-5;
  r.events.push_back(e);
  const ChainResult c = ComputeChain(r);
  const std::vector<std::pair<ChainKind, int>> expected = {
      {ChainKind::Event, 3}, {ChainKind::Value, 1}, {ChainKind::Value, 0}, {ChainKind::Block, 0},
      {ChainKind::Event, 0}, {ChainKind::Event, 1}, {ChainKind::Event, 2}};
  ASSERT_EQ(c.order.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(c.order[k].kind, expected[k].first) << k;
    EXPECT_EQ(c.order[k].index, expected[k].second) << k;
  }
}

TEST(ChainHeads, AreTheHashOfThePreviousHeadAndTheLine) {
  const auto stored = test::RunRecords(12);
  const ChainRecords r = FromStored(test::RunHeader(), stored);
  const ChainResult c = ComputeChain(r);
  ASSERT_EQ(c.count(), static_cast<std::int64_t>(stored.size()));
  EXPECT_EQ(c.h0, Sha256(ChainStartLine(r.header)));
  Digest h = c.h0;
  for (std::size_t k = 0; k < c.order.size(); ++k) {
    std::string line;
    AppendLine(line, r, c.order[k]);
    ASSERT_EQ(line.back(), '\n');
    std::string input(h.begin(), h.end());
    h = Sha256(input + line);
    EXPECT_EQ(c.At(static_cast<std::int64_t>(k) + 1), h) << k;
  }
  EXPECT_EQ(c.head(), h);
  EXPECT_EQ(ChainHeadLine(3, c.At(3)), "Chain 3: " + ToHex(c.At(3)).substr(0, 16));
}

// Blocks come before the value that ends with them and events before the
// value of their tick: the live chain still gives the heads of the file.
TEST(LiveChain, FedInStoringOrderGivesTheHeadsOfTheFile) {
  const TsaveItHeader9 header = test::RunHeader();
  const auto stored = test::RunRecords(45);
  const ChainResult file = ComputeChain(FromStored(header, stored));
  LiveChain live(header);
  std::vector<LiveChain::BlockHead> heads;
  TDateTime clock = header.Start;
  for (const auto& s : stored) {
    if (s.kind == test::StoredRecord::Value) {
      live.AddValue(s.value);
      clock = s.value.TimeStamp + 0.05 / kSecondsPerDay;
    }
    if (s.kind == test::StoredRecord::Block) live.AddBlock(s.block);
    if (s.kind == test::StoredRecord::Event) live.AddEvent(s.event);
    live.Advance(clock);
    for (const auto& h : live.TakeBlockHeads()) heads.push_back(h);
    // Whatever is chained already is the file's chain so far.
    ASSERT_EQ(live.head(), file.At(live.count()));
  }
  // The four blocks of the run, each published once the records before it
  // had settled; the last one only at the end.
  EXPECT_EQ(heads.size(), 4u);
  live.Finish();
  for (const auto& h : live.TakeBlockHeads()) heads.push_back(h);
  ASSERT_EQ(heads.size(), 4u);
  EXPECT_EQ(live.count(), file.count());
  EXPECT_EQ(live.head(), file.head());
  EXPECT_EQ(live.lateRecords(), 0);
  for (const auto& h : heads) {
    EXPECT_EQ(h.head, file.At(h.i));
    EXPECT_EQ(file.order[static_cast<std::size_t>(h.i - 1)].kind, ChainKind::Block);
    EXPECT_EQ(file.order[static_cast<std::size_t>(h.i - 1)].index, h.blockIndex);
  }
}

// The clock set back by an hour: the records after it sort among earlier
// ones. The head stays that of everything stored; the heads published
// since the place the first late record went to are marked superseded.
TEST(LiveChain, ARecordLaterThanTheWaitIsPutInItsPlace) {
  const TsaveItHeader9 header = test::RunHeader();
  auto stored = test::RunRecords(30);
  TSMS late;
  late.zeitpunkt = LocalAt(2026, 5, 16, 20, 5, 30);
  late.meldung.SetUtf8("clock set back");
  LiveChain live(header);
  for (const auto& s : stored) {
    if (s.kind == test::StoredRecord::Value) live.AddValue(s.value);
    if (s.kind == test::StoredRecord::Block) live.AddBlock(s.block);
    if (s.kind == test::StoredRecord::Event) live.AddEvent(s.event);
  }
  live.Advance(LocalAt(2026, 5, 16, 20, 31, 0));
  const std::int64_t before = live.count();
  live.AddEvent(late);
  live.Finish();
  test::StoredRecord extra{test::StoredRecord::Event, {}, {}, late};
  stored.push_back(extra);
  const ChainResult file = ComputeChain(FromStored(header, stored));
  EXPECT_EQ(live.count(), file.count());
  EXPECT_EQ(live.head(), file.head());
  EXPECT_EQ(live.lateRecords(), 1);
  EXPECT_GT(live.superseded(), 0);
  EXPECT_LT(live.superseded(), before);
  // Up to the late record's place the published heads still hold.
  EXPECT_EQ(file.order[static_cast<std::size_t>(live.superseded() - 1)].kind, ChainKind::Event);
  for (std::int64_t i = 1; i < live.superseded(); ++i) EXPECT_EQ(live.At(i), file.At(i));
}

// Whatever the storing order within the waiting time, the result is the
// file's chain.
TEST(LiveChain, AnyShuffleWithinTheWaitGivesTheSameHead) {
  const TsaveItHeader9 header = test::RunHeader();
  const auto stored = test::RunRecords(25);
  const ChainResult file = ComputeChain(FromStored(header, stored));
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    auto order = stored;
    // Swap neighbours only, so no record moves by more than a minute.
    for (std::size_t k = 1; k < order.size(); ++k)
      if (rng() % 2 == 0) std::swap(order[k - 1], order[k]);
    LiveChain live(header);
    // The file keeps each kind in its stored order; so does the shuffle here.
    ChainRecords shuffled = FromStored(header, order);
    for (const auto& s : order) {
      if (s.kind == test::StoredRecord::Value) live.AddValue(s.value);
      if (s.kind == test::StoredRecord::Block) live.AddBlock(s.block);
      if (s.kind == test::StoredRecord::Event) live.AddEvent(s.event);
    }
    live.Finish();
    EXPECT_EQ(live.head(), ComputeChain(shuffled).head()) << round;
    EXPECT_EQ(live.count(), file.count());
  }
}

}  // namespace
}  // namespace sv::signing
