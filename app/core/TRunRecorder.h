#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "data/FileAccess.h"
#include "data/records/MeasurementRecords.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"
#include "platform/TDateTime.h"

namespace sv {

class TDaten;
class TWertCreate;

// The run's maxima as the main window keeps them (decibels, local times).
struct RunMaxima {
  double maxPeak = 0;
  TDateTime maxPeakTime = 0;
  double LocalLEQMax = 0;
  TDateTime LEQMaxTime = 0;
  double localLEQKmax = 0;
  TDateTime LEQKMaxTime = 0;
};

// Stores a measurement run's values and blocks in the run record as the
// level engine reports them, keeps the run's maxima, writes the crash backup
// and closes the last block when the recording stops. The main window and
// the offline analysis both drive it. Main thread only.
class TRunRecorder {
 public:
  // `anzeigeDaten` (the graph's copy) and `poster` may be null.
  // `clipCounter` is the meters' ClipCounter.
  TRunRecorder(TWertCreate& werte, TDaten& protDaten, TDaten* anzeigeDaten,
               MainCommandPoster* poster, std::atomic<std::int32_t>& clipCounter);

  // Start of the recording: lastStoredValue = -1, the clip latches and
  // ClipCounter = 0, maxima cleared, the backup clock set to `now`.
  void Begin(TDateTime now);
  bool Running() const { return running_; }
  int lastStoredValue() const { return lastStoredValue_; }

  // Code 47 with the newest value number n: stores every value from
  // lastStoredValue+1 to n whose Leq is above 0 (a NaN is kept), with the
  // clips since the previous stored value. Returns the count stored.
  int StoreNewValues(int n);
  // Code 49: with a non-zero argument appends the finished block (clips
  // since the previous block) and returns its index in the record.
  std::optional<int> AppendBlock(int argument);
  // Codes 46 and 48: fetch the run's maxima.
  void FetchPeakMax();
  void FetchLeqMax();
  const RunMaxima& Maxima() const { return maxima_; }

  // Code 258: the crash backup; a block backup is due when more than
  // `saveIntervalSec` seconds passed since the last one.
  bool BackupDue(TDateTime now, int saveIntervalSec) const;
  bool CrashBackup(TDateTime now, int saveIntervalSec, double leq120, double leqFull);

  // Stops the recording: `stopEngine` asks the engine for its final block
  // and interval value and waits for them (false: timed out, the last
  // published ones are used). Stores the final values, the last block (its
  // end is the stop time), the maxima and the long-term values, and saves
  // the record under its save name. Returns the index of the last block,
  // or nullopt when saving failed.
  struct StopResult {
    int blockIndex = -1;
    bool engineStopped = false;
    bool saved = false;
    FileStatus saveStatus;  // why saving failed, for the operator
  };
  StopResult StopRecording(const std::function<bool()>& stopEngine, double leq120, double leqFull,
                           bool save = true);

  // Each value and block as the run record holds it once stored (the
  // record may have mended a level), in storing order: the run's hash
  // chain is fed from here.
  std::function<void(const TSaveIT5&)> onValueStored;
  std::function<void(const TBlockDaten5&)> onBlockStored;

 private:
  void AddBlockTo(const TBlockDaten5& b);

  TWertCreate& werte_;
  TDaten& prot_;
  TDaten* anzeige_;
  MainCommandPoster* poster_;
  std::atomic<std::int32_t>& clip_;
  bool running_ = false;
  int lastStoredValue_ = -1;
  std::int32_t lastStoredBlock_ = 0;  // id of the newest block in the record
  TDateTime runBegin_ = 0;
  std::int32_t werteClipLatch = 0, blockClipLatch = 0;
  TDateTime lastBackup_ = 0;
  RunMaxima maxima_;
};

}  // namespace sv
