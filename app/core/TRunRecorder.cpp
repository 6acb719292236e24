#include "app/core/TRunRecorder.h"

#include <algorithm>
#include <cmath>

#include "data/TDaten.h"
#include "engine/TWertCreate.h"

namespace sv {

TRunRecorder::TRunRecorder(TWertCreate& werte, TDaten& protDaten, TDaten* anzeigeDaten,
                           MainCommandPoster* poster, std::atomic<std::int32_t>& clipCounter)
    : werte_(werte),
      prot_(protDaten),
      anzeige_(anzeigeDaten),
      poster_(poster),
      clip_(clipCounter) {}

void TRunRecorder::Begin(TDateTime now) {
  lastStoredValue_ = -1;
  lastStoredBlock_ = 0;
  runBegin_ = now;
  werteClipLatch = blockClipLatch = 0;
  clip_.store(0);
  maxima_ = RunMaxima{};
  lastBackup_ = now;
  running_ = true;
  prot_.SetWeighting(werte_.GetWeighting());
}

int TRunRecorder::StoreNewValues(int n) {
  if (!running_) return 0;
  int stored = 0;
  for (int id = lastStoredValue_ + 1; id <= n; ++id) {
    TSaveIT5 v = werte_.GetSaveData(id);
    if (v.id < 0) continue;  // no longer in the engine's ring
    // A NaN compares false and is kept, as the record takes it.
    if (v.Leq <= 0) continue;
    const std::int32_t clips = clip_.load();
    v.ClipCount = clips - werteClipLatch;
    werteClipLatch = clips;
    const int at = prot_.AddWert(v);
    if (at >= 0 && onValueStored) onValueStored(prot_.GetWert(at));
    ++stored;
  }
  lastStoredValue_ = n;
  if (poster_) poster_->Post(kCmdCrashBackup, 0);
  if (anzeige_) {
    TSaveIT5 v = werte_.GetSaveData(n);
    if (v.id >= 0 && !(v.Leq <= 0)) anzeige_->AddWert(v);
    if (poster_) {
      poster_->Post(kCmdRedrawGraph, 0);
      poster_->Post(kCmdRepaintLowerDisplay, 2);
    }
  }
  return stored;
}

void TRunRecorder::AddBlockTo(const TBlockDaten5& block) {
  TBlockDaten5 b = block;
  const std::int32_t clips = clip_.load();
  b.clipCount = clips - blockClipLatch;
  blockClipLatch = clips;
  const int index = prot_.AddBlock(b);
  if (index >= 0 && onBlockStored) onBlockStored(prot_.GetBlock(index));
  lastStoredBlock_ = std::max(lastStoredBlock_, b.id);
  if (anzeige_) anzeige_->AddBlock(b);
  if (poster_) poster_->Post(kCmdLogBlockSummary, index);
}

std::optional<int> TRunRecorder::AppendBlock(int argument) {
  if (argument == 0 || !running_) return std::nullopt;
  AddBlockTo(werte_.GetBlockData());
  return prot_.GetNumBlocks() - 1;
}

void TRunRecorder::FetchPeakMax() {
  if (!running_) return;
  maxima_.maxPeak = werte_.GetMaxPeak();
  maxima_.maxPeakTime = werte_.GetMaxPeakTime();
}

void TRunRecorder::FetchLeqMax() {
  if (!running_) return;
  maxima_.LocalLEQMax = werte_.GetMaxLeq();
  maxima_.LEQMaxTime = werte_.GetMaxLeqTime();
  maxima_.localLEQKmax = werte_.GetMaxLeqK();
  maxima_.LEQKMaxTime = werte_.GetMaxLeqKTime();
}

bool TRunRecorder::BackupDue(TDateTime now, int saveIntervalSec) const {
  return (now - lastBackup_) * kSecondsPerDay > saveIntervalSec;
}

bool TRunRecorder::CrashBackup(TDateTime now, int saveIntervalSec, double leq120, double leqFull) {
  if (!running_) return false;
  const bool due = BackupDue(now, saveIntervalSec);
  if (due) lastBackup_ = now;
  prot_.SetLEQ120(leq120);
  prot_.SetLeqFull(leqFull);
  return prot_.SecSave(due);
}

TRunRecorder::StopResult TRunRecorder::StopRecording(const std::function<bool()>& stopEngine,
                                                     double leq120, double leqFull, bool save) {
  StopResult r;
  if (!running_) return r;
  r.engineStopped = stopEngine ? stopEngine() : false;
  // The final interval value is announced while the recording stops; it is
  // stored here so the run keeps it.
  const TSaveIT5 newest = werte_.GetSaveData(-1);
  if (newest.id > lastStoredValue_) StoreNewValues(newest.id);
  running_ = false;

  const TBlockDaten5 last = werte_.GetBlockData();
  prot_.SetStopTime(last.ende);
  // The weighting the run ended with (its set-up may follow the start).
  prot_.SetWeighting(werte_.GetWeighting());
  if (anzeige_) anzeige_->SetStopTime(last.ende);
  // When the engine did not close a final block (no samples came while it
  // was asked to stop: a lost device), what it last published is the block
  // already stored, or one of an earlier run; neither is stored again.
  if (last.id > lastStoredBlock_ && last.ende >= runBegin_) {
    TBlockDaten5 b = last;
    const std::int32_t clips = clip_.load();
    b.clipCount = clips - blockClipLatch;
    blockClipLatch = clips;
    r.blockIndex = prot_.AddBlock(b);
    if (r.blockIndex >= 0 && onBlockStored) onBlockStored(prot_.GetBlock(r.blockIndex));
    lastStoredBlock_ = b.id;
    if (anzeige_) anzeige_->AddBlock(b);
  }
  maxima_.maxPeak = werte_.GetMaxPeak();
  maxima_.maxPeakTime = werte_.GetMaxPeakTime();
  maxima_.LocalLEQMax = werte_.GetMaxLeq();
  maxima_.LEQMaxTime = werte_.GetMaxLeqTime();
  maxima_.localLEQKmax = werte_.GetMaxLeqK();
  maxima_.LEQKMaxTime = werte_.GetMaxLeqKTime();
  prot_.SetPeakMax(maxima_.maxPeak, maxima_.maxPeakTime);
  prot_.SetLEQmax(maxima_.LocalLEQMax, maxima_.LEQMaxTime);
  prot_.SetLEQKmax(maxima_.localLEQKmax, maxima_.LEQKMaxTime);
  prot_.SetLEQ120(leq120);
  prot_.SetLeqFull(leqFull);
  if (save) {
    r.saveStatus = prot_.SaveToFile(prot_.GetSaveName());
    r.saved = r.saveStatus.ok();
  }
  if (poster_ && r.blockIndex >= 0) poster_->Post(kCmdLogBlockSummary, r.blockIndex);
  return r;
}

}  // namespace sv
