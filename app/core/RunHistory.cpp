#include "app/core/RunHistory.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "history/HistoryFile.h"

namespace sv {
namespace {

double Level(double meanSquare, double calibrationDb) {
  return 10.0 * std::log10(std::max(meanSquare, kHistoryFloorMeanSquare)) + calibrationDb;
}

}  // namespace

history::HistoryRow HistoryRowOf(const SecondSummary& s, double calibrationDb) {
  history::HistoryRow r;
  r.t = s.t;
  r.la = Level(s.meanSquareA, calibrationDb);
  r.lc = Level(s.meanSquareC, calibrationDb);
  r.lz = Level(s.meanSquareZ, calibrationDb);
  // 20 log10(sqrt(E / N)), the engine's peak level without its offset.
  if (s.peakWindowSamples > 0)
    r.lcpeak = Level(s.lcPeakEnergy / s.peakWindowSamples, calibrationDb);
  r.lafMax = Level(s.lafMax, calibrationDb);
  r.lasMax = Level(s.lasMax, calibrationDb);
  r.clipped = s.clipped;
  return r;
}

RunHistory::~RunHistory() = default;

void RunHistory::Begin(const std::filesystem::path& path, const history::HistoryRunInfo& info,
                       std::int64_t startUnixMs) {
  writer_.reset();
  failure_.reset();
  failureTold_ = false;
  settled_ = false;
  startMs_ = startUnixMs;
  endMs_.reset();
  auto w = history::HistoryWriter::Create(path, info, options_);
  if (!w) {
    failure_ = fmt::format("The run's history is not written: {}", w.error());
    return;
  }
  writer_ = std::move(*w);
}

bool RunHistory::Take(const history::HistoryRow& row, bool complete) {
  if (!Active() || !complete) return false;
  // Whole seconds of the run only: none begun before its start, none
  // ending after its stop.
  if (row.t * 1000 < startMs_) return false;
  if (endMs_ && (row.t + 1) * 1000 > *endMs_) return false;
  writer_->Append(row);
  return true;
}

void RunHistory::SetRunKey(std::string key, std::string value) {
  if (Active()) writer_->SetRunKey(std::move(key), std::move(value));
}

std::optional<std::string> RunHistory::TakeFailure() {
  if (failure_ && !failureTold_) {
    failureTold_ = true;
    return failure_;
  }
  if (writer_ && !failure_) {
    if (auto f = writer_->TakeFailure()) {
      failure_ = fmt::format("The run's history cannot be written: {}", *f);
      failureTold_ = true;
      return failure_;
    }
  }
  return std::nullopt;
}

std::filesystem::path RunHistory::Path() const {
  return writer_ ? writer_->Path() : std::filesystem::path();
}

Status RunHistory::Settle(const std::filesystem::path& file) {
  if (!writer_ || settled_) return {};
  settled_ = true;
  Status closed = writer_->Close();
  if (file.empty()) return closed;
  if (history::HistoryPathFor(file) == file)
    return Status::Fail(fmt::format(
        "the measurement file \"{}\" ends in .sqlite, so its history would replace it; the "
        "history stays in \"{}\"",
        file.string(), writer_->Path().string()));
  if (Status moved = writer_->MoveTo(history::HistoryPathFor(file)); !moved) return moved;
  return closed;
}

Status RunHistory::CopyBeside(const std::filesystem::path& file) const {
  if (!writer_ || !settled_) return {};
  return history::CopyHistoryFile(writer_->Path(), history::HistoryPathFor(file));
}

}  // namespace sv
