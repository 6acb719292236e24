#pragma once

namespace sv {

// Sets flush-to-zero and denormals-are-zero for the calling thread while it
// lives and restores the previous mode afterwards. After a burst of sound
// the filter tails fall towards denormal numbers, which are many times
// slower to compute; the calculation thread and the offline analyser run
// under this guard. No effect on CPUs without these modes.
class DenormalGuard {
 public:
  DenormalGuard();
  ~DenormalGuard();
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

  // Whether flush-to-zero and denormals-are-zero are set on this thread.
  static bool Active();

 private:
  unsigned saved_ = 0;
};

}  // namespace sv
