#include "engine/TVuThread.h"

#include <algorithm>
#include <cmath>

namespace sv {

std::atomic<std::int32_t> ClipCounter{0};

TVuThread::TVuThread(SampleRings& rings, MainCommandPoster* poster,
                     std::atomic<std::int32_t>& clipCounter)
    : rings_(rings),
      poster_(poster),
      clipCounter_(clipCounter),
      rmsa1(kRmsLength * kRateFactor96k),
      rmsa2(kRmsLength * kRateFactor96k) {}

TVuThread::~TVuThread() {
  Terminate();
}

void TVuThread::getLevels(double& peak1, double& peak2, double& rms1, double& rms2) {
  std::lock_guard lock(csLevel);
  peak1 = outPeak1;
  peak2 = outPeak2;
  rms1 = outRms1;
  rms2 = outRms2;
}

void TVuThread::Reinitialise() {
  clipCounter_.exchange(0);
  useSecond = useSecondSetting_.load();
  RuecklaufZeit = rlzSetting_.load();
  doTwo = rings_.ChannelMode() == kChannelModeTwo && !useSecond;
  rings_.Align(ringReader_);
  rateFactor_ = RateFactor(rings_.SampleRate());
  maxIndexRms = kRmsLength * rateFactor_ - 1;
  clipCarry_ = 0;
  std::fill(rmsa1.begin(), rmsa1.end(), 0.0);
  std::fill(rmsa2.begin(), rmsa2.end(), 0.0);
  rmsIndex = 0;
  rmsVal1 = rmsVal2 = peakLatch1 = peakLatch2 = 0;
  {
    std::lock_guard lock(csLevel);
    outPeak1 = outPeak2 = outRms1 = outRms2 = 0;
  }
  resetRequest_.store(false);
}

std::int32_t TVuThread::Pass() {
  if (resetRequest_.load()) Reinitialise();
  const std::int32_t count = rings_.NewSamples(ringReader_);
  if (count <= 0) return 0;
  std::int32_t& lastReadPos = ringReader_.lastReadPos;

  if (RuecklaufZeit > 0) {
    const double f = std::exp(count / (RuecklaufZeit * -48000.0 * rateFactor_));
    peakLatch1 *= f;
    peakLatch2 *= f;
  } else if (peakResetRequest_.exchange(false)) {
    peakLatch1 = peakLatch2 = 0;
  }

  const double* ring1 = useSecond ? rings_.RefRing() : rings_.MeasRing();
  const double* ring2 = rings_.RefRing();
  std::int32_t clipped = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const double x1 = ring1[lastReadPos];
    const double s1 = x1 * x1;
    rmsVal1 += s1 - rmsa1[rmsIndex];
    rmsa1[rmsIndex] = s1;
    peakLatch1 = std::max(peakLatch1, s1);
    if (doTwo) {
      const double x2 = ring2[lastReadPos];
      const double s2 = x2 * x2;
      rmsVal2 += s2 - rmsa2[rmsIndex];
      rmsa2[rmsIndex] = s2;
      peakLatch2 = std::max(peakLatch2, s2);
    } else if (s1 > kClipSquare) {
      ++clipped;
    }
    if (++rmsIndex > maxIndexRms) rmsIndex = 0;
    if (++lastReadPos >= ringReader_.length) lastReadPos = 0;
  }
  if (rateFactor_ > 1) {
    clipped += clipCarry_;
    clipCarry_ = clipped % rateFactor_;
    clipped /= rateFactor_;
  }
  if (clipped > 0) clipCounter_.fetch_add(clipped);

  {
    std::lock_guard lock(csLevel);
    outPeak1 = std::sqrt(peakLatch1);
    const double rmsLength = maxIndexRms + 1;
    outRms1 = rmsVal1 > 0 ? std::sqrt(rmsVal1 / rmsLength) : 0.0;
    if (doTwo) {
      outPeak2 = std::sqrt(peakLatch2);
      outRms2 = rmsVal2 > 0 ? std::sqrt(rmsVal2 / rmsLength) : 0.0;
    } else {
      outPeak2 = outRms2 = 0;
    }
  }
  if (poster_ && postingAllowed_.load()) poster_->Post(kCmdRepaintMeters, 2);
  return count;
}

void TVuThread::Start() {
  if (thread_.joinable()) return;
  terminate_.store(false);
  thread_ = std::thread([this] { ThreadMain(); });
}

// The flag comes first: a thread that starts its timer only after this Stop still leaves at its
// loop condition.
void TVuThread::Terminate() {
  terminate_.store(true);
  timer_.Stop();
  if (thread_.joinable()) thread_.join();
}

void TVuThread::ThreadMain() {
  // A restarted thread begins with empty sums instead of those of the previous run.
  resetRequest_.store(true);
  timer_.Start(PeriodicTimer::Clock::now() + std::chrono::milliseconds(50),
               std::chrono::milliseconds(50));
  while (!terminate_.load()) {
    if (resetRequest_.load()) Reinitialise();
    const auto r = timer_.Wait(std::chrono::milliseconds(200));
    if (r == PeriodicTimer::WaitResult::Stopped || terminate_.load()) break;
    // A wait that ends without a tick goes round again, so a reset request is served even then.
    if (r != PeriodicTimer::WaitResult::Expired) continue;
    Pass();
  }
}

}  // namespace sv
