#pragma once

#include <cstdint>
#include <optional>

namespace sv {

// Keeps a key that was pressed before a wizard page was on screen from
// acting on that page: an Enter typed while the window was busy setting the
// page up (starting the pink noise, say) would otherwise press a button the
// operator never saw. Keys carry the window system's time stamp; the gate
// relates it to the moment a page was drawn through the input events it is
// shown (the promptest of them gives the offset between the two clocks).
// Qt-free; used on the window's thread.
class PageKeyGate {
 public:
  // A key pressed this long before the page was drawn, or longer, is taken
  // anyway: a clock that jumped, not a key meant for the page before.
  static constexpr std::int64_t kPlausibleMs = 10000;

  // An input event stamped `eventMs` by the window system (0: no stamp),
  // handled at `handledMs` (a steady clock, milliseconds).
  void Seen(std::uint64_t eventMs, std::int64_t handledMs);
  // A page that has not been drawn this long after it was set up takes its
  // keys all the same: a lost paint must not lock the keyboard.
  static constexpr std::int64_t kDrawnWithinMs = 2000;

  // A new page is being set up at `handledMs`: it takes no stamped key
  // until it is drawn.
  void PageChanging(std::int64_t handledMs) {
    pending_ = true;
    changingMs_ = handledMs;
  }
  // The page has been drawn at `handledMs`.
  void PageShown(std::int64_t handledMs);
  bool Pending() const { return pending_; }
  // Whether a key stamped `eventMs` was pressed while the page was on
  // screen. A key without a stamp is taken.
  bool Takes(std::uint64_t eventMs) const;

 private:
  std::optional<std::int64_t> offset_;  // event stamp - handling time, of the promptest event
  bool pending_ = false;
  std::int64_t shownMs_ = 0;
  std::int64_t changingMs_ = 0;
};

}  // namespace sv
