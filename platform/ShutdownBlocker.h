#pragma once

#include <string>

#include "platform/Result.h"

namespace sv {

// How a held lock treats a shutdown of the system: Block refuses it, Delay
// holds it off for the short time the program needs to save the run.
enum class ShutdownPolicy { Delay, Block };

// Keeps the machine awake and holds off its shutdown while a run records.
// Where the system offers no such lock the blocker is inert: Acquire says why
// and the run goes on without it.
class ShutdownBlocker {
 public:
  virtual ~ShutdownBlocker() = default;
  // Takes the lock (again, replacing one held); `reason` is shown by the
  // system to whoever asks what holds the shutdown.
  virtual Status Acquire(const std::string& reason, ShutdownPolicy policy) = 0;
  // Lets the system sleep and shut down again; harmless when nothing is held.
  virtual void Release() = 0;
  virtual bool Held() const = 0;
};

// A blocker that never holds anything: for tests and for systems without a
// lock service.
class InertShutdownBlocker final : public ShutdownBlocker {
 public:
  Status Acquire(const std::string&, ShutdownPolicy) override {
    return Status::Fail("This system offers no lock against sleep and shutdown.");
  }
  void Release() override {}
  bool Held() const override { return false; }
};

}  // namespace sv
