/*
 * Keeps the books of a measurement at the end of a calculation tick: run maxima, limit states,
 * blocks and interval values closed on UTC clock boundaries. Setup turns the decibel limits into
 * energies and places the first boundaries, so that Tick can compare raw energies without taking
 * logarithms. Results go into pub_ under the engine mutex, which readers take as well. Messages
 * are only noted during that locked part and leave in Flush, with the stop event signalled between
 * the early and the late ones.
 */
#include "engine/TCalcerBlocks.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "engine/TCalcer.h"
#include "engine/TWertCreate.h"

namespace sv {
namespace {

constexpr std::int64_t kMsPerMinute = 60000;
constexpr std::int64_t kMsPerHour = 3600000;

// Zero has no logarithm, so an empty interval reads as 0 dB. With q = 10 an energy of 1e6 gives 60
// dB.
double LeqDb(double e, double q) {
  return e > 0 ? q * std::log10(e) : 0.0;
}

}  // namespace

// Rounds rather than truncates: a day fraction is rarely exact in binary, and a value a hair below
// a whole second would otherwise be cut back to the second before.
std::int64_t DateTimeToMs(TDateTime t) {
  return std::llround(t * kMsPerDay);
}

TDateTime MsToDateTime(std::int64_t ms) {
  return static_cast<double>(ms) / kMsPerDay;
}

// Step 15 at 10:07:30: m is 7, so (0 + 1) * 15 - 7 = 8 minutes are added to 10:07, giving 10:15.
// At exactly 10:15:00 the result is 10:30, never the given instant.
std::int64_t FirstBlockBoundaryMs(std::int64_t utcMs, std::int32_t stepMin) {
  const std::int64_t minuteStart = utcMs - utcMs % kMsPerMinute;
  const std::int64_t m = (minuteStart % kMsPerHour) / kMsPerMinute;
  return minuteStart + ((m / stepMin + 1) * stepMin - m) * kMsPerMinute;
}

// `sec` must be above 0. Below 60 it counts in seconds of the minute: 10 at second 23 adds 10 * 3
// - 23 = 7 and lands on second 30. From 60 up it counts in whole minutes of the hour.
std::int64_t FirstSaveBoundaryMs(std::int64_t utcMs, std::int32_t sec) {
  const std::int64_t secondStart = utcMs - utcMs % 1000;
  if (sec < 60) {
    const std::int64_t x = (secondStart % kMsPerMinute) / 1000;
    return secondStart + (sec * (x / sec + 1) - x) * 1000;
  }
  const std::int64_t k = sec / 60;
  const std::int64_t minuteStart = utcMs - utcMs % kMsPerMinute;
  const std::int64_t m = (minuteStart % kMsPerHour) / kMsPerMinute;
  return minuteStart + ((m / k + 1) * k - m) * kMsPerMinute;
}

TS100 BlockRemark(std::int32_t valDif, std::int32_t countSoll, char decimalSeparator) {
  TS100 remark;
  // The count is tested first, so the division never sees zero. Of 480 expected values, 12 missing
  // is exactly 2.5 % and still "---", while 24 gives "Delta: 5.0%"; a surplus gives a negative
  // percentage.
  if (countSoll <= 0 ||
      std::fabs(static_cast<double>(valDif) / static_cast<double>(countSoll)) <= 0.025) {
    remark.SetRaw("---");
    return remark;
  }
  // fmt writes '.' whatever the process locale says (the separator is the
  // program's own number format), into a buffer on the stack: this runs in
  // the calculation tick.
  char buf[64];
  const auto r = fmt::format_to_n(buf, sizeof buf, "Delta: {:.1f}%",
                                  static_cast<double>(valDif) / countSoll * 100.0);
  // format_to_n returns the length the whole text needs, which can exceed what was written.
  const std::size_t n = std::min(r.size, sizeof buf);
  for (std::size_t i = 0; i < n; ++i) {
    if (buf[i] == '.') buf[i] = decimalSeparator;
  }
  remark.SetRaw(std::string_view(buf, n));
  return remark;
}

TCalcerBlocks::TCalcerBlocks(EngineState& state)
    : state_(state), decimalSeparator_(FormatSettings::System().decimalSeparator) {}

void TCalcerBlocks::SetParameters(const BlockParameters& p) {
  std::lock_guard lock(state_.engineMutex);
  params_ = p;
}

void TCalcerBlocks::SetValueStore(TWertCreate* store) {
  std::lock_guard lock(state_.engineMutex);
  valueStore_ = store;
}

// The predicate also catches a signal given before the wait began. The flag is cleared after a
// timeout too, so the next wait needs a new signal.
bool TCalcerBlocks::WaitStopped(std::chrono::milliseconds timeout) {
  std::unique_lock lock(stopMutex_);
  const bool ok = stopCv_.wait_for(lock, timeout, [this] { return stopSignalled_; });
  stopSignalled_ = false;
  return ok;
}

void TCalcerBlocks::SignalStopped() {
  {
    std::lock_guard lock(stopMutex_);
    stopSignalled_ = true;
  }
  stopCv_.notify_all();
}

TDateTime TCalcerBlocks::GetLeqHighTime() {
  std::lock_guard lock(state_.engineMutex);
  return Saveblock.LeqHighTime;
}

// The running maxima are energies, converted here on a copy so that Tick keeps comparing raw
// values. The peak is a sum over peakWindow_ samples and is divided by it first; before the first
// Setup the window is 0 and the peak reads 0 dB.
TSaveIT5 TCalcerBlocks::GetSaveData() {
  TSaveIT5 v;
  {
    std::lock_guard lock(state_.engineMutex);
    v = saveData;
    v.Peak = (saveData.Peak > 0 && peakWindow_ > 0)
                 ? 20.0 * std::log10(std::sqrt(saveData.Peak / peakWindow_)) + peakOffsetDb_
                 : 0.0;
    v.LeqK = LeqDb(saveData.LeqK, q_);
    v.Leq = LeqDb(saveData.Leq, q_);
  }
  v.TimeStamp = Now();
  v.ClipCount = 0;
  v.valDif = 0;
  return v;
}

void TCalcerBlocks::ResetMax() {
  const TDateTime now = Now();
  std::lock_guard lock(state_.engineMutex);
  ResetMaxAt(now);
}

// Takes no lock itself: ResetMax locks around it, and Setup already runs under the engine mutex.
void TCalcerBlocks::ResetMaxAt(TDateTime local) {
  pub_.maxPeakEnergy = pub_.maxLeqKEnergy = pub_.maxLeqEnergy = 0;
  pub_.maxPeakTime = pub_.maxLeqKTime = pub_.maxLeqTime = local;
}

// A full list drops the message instead of growing. One Setup and one Tick together note at most
// seven early messages, so a new one needs a look at the array size.
void TCalcerBlocks::Early(int code, std::intptr_t arg) {
  if (nEarly_ < static_cast<int>(early_.size())) early_[nEarly_++] = MainCommand{code, arg};
}

void TCalcerBlocks::Late(int code, std::intptr_t arg) {
  if (nLate_ < static_cast<int>(late_.size())) late_[nLate_++] = MainCommand{code, arg};
}

// Both bounds belong to the lower state: a value equal to the limit is still a warning.
int TCalcerBlocks::StateOf(double value, double warn, double limit) {
  if (value <= warn) return kStateNormal;
  return value <= limit ? kStateWarning : kStateOver;
}

void TCalcerBlocks::Setup(const TickTime& now, std::int32_t leqSamples, std::int32_t peakWindow,
                          double peakOffsetDb, double q) {
  const BlockParameters& p = params_;
  const std::int64_t t0 = DateTimeToMs(now.utc);
  peakWindow_ = peakWindow;
  peakOffsetDb_ = peakOffsetDb;
  q_ = q;
  blockCount = 0;
  BlockCountSoll = 0;
  stopPerformed_ = false;
  // Unknown equals no result of StateOf, so the first Tick reports all three states.
  lastPeakState = lastLeqKState = lastLeqState = kStateUnknown;

  Saveblock = TBlockDaten5{};
  Saveblock.start = now.local;
  blockStartMs = t0;
  pub_.blockPeakEnergy = 0;
  pub_.blockPeakTime = 0;
  // A negative window means a measurement without blocks; only this kind gets an end time from the
  // duration.
  if (leqSamples < 0) {
    stopZeitMs =
        p.durationMin > 0 ? t0 + static_cast<std::int64_t>(p.durationMin) * kMsPerMinute : 0;
    isLeqBlock = false;
    blockStepMin = 0;
    nextBlockMs = 0;
    pub_.nextBlockTimeUtc = 0;
  } else {
    stopZeitMs = 0;
    Saveblock.id = 1;
    // Eight 125-ms values make a second: 14400 values are 1800 s, a step of 30 minutes.
    blockStepMin = (leqSamples / 8) / 60;
    // Windows below a minute cannot be placed on the clock; such a setup
    // closes blocks every minute rather than dividing by zero.
    if (blockStepMin < 1) blockStepMin = 1;
    nextBlockMs = FirstBlockBoundaryMs(t0, blockStepMin);
    pub_.nextBlockTimeUtc = MsToDateTime(nextBlockMs);
    Saveblock.next = UtcToLocal(pub_.nextBlockTimeUtc);
    isLeqBlock = true;
    Early(kCmdBlockClosed, 0);
  }

  // The inverse of LeqDb: 70 dB with q = 10 becomes 1e7.
  leqLimit = p.leqLimitDb > 0 ? std::pow(10.0, p.leqLimitDb / q) : 0.0;
  leqWarn = p.leqWarnDb > 0 ? std::pow(10.0, p.leqWarnDb / q) : 0.0;
  // The inverse of the peak formula in GetSaveData. The window length stays in as a factor because
  // the compared peaks are sums, not means.
  peakLimit = peakWindow * std::pow(10.0, (p.peakLimitDb - peakOffsetDb) / 10.0);
  peakWarn = peakWindow * std::pow(10.0, (p.peakWarnDb - peakOffsetDb) / 10.0);

  saveData = TSaveIT5{};
  pub_.lastSave = TSaveIT5{};
  saveCount = 0;
  saveIntervalSec = p.saveIntervalSec > 0 ? p.saveIntervalSec : 10;
  nextSaveMs = FirstSaveBoundaryMs(t0, saveIntervalSec);

  if (valueStore_) valueStore_->resetIt();
  ResetMaxAt(now.local);
}

void TCalcerBlocks::Tick(const TickTime& now, const BlockTickInput& in) {
  LevelSnapshot& s = state_.levelSnapshot;
  const TDateTime local = now.local;
  const std::int64_t nowMs = DateTimeToMs(now.utc);
  bool newLeqMax = false;

  // Run maxima; the peak uses the held value.
  if (pub_.maxPeakEnergy < s.peakEnergy1) {
    pub_.maxPeakEnergy = s.peakEnergy1;
    pub_.maxPeakTime = local;
    Early(kCmdNewPeakMax, 0);
  }
  if (pub_.maxLeqKEnergy < s.leqKEnergy1) {
    pub_.maxLeqKEnergy = s.leqKEnergy1;
    pub_.maxLeqKTime = local;
    newLeqMax = true;
  }
  if (pub_.maxLeqEnergy < s.leqEnergy) {
    pub_.maxLeqEnergy = s.leqEnergy;
    pub_.maxLeqTime = local;
    newLeqMax = true;
  }

  // The block being built; its peak is the tick's own maximum.
  if (s.leqEnergy > Saveblock.leq) {
    Saveblock.leq = s.leqEnergy;
    // A time below 10 days means not yet set, as present dates are tens of thousands of days. This
    // keeps the first crossing and sends one message per block.
    if (Saveblock.LeqHighTime < 10 && s.leqEnergy > leqLimit) {
      Saveblock.LeqHighTime = local;
      Early(kCmdBlockLeqHigh, kArgBlockLeqHigh);
    }
  }
  if (in.peakMax1 > Saveblock.dBCMax) {
    Saveblock.dBCMax = in.peakMax1;
    Saveblock.maxTime = local;
    pub_.blockPeakEnergy = in.peakMax1;
    pub_.blockPeakTime = local;
  }

  // Limit states, reported on change.
  const int leqState = StateOf(s.leqEnergy, leqWarn, leqLimit);
  if (leqState != lastLeqState) {
    lastLeqState = leqState;
    Early(kCmdLeqState, leqState);
  }
  const int leqKState = StateOf(s.leqKEnergy1, leqWarn, leqLimit);
  if (leqKState != lastLeqKState) {
    lastLeqKState = leqKState;
    Early(kCmdLeqKState, leqKState);
  }
  const int peakState = StateOf(s.peakEnergy1, peakWarn, peakLimit);
  if (peakState != lastPeakState) {
    lastPeakState = peakState;
    Early(kCmdPeakState, peakState);
  }

  // Read once, so a request arriving during the tick cannot close the interval value without also
  // closing the block.
  const bool stop = stopRec_.load();
  // Must follow the maxima and limit states above, because closing a block sets s.leqEnergy to 0.
  if ((isLeqBlock && nowMs >= nextBlockMs) || stop) CloseBlock(now, nowMs, in, stop);

  // The interval value being built.
  saveData.LeqK = std::max(saveData.LeqK, s.leqKEnergy1);
  saveData.Leq = std::max(saveData.Leq, s.leqEnergy);
  saveData.Peak = std::max(saveData.Peak, in.peakMax1);
  bool intervalClosed = false;
  if (nowMs >= nextSaveMs || stop) {
    pub_.lastSave = saveData;
    // Stamped with the scheduled boundary, not the tick's time, and the next one is counted from
    // it, so late ticks do not add up to a drift.
    pub_.lastSave.TimeStamp = UtcToLocal(MsToDateTime(nextSaveMs));
    nextSaveMs += static_cast<std::int64_t>(saveIntervalSec) * 1000;
    nextSaveMs -= nextSaveMs % 1000;
    saveData.Peak = saveData.LeqK = saveData.Leq = 0;
    ++saveCount;
    pub_.lastSave.id = saveCount;
    if (valueStore_) valueStore_->AddValue(pub_.lastSave);
    intervalClosed = true;
    // Checked only when an interval closes, so the stop request follows a stored interval value.
    if (stopZeitMs > 0 && nowMs >= stopZeitMs) Early(kCmdStopMeasurement, 3);
  }

  // Flush clears the request and wakes the waiter, by which time the final values are in pub_.
  if (stop) stopPerformed_ = true;
  if (intervalClosed) Late(kCmdIntervalClosed, pub_.lastSave.id);
  if (in.valueCompleted) {
    if (newLeqMax) Late(kCmdNewLeqMax, 0);
    Late(kCmdLiveValues, kArgFetchLiveValues);
  }
}

void TCalcerBlocks::CloseBlock(const TickTime& now, std::int64_t nowMs, const BlockTickInput& in,
                               bool stop) {
  LevelSnapshot& s = state_.levelSnapshot;
  ++blockCount;
  TBlockDaten5& b = pub_.lastBlock;
  b = Saveblock;
  b.ende = now.local;
  b.clipCount = 0;
  // The expected count comes from the UTC duration: across a change of
  // the local clock the local start and end are an hour apart from it.
  BlockCountSoll = static_cast<std::int32_t>(std::llround((nowMs - blockStartMs) / 125.0));
  // Positive when values are missing. A one-minute block expects 60000 / 125 = 480, so 470 counted
  // gives 10.
  b.valDif = BlockCountSoll - (isLeqBlock ? *in.leqSamplesAktuell : in.leqSamplesTotal);
  b.id = blockCount;
  b.remark = BlockRemark(b.valDif, BlockCountSoll, decimalSeparator_);
  // After a stop no block follows, so the accumulators and the schedule stay as they are.
  if (stop) return;

  ++Saveblock.currentCount;
  Saveblock.start = now.local;
  blockStartMs = nowMs;
  Saveblock.dBCMax = 0;
  Saveblock.leq = 0;
  Saveblock.LeqHighTime = 0;
  // Steps from the old boundary: with a step of 5, a tick at 10:05:00.080 still leads to
  // 10:10:00.000.
  nextBlockMs += static_cast<std::int64_t>(blockStepMin) * kMsPerMinute;
  pub_.nextBlockTimeUtc = MsToDateTime(nextBlockMs);
  *in.leqSamplesAktuell = 0;
  s.leqEnergy = s.leqFactor = 0;
  *in.leqLatch = 0;
  pub_.blockPeakEnergy = 0;
  Late(kCmdBlockClosed, Saveblock.currentCount);
}

}  // namespace sv
