/*
 * Swaps TZ in the environment and calls tzset after each change so the C library takes it over; a
 * TZ that was unset becomes unset again.
 */
#include "tests/support/ScopedTimeZone.h"

#include <cstdlib>
#include <ctime>

namespace sv::test {

ScopedTimeZone::ScopedTimeZone(const char* tz) {
  const char* old = std::getenv("TZ");
  had_ = old != nullptr;
  if (had_) old_ = old;
  setenv("TZ", tz, 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (had_) {
    setenv("TZ", old_.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace sv::test
