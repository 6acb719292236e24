#include "app/core/PageKeyGate.h"

#include <algorithm>

namespace sv {

void PageKeyGate::Seen(std::uint64_t eventMs, std::int64_t handledMs) {
  if (eventMs == 0) return;
  // An event handled late looks older than it is; the largest difference
  // comes from the one handled soonest after it happened.
  const std::int64_t o = static_cast<std::int64_t>(eventMs) - handledMs;
  offset_ = offset_ ? std::max(*offset_, o) : o;
}

void PageKeyGate::PageShown(std::int64_t handledMs) {
  if (!pending_) return;
  pending_ = false;
  shownMs_ = handledMs;
}

bool PageKeyGate::Takes(std::uint64_t eventMs) const {
  if (eventMs == 0) return true;
  const auto stamp = static_cast<std::int64_t>(eventMs);
  if (pending_) {
    // Not drawn yet: only a key pressed long after the page was set up.
    return offset_ && stamp - (changingMs_ + *offset_) >= kDrawnWithinMs;
  }
  if (!offset_) return true;
  const std::int64_t shownAt = shownMs_ + *offset_;  // in the window system's clock
  const std::int64_t before = shownAt - stamp;
  return before <= 0 || before >= kPlausibleMs;
}

}  // namespace sv
