#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sv {

// One IPv4 address of one network adapter.
struct TnetInfo {
  std::string ipV4;  // dotted form
  std::string info;  // adapter name + ": " + description
  bool selected = false;
  bool isWifi = false;
  int port = 0;              // not filled
  int status = 0;            // operational status: 1 up, 2 down, 4 unknown, 5 dormant, ...
  std::uint64_t speedK = 0;  // transmit link speed in Mbit/s
};

using TANetInfo = std::vector<TnetInfo>;

// What the operating system tells about one adapter address; the enumeration
// keeps adapters in interface-index order and addresses in reported order.
struct AdapterAddress {
  std::string name;         // interface name, e.g. "eth0"
  std::string description;  // driver or kind of the interface
  unsigned index = 0;       // interface index
  int operStatus = 4;
  bool isWifi = false;
  double speedBitsPerSecond = 0;
  std::string ipV4;
};

// Operational status codes of an adapter, as the interface list records them.
enum : int {
  kIfOperUp = 1,
  kIfOperDown = 2,
  kIfOperTesting = 3,
  kIfOperUnknown = 4,
  kIfOperDormant = 5,
  kIfOperNotPresent = 6,
  kIfOperLowerLayerDown = 7,
};

// Asks the operating system for the machine's IPv4 addresses.
class TIPHelper {
 public:
  // Clears `aNi` and fills it with one entry per IPv4 address of every
  // adapter that is up, dormant or of unknown state. True when the query
  // succeeded, also when it found no address.
  bool SetNetInfo(TANetInfo& aNi);

  // The adapter addresses as the operating system reports them, in a stable
  // order (interface index, then reported order). False when the query fails.
  static bool QueryAdapters(std::vector<AdapterAddress>& out);

  // Turns adapter addresses into list entries, skipping adapters whose status
  // is not up, unknown or dormant.
  static TANetInfo BuildNetInfo(const std::vector<AdapterAddress>& adapters);

  // Maps a Linux operstate text ("up", "down", "dormant", ...) to the status
  // code; unreadable or unknown texts give kIfOperUnknown.
  static int OperStatusFromText(const std::string& operstate);
};

}  // namespace sv
