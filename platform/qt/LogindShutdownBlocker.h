#pragma once

#include <memory>
#include <string>

#include "platform/ShutdownBlocker.h"

namespace sv {

// The shutdown blocker on systemd-logind's inhibitor locks, over the system
// D-Bus. A lock is a file descriptor logind hands out; closing it releases
// the lock, so a crashed program never leaves the machine blocked. Inert
// (Acquire fails naming the reason, nothing held) where there is no system
// bus or no logind on it.
class LogindShutdownBlocker final : public ShutdownBlocker {
 public:
  // On the system bus.
  LogindShutdownBlocker();
  // On the bus at `busAddress` (a D-Bus address such as
  // "unix:path=/run/dbus/system_bus_socket").
  explicit LogindShutdownBlocker(const std::string& busAddress);
  ~LogindShutdownBlocker() override;

  Status Acquire(const std::string& reason, ShutdownPolicy policy) override;
  void Release() override;
  bool Held() const override;

  // The name the locks carry as their holder ("who").
  static constexpr const char* kWho = "Sonvera 2019";

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sv
