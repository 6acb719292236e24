#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "data/records/MeasurementRecords.h"
#include "engine/LevelSnapshot.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"
#include "platform/TDateTime.h"

namespace sv {

class TWertCreate;
struct TickTime;

// Command codes the bookkeeping of a tick posts to the main window.

// Limit states.
inline constexpr int kStateUnknown = -1;
inline constexpr int kStateNormal = 0;
inline constexpr int kStateWarning = 1;
inline constexpr int kStateOver = 2;

// What the bookkeeping reads at every setup besides the calculation's own
// parameters: the measurement record's interval and duration and the
// corrected limits (dB SPL, as the record gives them).
struct BlockParameters {
  std::int32_t saveIntervalSec = 10;  // 10 when there is no record
  std::int32_t durationMin = 0;       // 0 = none
  double leqLimitDb = 0;
  double leqWarnDb = 0;
  double peakLimitDb = 0;
  double peakWarnDb = 0;
};

// The results of the bookkeeping as the readers see them, guarded by the
// engine mutex. Energies as the calculation keeps them; the reader converts.
struct BlockSnapshot {
  double maxLeqEnergy = 0;
  TDateTime maxLeqTime = 0;
  double maxLeqKEnergy = 0;
  TDateTime maxLeqKTime = 0;
  double maxPeakEnergy = 0;
  TDateTime maxPeakTime = 0;
  double blockPeakEnergy = 0;
  TDateTime blockPeakTime = 0;
  TDateTime nextBlockTimeUtc = 0;
  TBlockDaten5 lastBlock;
  TSaveIT5 lastSave;
};

// The calculation's fields one tick's bookkeeping reads, and the three it
// resets when a block begins.
struct BlockTickInput {
  double peakMax1 = 0;          // largest peak-window sum of this tick
  bool valueCompleted = false;  // a 125-ms value was completed in this tick
  std::int32_t leqSamplesTotal = 0;
  std::int32_t* leqSamplesAktuell = nullptr;
  double* leqLatch = nullptr;
};

// The bookkeeping at the end of every calculation tick: the run's maxima,
// the block being built, the three limit states, blocks and interval values
// closed on the UTC clock, and the stop protocol. Everything except the
// public requests runs on the calculation thread; Setup and Tick run under
// the engine mutex, Flush after it is released.
class TCalcerBlocks {
 public:
  explicit TCalcerBlocks(EngineState& state);
  TCalcerBlocks(const TCalcerBlocks&) = delete;
  TCalcerBlocks& operator=(const TCalcerBlocks&) = delete;

  // ---- Any thread
  // Parameters read at the next setup.
  void SetParameters(const BlockParameters& p);
  // The value store every closed interval value is added to (may be null).
  void SetValueStore(TWertCreate* store);
  // Requests the final block and interval value; the next tick closes both
  // (with or without new samples) and signals the stop event.
  void StopIt() { stopRec_.store(true); }
  bool IsStopping() const { return stopRec_.load(); }
  // Waits for the stop event (auto-reset) at most `timeout`.
  bool WaitStopped(std::chrono::milliseconds timeout);
  // The current block's first time above the Leq limit (0 while none).
  TDateTime GetLeqHighTime();
  // The interval value being built, in decibels, stamped with the current
  // local time.
  TSaveIT5 GetSaveData();
  // Clears the run's maxima; their times become the current local time.
  void ResetMax();

  // Readers copy under the engine mutex.
  const BlockSnapshot& Published() const { return pub_; }

  // ---- Calculation thread, engine mutex held
  // `leqSamples`: the long window in 125-ms values (> 0 blocks);
  // `peakWindow` N_p; `peakOffsetDb`, `q` of this setup.
  void Setup(const TickTime& now, std::int32_t leqSamples, std::int32_t peakWindow,
             double peakOffsetDb, double q);
  void Tick(const TickTime& now, const BlockTickInput& in);

  // ---- Calculation thread, after the engine mutex is released: signals the
  // stop event when a stop was performed and posts the noted messages in
  // their order.
  template <typename PostFn>
  void Flush(PostFn&& post) {
    for (int i = 0; i < nEarly_; ++i) post(early_[i].code, early_[i].argument);
    nEarly_ = 0;
    if (stopPerformed_) {
      stopPerformed_ = false;
      stopRec_.store(false);
      SignalStopped();
    }
    for (int i = 0; i < nLate_; ++i) post(late_[i].code, late_[i].argument);
    nLate_ = 0;
  }

 private:
  void Early(int code, std::intptr_t arg);
  void Late(int code, std::intptr_t arg);
  void SignalStopped();
  void ResetMaxAt(TDateTime local);
  void CloseBlock(const TickTime& now, std::int64_t nowMs, const BlockTickInput& in, bool stop);
  static int StateOf(double value, double warn, double limit);

  EngineState& state_;
  BlockSnapshot pub_;
  BlockParameters params_;             // guarded by the engine mutex
  TWertCreate* valueStore_ = nullptr;  // guarded by the engine mutex
  std::atomic<bool> stopRec_{false};

  std::mutex stopMutex_;
  std::condition_variable stopCv_;
  bool stopSignalled_ = false;

  // Messages noted during the locked part (early) and after it (late).
  std::array<MainCommand, 8> early_{}, late_{};
  int nEarly_ = 0, nLate_ = 0;
  bool stopPerformed_ = false;

  // Fields of the schedule; times in whole UTC milliseconds since 1899-12-30.
  std::int32_t saveIntervalSec = 10;
  std::int64_t nextSaveMs = 0;
  TSaveIT5 saveData;
  std::int32_t saveCount = 0;
  TBlockDaten5 Saveblock;
  std::int64_t blockStartMs = 0;  // UTC start of the block being built
  std::int32_t blockStepMin = 0;
  std::int64_t nextBlockMs = 0;
  bool isLeqBlock = false;
  std::int32_t blockCount = 0, BlockCountSoll = 0;
  std::int64_t stopZeitMs = 0;
  double leqLimit = 0, leqWarn = 0, peakLimit = 0, peakWarn = 0;
  int lastPeakState = kStateUnknown, lastLeqKState = kStateUnknown, lastLeqState = kStateUnknown;
  std::int32_t peakWindow_ = 0;
  double peakOffsetDb_ = 0, q_ = kExchangeDivisor;
  char decimalSeparator_ = '.';
};

// Whole milliseconds of a TDateTime, and back.
std::int64_t DateTimeToMs(TDateTime t);
TDateTime MsToDateTime(std::int64_t ms);
// The first block boundary after `utcMs` for blocks of `stepMin` minutes
// (> 0): seconds cut off, then on to the next multiple of the step counted
// in minutes of the hour.
std::int64_t FirstBlockBoundaryMs(std::int64_t utcMs, std::int32_t stepMin);
// The first interval boundary after `utcMs` for intervals of `sec` seconds.
std::int64_t FirstSaveBoundaryMs(std::int64_t utcMs, std::int32_t sec);
// The remark of a closed block: "---" when the expected count is not above
// 0 or the difference is within 2.5 %; otherwise "Delta: " and the
// percentage with one decimal and `decimalSeparator`, then "%".
TS100 BlockRemark(std::int32_t valDif, std::int32_t countSoll, char decimalSeparator);

}  // namespace sv
