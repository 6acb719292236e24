/*
 * Collects the machine's IPv4 addresses through getifaddrs and adds what /sys/class/net tells
 * about each interface. SetNetInfo runs two stages: QueryAdapters gathers and orders the raw
 * records, then BuildNetInfo filters them by status and formats them. A sysfs entry that cannot be
 * read is no error and leaves a default or fallback in the record; only a failing getifaddrs makes
 * the query fail.
 */
#include "remote/TIPHelper.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace sv {
namespace {

// Gives an empty string when the file is missing or its read fails, so callers test for empty
// instead of handling errors.
std::string ReadSysText(const std::string& ifName, const std::string& leaf) {
  std::ifstream in("/sys/class/net/" + ifName + "/" + leaf);
  std::string s;
  if (in) std::getline(in, s);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

bool SysExists(const std::string& ifName, const std::string& leaf) {
  std::error_code ec;
  return std::filesystem::exists("/sys/class/net/" + ifName + "/" + leaf, ec);
}

// The driver's name where the interface sits on a device, else its kind.
std::string Describe(const std::string& ifName, unsigned flags, bool wifi) {
  // ec keeps the result of read_symlink until the driver test further down. The link's last path
  // component is the driver's name, which gives for example "Ethernet (e1000e)".
  std::error_code ec;
  auto driver = std::filesystem::read_symlink("/sys/class/net/" + ifName + "/device/driver", ec);
  std::string kind;
  if (flags & IFF_LOOPBACK) {
    kind = "Loopback";
  } else if (wifi) {
    kind = "Wireless LAN";
  } else {
    const std::string type = ReadSysText(ifName, "type");
    if (type == "1")
      kind = "Ethernet";
    else if (type == "65534")
      kind = "Tunnel";
    else
      kind = "Network interface";
  }
  if (!ec && !driver.filename().empty()) return kind + " (" + driver.filename().string() + ")";
  // Must come before the next test: a bridge also reports type 1 and would otherwise be called
  // virtual Ethernet.
  if (SysExists(ifName, "bridge")) return "Bridge";
  if (!SysExists(ifName, "device") && !(flags & IFF_LOOPBACK) && kind == "Ethernet")
    return "Virtual Ethernet";
  return kind;
}

}  // namespace

int TIPHelper::OperStatusFromText(const std::string& s) {
  if (s == "up") return kIfOperUp;
  if (s == "down") return kIfOperDown;
  if (s == "testing") return kIfOperTesting;
  if (s == "dormant") return kIfOperDormant;
  if (s == "notpresent") return kIfOperNotPresent;
  if (s == "lowerlayerdown") return kIfOperLowerLayerDown;
  return kIfOperUnknown;
}

bool TIPHelper::QueryAdapters(std::vector<AdapterAddress>& out) {
  out.clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || a->ifa_name == nullptr)
      continue;
    AdapterAddress ad;
    ad.name = a->ifa_name;
    // An alias label ("eth0:1") belongs to its base interface.
    const std::string base = ad.name.substr(0, ad.name.find(':'));
    ad.index = if_nametoindex(base.c_str());
    ad.isWifi = SysExists(base, "wireless") || SysExists(base, "phy80211");
    const std::string oper = ReadSysText(base, "operstate");
    if (!oper.empty()) {
      ad.operStatus = OperStatusFromText(oper);
    } else {
      // Without a readable operstate the flags decide: up and running gives up, up alone gives
      // unknown, which BuildNetInfo still keeps, and anything else gives down.
      ad.operStatus = (a->ifa_flags & IFF_UP)
                          ? ((a->ifa_flags & IFF_RUNNING) ? kIfOperUp : kIfOperUnknown)
                          : kIfOperDown;
    }
    const std::string speed = ReadSysText(base, "speed");
    if (!speed.empty()) {
      // Mbit/s, or -1 without a link.
      long mbit = 0;
      const auto r = std::from_chars(speed.data(), speed.data() + speed.size(), mbit);
      // A text of "1000" becomes 1e9 bit/s; "-1" fails the test and leaves the speed at 0.
      if (r.ec == std::errc() && mbit > 0) ad.speedBitsPerSecond = double(mbit) * 1e6;
    }
    ad.description = Describe(base, a->ifa_flags, ad.isWifi);
    char buf[512] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf) == nullptr) continue;
    ad.ipV4 = buf;
    out.push_back(std::move(ad));
  }
  freeifaddrs(list);
  // The sort has to be stable so that several addresses of one interface keep their reported
  // order. TIpHandling's selection mask goes by position and depends on it.
  std::stable_sort(out.begin(), out.end(), [](const AdapterAddress& x, const AdapterAddress& y) {
    return x.index < y.index;
  });
  return true;
}

TANetInfo TIPHelper::BuildNetInfo(const std::vector<AdapterAddress>& adapters) {
  TANetInfo result;
  for (const AdapterAddress& a : adapters) {
    // Unknown has to pass because the loopback interface normally reports that state.
    if (a.operStatus != kIfOperUp && a.operStatus != kIfOperUnknown &&
        a.operStatus != kIfOperDormant)
      continue;
    TnetInfo ni;
    ni.ipV4 = a.ipV4;
    ni.info = a.name + ": " + a.description;
    ni.isWifi = a.isWifi;
    ni.status = a.operStatus;
    ni.speedK = static_cast<std::uint64_t>(std::llround(a.speedBitsPerSecond / 1000000.0));
    result.push_back(std::move(ni));
  }
  return result;
}

// The list is cleared before the query, so a failure leaves it empty and not with old entries.
bool TIPHelper::SetNetInfo(TANetInfo& aNi) {
  aNi.clear();
  std::vector<AdapterAddress> adapters;
  if (!QueryAdapters(adapters)) return false;
  aNi = BuildNetInfo(adapters);
  return true;
}

}  // namespace sv
