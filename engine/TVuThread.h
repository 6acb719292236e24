#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/SampleRings.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"
#include "platform/PeriodicTimer.h"

namespace sv {

// Near-full-scale samples counted by the meters since their last
// reinitialisation. One incrementing writer (the meter thread); readers load
// it and keep their own last reading.
extern std::atomic<std::int32_t> ClipCounter;

// A sample counts as clipped when x^2 is above this (about -0.09 dBFS).
inline constexpr double kClipSquare = 0.98;

// The level meters: peak with an adjustable return time and a 6,000-sample
// RMS per microphone, read from the rings with its own read position every
// 50 ms, independent of the level calculation. At 96 kHz (the rings' rate)
// the sample counts double, so the RMS window and the return time keep
// their durations, and clipped samples are counted in 48-kHz samples, as
// the stored counts are read (count / 48,000 s).
class TVuThread {
 public:
  static constexpr int kRmsLength = 6000;

  // `poster` may be null. `clipCounter` is the process-wide ClipCounter
  // unless a test gives its own.
  TVuThread(SampleRings& rings, MainCommandPoster* poster,
            std::atomic<std::int32_t>& clipCounter = ClipCounter);
  ~TVuThread();
  TVuThread(const TVuThread&) = delete;
  TVuThread& operator=(const TVuThread&) = delete;

  // Settings read at the next reinitialisation: measure the reference ring
  // only; the peak return time in seconds (0 = hold until reset).
  void SetUseSecond(bool useSecond) { useSecondSetting_.store(useSecond); }
  void SetRuecklaufZeit(double seconds) { rlzSetting_.store(seconds); }
  void SetPostingAllowed(bool allowed) { postingAllowed_.store(allowed); }

  // Linear full-scale peak and RMS; channel 2 is 0 unless two microphones.
  void getLevels(double& peak1, double& peak2, double& rms1, double& rms2);
  void resetLevelCalc() { resetRequest_.store(true); }
  void resetPeakLatch() { peakResetRequest_.store(true); }

  // One pass of the thread without the wait: reinitialises when asked,
  // then consumes the new samples. Returns the number consumed.
  std::int32_t Pass();

  void Start();
  void Terminate();

 private:
  void Reinitialise();
  void ThreadMain();

  SampleRings& rings_;
  MainCommandPoster* poster_;
  std::atomic<std::int32_t>& clipCounter_;
  std::atomic<bool> postingAllowed_{true};
  std::atomic<bool> useSecondSetting_{false};
  std::atomic<double> rlzSetting_{1.0};
  std::atomic<bool> peakResetRequest_{false};
  std::atomic<bool> resetRequest_{true};
  std::atomic<bool> terminate_{false};
  PeriodicTimer timer_;
  std::thread thread_;

  SampleRings::RingReader ringReader_;  // `lastReadPos` and its ring resets
  bool doTwo = false, useSecond = false;
  double RuecklaufZeit = 1.0;
  std::vector<double> rmsa1, rmsa2;
  std::int32_t maxIndexRms = kRmsLength - 1, rmsIndex = 0;
  std::int32_t rateFactor_ = 1;  // RateFactor of the rings' rate
  std::int32_t clipCarry_ = 0;   // clipped samples not yet a whole 48-kHz sample
  double rmsVal1 = 0, rmsVal2 = 0, peakLatch1 = 0, peakLatch2 = 0;

  std::mutex csLevel;
  double outPeak1 = 0, outPeak2 = 0, outRms1 = 0, outRms2 = 0;
};

}  // namespace sv
