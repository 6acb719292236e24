/*
 * Tests how TDMXData builds its packet, without any network, along with its preview modes, backups
 * and stored settings. The fixture fills the three sets with 10, 20 and 30, so one channel byte
 * tells which set a packet was made from. It also switches the output on and selects live mode,
 * because a new object has its output off.
 */
#include <gtest/gtest.h>

#include "platform/SettingsStore.h"
#include "remote/TDMXData.h"

namespace sv {
namespace {

constexpr const char* kKey = "Software\\Orvant Soft\\Sonvera2019";

class DMXDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dmx.GetData(0).fill(10);
    dmx.GetData(1).fill(20);
    dmx.GetData(2).fill(30);
    dmx.SetUseIt(true);
    dmx.Setmode(TDMXData::kModeLive);
  }
  TDMXData dmx;
};

TEST_F(DMXDataTest, TemplateBytes) {
  TDMXData fresh;
  const auto& p = fresh.artNetOut();
  // The last two bytes give the channel count, 2 * 256 + 0 = 512. The sequence byte at offset 12
  // starts at 1.
  const std::uint8_t head[18] = {'A',  'r', 't', '-', 'N', 'e', 't', 0, 0x00,
                                 0x50, 0,   14,  1,   0,   0,   0,   2, 0};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(p[i], head[i]) << "offset " << i;
  EXPECT_EQ(fresh.GetPort(), 6454);
  EXPECT_EQ(fresh.GetIp(), "192.168.0.91");
  EXPECT_EQ(fresh.GetDMXShow(), 7u);
  EXPECT_FALSE(fresh.GetUseIt());
  EXPECT_EQ(fresh.oldMode(), -1);
}

TEST_F(DMXDataTest, SequenceRunsOneTo255NeverZero) {
  int expected = 2;
  // 600 packets pass the wrap twice: the first 254 carry 2 to 255, the next 255 carry 1 to 255,
  // and the rest begin again at 1. Art-Net reads 0 as "no sequence", so it must not occur.
  for (int i = 0; i < 600; ++i) {
    const auto& p = dmx.GetSendData(0, 0, 0);
    ASSERT_EQ(p[12], expected) << "packet " << i;
    ASSERT_NE(p[12], 0);
    EXPECT_EQ(p[13], 0);
    EXPECT_EQ(p[18], 10);
    // Offset 18 is the first channel and 529 the last, 18 + 511.
    EXPECT_EQ(p[529], 10);
    expected = expected == 255 ? 1 : expected + 1;
  }
}

TEST_F(DMXDataTest, WorstChosenStatusSelectsTheSet) {
  struct Case {
    int peak, leq, leqK;
    bool showPeak, showLeq, showLeqK, use;
    std::uint8_t channel;
  };
  // The highest status among the chosen ones is the index of the set. With -1, 1, 0 all chosen the
  // result is 1, so the channels hold 20; if it is negative, or the output is off, they hold
  // zeros.
  const Case cases[] = {
      {2, 0, 0, true, true, true, true, 30},     // peak over wins
      {2, 0, 0, false, true, true, true, 10},    // peak not chosen: normal
      {-1, 1, 0, true, true, true, true, 20},    // warning
      {-1, -1, -1, true, true, true, true, 0},   // nothing to show
      {-1, 0, -1, false, false, true, true, 0},  // only short-term chosen, no status
      {0, 0, 0, true, true, true, false, 0},     // output off: zeros
  };
  for (const Case& c : cases) {
    dmx.SetDMXShow(c.showPeak, c.showLeq, c.showLeqK);
    dmx.SetUseIt(c.use);
    const auto& p = dmx.GetSendData(c.peak, c.leq, c.leqK);
    EXPECT_EQ(p[18], c.channel) << c.peak << "," << c.leq << "," << c.leqK;
    EXPECT_EQ(p[529], c.channel);
  }
}

TEST_F(DMXDataTest, UniverseChangeKeepsDataAndRestartsSequence) {
  dmx.GetSendData(1, 1, 1);
  dmx.GetSendData(1, 1, 1);
  // After two packets the counter stands at 3. The next one would carry 4, so the 2 expected below
  // proves the restart.
  dmx.SetSubUni(3);
  dmx.SetNode(5);
  const auto& p = dmx.GetSendData(1, 1, 1);
  EXPECT_EQ(p[14], 3);
  EXPECT_EQ(p[15], 5);
  EXPECT_EQ(p[12], 2);
  EXPECT_EQ(p[18], 20);
  // The node keeps its low seven bits: 130 - 128 = 2.
  dmx.SetNode(130);
  EXPECT_EQ(dmx.GetNode(), 2);
}

