#pragma once

// The second-by-second history of one run, as the session and the offline
// analysis write it: the engine's second summaries turned into rows (dB as
// measured at the microphone: the calibration applied, no correction
// factor), kept only for whole seconds inside the run, handed to the
// history's own writer thread, and at the run's end closed and moved beside
// the file that holds the run.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/SecondSummary.h"
#include "history/HistoryRow.h"
#include "history/HistoryRunInfo.h"
#include "history/HistoryWriter.h"
#include "platform/Result.h"

namespace sv {

// Mean squares at or below this (digital silence) are stored as its level,
// 200 dB below full scale, so that a silent second still counts as
// measured.
inline constexpr double kHistoryFloorMeanSquare = 1e-20;

// One second summary as a history row: levels in dB with `calibrationDb`
// added (0: dB re full scale).
history::HistoryRow HistoryRowOf(const SecondSummary& s, double calibrationDb);

class RunHistory {
 public:
  RunHistory() = default;
  explicit RunHistory(history::HistoryWriter::Options options) : options_(options) {}
  RunHistory(const RunHistory&) = delete;
  RunHistory& operator=(const RunHistory&) = delete;
  ~RunHistory();

  // Starts the history of a run that began at `startUnixMs` at `path`
  // (replacing an earlier run's history there). A failure to create it is
  // kept for TakeFailure; the run goes on without a history.
  void Begin(const std::filesystem::path& path, const history::HistoryRunInfo& info,
             std::int64_t startUnixMs);
  // The run stopped at `stopUnixMs`: seconds not over by then are not the
  // run's.
  void SetEnd(std::int64_t stopUnixMs) { endMs_ = stopUnixMs; }
  // A second of the measurement channel. Kept when complete (the engine
  // marks seconds cut by the start, a gap or a set-up) and within the run.
  // True when handed to the writer.
  bool Take(const history::HistoryRow& row, bool complete);
  void SetRunKey(std::string key, std::string value);

  // The writer's first failure (or the failure to create it), once, as a
  // sentence naming the file.
  std::optional<std::string> TakeFailure();

  // Whether a history is being written (Begin succeeded, Settle not yet).
  bool Active() const { return writer_ != nullptr && !settled_; }
  // Where it is now (empty before Begin).
  std::filesystem::path Path() const;
  std::uint64_t RowsWritten() const { return writer_ ? writer_->RowsWritten() : 0; }

  // The end of the run: every queued second written, the database closed
  // (one file, no -wal) and moved beside `file` (HistoryPathFor). With an
  // empty `file` it stays where it is (the crash backup's folder: the next
  // start secures it with the backups). Later calls do nothing.
  Status Settle(const std::filesystem::path& file);
  // After Settle: a copy of the history beside `file` too (an emergency
  // copy of the same run).
  Status CopyBeside(const std::filesystem::path& file) const;

 private:
  history::HistoryWriter::Options options_;
  std::unique_ptr<history::HistoryWriter> writer_;
  std::optional<std::string> failure_;
  bool failureTold_ = false;
  bool settled_ = false;
  std::int64_t startMs_ = 0;
  std::optional<std::int64_t> endMs_;
};

}  // namespace sv
