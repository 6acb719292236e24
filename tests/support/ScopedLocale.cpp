/*
 * Switches the C and the C++ locale together and counts as active only when both took.
 */
#include "tests/support/ScopedLocale.h"

namespace sv::test {

ScopedLocale::ScopedLocale(const char* name) : oldCpp_(std::locale()) {
  if (const char* old = std::setlocale(LC_ALL, nullptr)) oldC_ = old;
  if (std::setlocale(LC_ALL, name) == nullptr) return;
  try {
    std::locale::global(std::locale(name));
  } catch (const std::runtime_error&) {
    std::setlocale(LC_ALL, oldC_.c_str());
    return;
  }
  active_ = true;
}

ScopedLocale::~ScopedLocale() {
  if (!active_) return;
  // Setting the global C++ locale can change the C locale too, so the C one is restored last.
  std::locale::global(oldCpp_);
  std::setlocale(LC_ALL, oldC_.c_str());
}

}  // namespace sv::test
