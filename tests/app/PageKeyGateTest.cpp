#include "app/core/PageKeyGate.h"

#include <gtest/gtest.h>

namespace sv {
namespace {

// The window system stamps events 1,000,000 ms ahead of the steady clock;
// a click at steady 5,000 was handled at once.
constexpr std::int64_t kAhead = 1000000;

TEST(PageKeyGate, KeysPressedBeforeThePageWasDrawnAreNotTaken) {
  PageKeyGate g;
  g.Seen(5000 + kAhead, 5000);
  g.Seen(5900 + kAhead, 6000);  // handled 100 ms late: does not shift the clocks
  // The click sets a page up, which takes 800 ms (the noise starts), and it
  // is drawn at 5,850.
  g.PageChanging(5010);
  EXPECT_FALSE(g.Takes(5400 + kAhead)) << "pressed while the page was being set up";
  EXPECT_TRUE(g.Takes(0)) << "a key without a stamp (a test's)";
  g.PageShown(5850);
  struct Case {
    std::int64_t pressedAt;  // steady clock
    bool taken;
  };
  const Case cases[] = {
      {5400, false},  // during the set-up, handled only now
      {5849, false},
      {5850, true},  // the page was on screen
      {7000, true},
      {5850 - PageKeyGate::kPlausibleMs, true},  // a clock jump, not a stale key
  };
  for (const Case& c : cases)
    EXPECT_EQ(g.Takes(static_cast<std::uint64_t>(c.pressedAt + kAhead)), c.taken) << c.pressedAt;
  // Drawn again later: nothing changes.
  g.PageShown(9000);
  EXPECT_TRUE(g.Takes(6000 + kAhead));
}

TEST(PageKeyGate, WithoutStampsOrAPaintTheKeyboardIsNotLocked) {
  PageKeyGate noClock;
  noClock.PageChanging(0);
  noClock.PageShown(10);
  EXPECT_TRUE(noClock.Takes(12345)) << "no event told the clocks apart";
  PageKeyGate g;
  g.Seen(1000 + kAhead, 1000);
  g.PageChanging(1000);
  EXPECT_TRUE(g.Pending());
  EXPECT_FALSE(g.Takes(2000 + kAhead));
  EXPECT_TRUE(g.Takes(1000 + PageKeyGate::kDrawnWithinMs + kAhead)) << "the paint never came";
}

}  // namespace
}  // namespace sv
