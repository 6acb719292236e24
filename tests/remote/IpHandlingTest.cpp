/*
 * Checks how network adapters become a list of address entries and how the selection of entries
 * maps to a 32-bit mask. BuildNetInfo gets made-up adapters, while SetNetInfo reads the machine
 * the test runs on. The TIpHandling tests work on lists made by Entries and build their own
 * objects, so no selection carries over from one test to the next.
 */
#include <gtest/gtest.h>

#include "remote/TIpHandling.h"

namespace sv {
namespace {

// Spreading i over two octets keeps the addresses valid beyond 255: entry 300 would be 10.0.1.44.
TANetInfo Entries(int n) {
  TANetInfo list;
  for (int i = 0; i < n; ++i) {
    TnetInfo e;
    e.ipV4 = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    e.info = "eth" + std::to_string(i) + ": Ethernet";
    list.push_back(e);
  }
  return list;
}

TEST(TIPHelper, SkipsAdaptersThatAreNotUpUnknownOrDormant) {
  std::vector<AdapterAddress> adapters;
  const int statuses[] = {kIfOperUp,      kIfOperDown,       kIfOperTesting,       kIfOperUnknown,
                          kIfOperDormant, kIfOperNotPresent, kIfOperLowerLayerDown};
  for (int s : statuses) {
    AdapterAddress a;
    a.name = "if" + std::to_string(s);
    a.description = "Ethernet (e1000)";
    a.operStatus = s;
    // The status doubles as the last octet, so the addresses expected below tell which statuses
    // passed the filter.
    a.ipV4 = "192.168.1." + std::to_string(s);
    a.speedBitsPerSecond = 999500000.0;
    adapters.push_back(a);
  }
  const TANetInfo list = TIPHelper::BuildNetInfo(adapters);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].ipV4, "192.168.1.1");
  EXPECT_EQ(list[1].ipV4, "192.168.1.4");
  EXPECT_EQ(list[2].ipV4, "192.168.1.5");
  EXPECT_EQ(list[2].info, "if5: Ethernet (e1000)");
  // 999.5 million bits per second must round up to 1000; truncation would give 999.
  EXPECT_EQ(list[0].speedK, 1000u);
  EXPECT_FALSE(list[0].selected);
  EXPECT_EQ(list[0].port, 0);
}

TEST(TIPHelper, OperStateTexts) {
  EXPECT_EQ(TIPHelper::OperStatusFromText("up"), kIfOperUp);
  EXPECT_EQ(TIPHelper::OperStatusFromText("down"), kIfOperDown);
  EXPECT_EQ(TIPHelper::OperStatusFromText("dormant"), kIfOperDormant);
  EXPECT_EQ(TIPHelper::OperStatusFromText("unknown"), kIfOperUnknown);
  EXPECT_EQ(TIPHelper::OperStatusFromText(""), kIfOperUnknown);
}

TEST(TIPHelper, MachineListHasLoopbackInStableOrder) {
  TIPHelper helper;
  TANetInfo a, b;
  ASSERT_TRUE(helper.SetNetInfo(a));
  ASSERT_TRUE(helper.SetNetInfo(b));
  ASSERT_EQ(a.size(), b.size());
  // The order matters because a stored selection refers to entries by position.
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].ipV4, b[i].ipV4);
  bool loopback = false;
  for (const TnetInfo& e : a)
    if (e.ipV4 == "127.0.0.1") {
      loopback = true;
      EXPECT_EQ(e.info.rfind("lo: ", 0), 0u) << e.info;
    }
  EXPECT_TRUE(loopback);
}

TEST(TIpHandling, InvalidIds) {
  TIpHandling ips(Entries(2));
  EXPECT_EQ(ips.GetInfo(-1), "Invalid Id: -1");
  EXPECT_EQ(ips.GetInfo(2), "Invalid Id: 2");
  EXPECT_EQ(ips.GetIp(-1), "");
  EXPECT_FALSE(ips.SetIpState(-1, true));
  EXPECT_FALSE(ips.GetIpState(-1));
  EXPECT_EQ(ips.GetNumActive(), 0);
  EXPECT_TRUE(ips.SetIpState(1, true));
  // Entry 1 alone sets bit 1, which is the value 2.
  EXPECT_EQ(ips.GetUseState(), 2);
  EXPECT_TRUE(ips.IsUseIp());
}

TEST(TIpHandling, MaskIsPositionalModulo32) {
  TIpHandling ips(Entries(64));
  // Just bit 31 is set. Since 63 % 32 is 31, entries 31 and 63 both follow it, hence two active
  // entries.
  ASSERT_TRUE(ips.SetUseState(static_cast<std::int32_t>(0x80000000u)));
  EXPECT_TRUE(ips.GetIpState(31));
  EXPECT_TRUE(ips.GetIpState(63));
  EXPECT_EQ(ips.GetNumActive(), 2);

  // Entries 0 and 32 share bit 0: selecting one selects both after a reload.
  TIpHandling ips33(Entries(33));
  ips33.SetIpState(32, true);
  const std::int32_t stored = ips33.GetUseState();
  EXPECT_EQ(stored, 1);
  TIpHandling next(Entries(33));
  next.SetUseState(stored);
  EXPECT_TRUE(next.GetIpState(0));
  EXPECT_TRUE(next.GetIpState(32));

  TIpHandling empty(TANetInfo{});
  // With no entries there is nothing the mask could select, so setting it reports failure.
  EXPECT_FALSE(empty.SetUseState(1));
  EXPECT_FALSE(empty.IsUseIp());
}

}  // namespace
}  // namespace sv
