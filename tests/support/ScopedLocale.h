#pragma once

#include <clocale>
#include <locale>
#include <string>

#include <gtest/gtest.h>

namespace sv::test {

// Sets the process locale (the C locale of printf/strtod and the global C++
// locale of the streams) while it lives, as a Qt program does for a German
// user, and restores the previous one. Active() is false when the locale is
// not installed.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  bool Active() const { return active_; }

 private:
  std::string oldC_;
  std::locale oldCpp_;
  bool active_ = false;
};

inline constexpr const char* kGermanLocale = "de_DE.UTF-8";

// A fixture for tests that parse or format numbers: each test runs with the
// German locale set in the process (decimal comma), so any locale-dependent
// call shows up as a wrong number.
class GermanLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(locale_.Active())
        << kGermanLocale << " is not installed; scripts/install-packages.sh generates it";
  }

 private:
  ScopedLocale locale_{kGermanLocale};
};

}  // namespace sv::test
