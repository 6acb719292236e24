#include "app/core/RunSupervision.h"

#include <algorithm>

namespace sv {

void RunSupervision::Begin(std::int64_t nowMs, int sampleRate) {
  running_ = true;
  rate_ = sampleRate > 0 ? sampleRate : 48000;
  lastValueMs_ = nowMs;
  Resync(nowMs);
}

std::int64_t RunSupervision::ValueArrived(std::int64_t nowMs) {
  if (!running_) return 0;
  const std::int64_t quiet = nowMs - lastValueMs_;
  lastValueMs_ = std::max(lastValueMs_, nowMs);
  return quiet > kStallMs ? quiet : 0;
}

double RunSupervision::SamplesDelivered(std::int64_t nowMs, std::int64_t samples) {
  if (!running_) return 0;
  delivered_ += samples;
  const double expected = static_cast<double>(nowMs - originMs_) * rate_ / 1000.0;
  const double shortfall = expected - static_cast<double>(delivered_);
  while (!recent_.empty() && recent_.front().ms < nowMs - kGapWindowMs) recent_.pop_front();
  double least = shortfall;
  for (const Point& p : recent_) least = std::min(least, p.shortfall);
  recent_.push_back({nowMs, shortfall});
  const double missing = (shortfall - least) / rate_;
  if (missing < kGapSeconds) return 0;
  // Reported once: the window starts again from here.
  recent_.clear();
  recent_.push_back({nowMs, shortfall});
  return missing;
}

void RunSupervision::Resync(std::int64_t nowMs) {
  originMs_ = nowMs;
  delivered_ = 0;
  recent_.clear();
  recent_.push_back({nowMs, 0.0});
}

}  // namespace sv
