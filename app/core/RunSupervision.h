#pragma once

#include <cstdint>
#include <deque>

namespace sv {

// Watches a recording run's input and calculation against the clock, so
// that what makes its values doubtful becomes an event of the run: an
// audio gap (the driver delivered less input than the time that passed)
// and a stall (no level value came for a while: the calculation, or the
// program that stores its values, did not run). The session feeds it on
// the main thread with the UTC clock; each occurrence is reported once.
//
// A gap is judged over a short window: a sound card whose clock runs a
// little slow against the system's adds a few samples an hour, which is no
// gap, while the delivery's own jitter stays well below a second.
class RunSupervision {
 public:
  static constexpr std::int64_t kStallMs = 3000;
  static constexpr double kGapSeconds = 1.0;
  static constexpr std::int64_t kGapWindowMs = 10000;

  void Begin(std::int64_t nowMs, int sampleRate);
  bool Running() const { return running_; }
  void End() { running_ = false; }

  // A 125-ms value of the calculation arrived: the time without one that
  // it ends, in ms, when that was a stall (0 otherwise).
  std::int64_t ValueArrived(std::int64_t nowMs);
  // `samples` frames were delivered since the previous call: the input
  // missing in seconds when that shows a gap (0 otherwise).
  double SamplesDelivered(std::int64_t nowMs, std::int64_t samples);
  // The delivery since the previous call could not be counted (longer than
  // the sample ring holds): counting starts afresh at `nowMs`.
  void Resync(std::int64_t nowMs);

 private:
  bool running_ = false;
  int rate_ = 48000;
  std::int64_t lastValueMs_ = 0;
  std::int64_t originMs_ = 0;   // since when the delivery is counted
  std::int64_t delivered_ = 0;  // frames since originMs_
  // The shortfall (expected minus delivered frames) at the recent calls.
  struct Point {
    std::int64_t ms;
    double shortfall;
  };
  std::deque<Point> recent_;
};

}  // namespace sv
