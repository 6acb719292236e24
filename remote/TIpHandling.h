#pragma once

#include <cstdint>
#include <string>

#include "remote/TIPHelper.h"

namespace sv {

// The machine's IPv4 addresses, enumerated once, each with the operator's
// on/off selection for the web server. Used on the main thread only.
class TIpHandling {
 public:
  // Enumerates the addresses of this machine.
  TIpHandling();
  // Takes a ready list (tests, tools); selections are cleared.
  explicit TIpHandling(TANetInfo list);

  // Fills the list through TIPHelper; true when the query succeeded and found
  // at least one address.
  bool FillNetList();

  int GetNumIps() const;
  // The address of entry `id`; empty for an invalid id.
  std::string GetIp(int id) const;
  // The information text of entry `id`; "Invalid Id: <id>" for an invalid id.
  std::string GetInfo(int id) const;
  // Sets the selection of entry `id`; false (and no change) for an invalid id.
  bool SetIpState(int id, bool useIt);
  bool GetIpState(int id) const;
  int GetNumActive() const;
  bool IsUseIp() const;
  // Selection as a positional bit mask: entry i uses bit i mod 32.
  std::int32_t GetUseState() const;
  // Selects entry i exactly when bit i mod 32 of `newState` is set; true when
  // the list has at least one entry.
  bool SetUseState(std::int32_t newState);

  const TANetInfo& netInfoList() const { return netInfoList_; }

 private:
  bool Valid(int id) const { return id >= 0 && id < GetNumIps(); }
  TANetInfo netInfoList_;
};

}  // namespace sv