TEST_F(DMXDataTest, PreviewModesSendTheEditedSet) {
  // Modes 16, 17 and 18 send sets 0, 1 and 2. The status inputs stay at 2 throughout, so a packet
  // that followed them would show 30 each time.
  const std::pair<int, std::uint8_t> modes[] = {{16, 10}, {17, 20}, {18, 30}, {0, 10}};
  for (auto [mode, value] : modes) {
    dmx.Setmode(mode);
    const auto& p = dmx.GetSendData(2, 2, 2);
    EXPECT_EQ(p[18], value) << mode;
    EXPECT_EQ(dmx.oldMode(), -1);
  }
  // Every change in preview reaches the very next packet.
  dmx.Setmode(17);
  // Index -1 reaches the set being edited, which is set 1 in mode 17.
  dmx.GetData(-1)[0] = 99;
  EXPECT_EQ(dmx.GetSendData(0, 0, 0)[18], 99);
}

TEST_F(DMXDataTest, BackupsAreCopiesByValue) {
  dmx.BackItUp(1);
  dmx.GetData(1)[5] = 200;  // edit the warning set
  dmx.GetData(2)[7] = 201;  // and the over-limit set
  dmx.SetSubUni(9);
  // Slot 1 brings back more than the warning set: the over-limit set and the sub-universe return
  // too, and the packet's address byte follows.
  dmx.RestoreBackUp(1);
  EXPECT_EQ(dmx.GetData(1)[5], 20);
  EXPECT_EQ(dmx.GetData(2)[7], 30);
  EXPECT_EQ(dmx.GetSubUni(), 0);
  EXPECT_EQ(dmx.GetSendData(1, 1, 1)[14], 0);

  // Editing the over-limit set after a backup leaves the warning set alone.
  dmx.BackItUp(0);
  // Indexes 17 and 18 reach the same sets as 1 and 2.
  dmx.GetData(18)[0] = 77;
  EXPECT_EQ(dmx.GetData(17)[0], 20);
  // If this call overwrote slot 0, the restore below would bring back 77 instead of 30.
  dmx.BackItUp(5);  // ignored
  dmx.RestoreBackUp(0);
  EXPECT_EQ(dmx.GetData(18)[0], 30);
}

TEST(DMXRegistry, RoundTripAndNodeMask) {
  MemorySettingsStore reg;
  TDMXData a;
  a.GetData(0).fill(1);
  a.GetData(1)[511] = 2;
  a.SetIp("127.0.0.1");
  a.SetPort(7000);
  a.SetDMXShow(true, false, true);
  a.SetSubUni(3);
  a.SetNode(5);
  a.SetUseIt(true);
  a.SaveToReg(&reg, kKey);
  TDMXData b;
  b.LoadFromReg(&reg, kKey);
  EXPECT_EQ(b.GetData(0), a.GetData(0));
  EXPECT_EQ(b.GetData(1)[511], 2);
  EXPECT_EQ(b.GetIp(), "127.0.0.1");
  EXPECT_EQ(b.GetPort(), 7000);
  // The choices are bits: first and third give 1 + 4 = 5, and all three give 7.
  EXPECT_EQ(b.GetDMXShow(), 5u);
  EXPECT_EQ(b.GetSubUni(), 3);
  EXPECT_EQ(b.GetNode(), 5);
  EXPECT_TRUE(b.GetUseIt());
  EXPECT_EQ(b.artNetOut()[15], 5);

  // Written past the setter, so this shows that loading reduces the node to seven bits as well.
  reg.WriteInteger(kKey, "DMX_NODE", 130);
  b.LoadFromReg(&reg, kKey);
  EXPECT_EQ(b.GetNode(), 2);

  MemorySettingsStore empty;
  TDMXData c;
  // Values missing from the store leave the defaults of a new object.
  c.LoadFromReg(&empty, kKey);
  EXPECT_EQ(c.GetPort(), 6454);
  EXPECT_EQ(c.GetIp(), "192.168.0.91");
  EXPECT_EQ(c.GetDMXShow(), 7u);
  c.LoadFromReg(nullptr, kKey);  // no registry: nothing happens
}

}  // namespace
}  // namespace sv
