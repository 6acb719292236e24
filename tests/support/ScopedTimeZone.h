#pragma once

#include <string>

namespace sv::test {

// Sets the process's time zone (TZ) while it lives and restores the one
// before, so a test sees the same local time on every machine.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::string old_;
  bool had_ = false;
};

}  // namespace sv::test
