#include "engine/TWertCreate.h"

#include <cmath>
#include <mutex>

namespace sv {

TWertCreate::TWertCreate(EngineState& state, TCalcerBlocks& blocks)
    : state_(state), blocks_(blocks) {
  {
    std::lock_guard lock(state_.engineMutex);
    resetIt();
    displayReader_ = state_.levelSnapshot.peakHolds.Open();
  }
  // Registration comes last, once the slots are marked empty and the lock is released, so a value
  // arriving through the store finds the ring ready.
  blocks_.SetValueStore(this);
}

TWertCreate::~TWertCreate() {
  // Deregistering first keeps blocks_ from holding a pointer to a half-destroyed object.
  blocks_.SetValueStore(nullptr);
  ClosePeakReader(displayReader_);
}

// Zero energy gives 0.0 instead of minus infinity, the same result as an energy of 1. With q = 10,
// an energy of 1e6 gives 60.
double TWertCreate::LeqLevel(double energy, double q) {
  return energy > 0 ? q * std::log10(energy) : 0.0;
}

// Takes the mean energy per sample of the window, then its root as an amplitude: energy 400 over a
// window of 4 gives 100, then 10, so 20 dB plus the offset.
double TWertCreate::PeakLevel(double energy, std::int32_t peakWindow, double peakOffsetDb) {
  if (energy <= 0 || peakWindow <= 0) return 0.0;
  return 20.0 * std::log10(std::sqrt(energy / peakWindow)) + peakOffsetDb;
}

void TWertCreate::resetIt() {
  readId.store(0);
  // An id of -1 marks a slot as empty. GetSaveData depends on it, since readId 0 already points at
  // a slot before anything is stored.
  for (auto& slot : aPegel) slot.id = -1;
}

void TWertCreate::AddValue(const TSaveIT5& lastSave) {
  std::int32_t slot = readId.load() + 1;
  // aMax is the last valid index, so after slot 19 the ring starts again at slot 0 and overwrites
  // the old value there.
  if (slot > aMax) slot = 0;
  aPegel[slot] = lastSave;
  readId.exchange(slot);
}

TSaveIT5 TWertCreate::GetSaveData(std::int32_t id) {
  std::lock_guard lock(state_.engineMutex);
  const LevelSnapshot& s = state_.levelSnapshot;
  int found = -1;
  if (id < 0) {
    found = readId.load();
    if (aPegel[found].id < 0) found = -1;
  } else {
    for (int i = aMax; i >= 0; --i) {
      if (aPegel[i].id == id) {
        found = i;
        break;
      }
    }
  }
  TSaveIT5 v;
  if (found < 0) {
    v.id = -1;
    v.LeqK = v.Leq = -1.0;
    return v;
  }
  const TSaveIT5& p = aPegel[found];
  v.id = p.id;
  v.valDif = p.valDif;
  v.TimeStamp = p.TimeStamp;
  v.ClipCount = 0;
  v.Peak = PeakOf(s, p.Peak);
  v.LeqK = LeqLevel(p.LeqK, s.exchangeDivisor);
  v.Leq = LeqLevel(p.Leq, s.exchangeDivisor);
  return v;
}

void TWertCreate::GetLeq(double& leqValue, double& leqFactor) {
  std::lock_guard lock(state_.engineMutex);
  const LevelSnapshot& s = state_.levelSnapshot;
  leqValue = LeqLevel(s.leqEnergy, s.exchangeDivisor);
  leqFactor = s.leqFactor;
}

void TWertCreate::GetLeqk(double& leqk, std::int32_t& leqkCount) {
  std::lock_guard lock(state_.engineMutex);
  const LevelSnapshot& s = state_.levelSnapshot;
  if (s.leqKCount > 0 && s.leqKEnergy1 > 0) {
    leqk = LeqLevel(s.leqKEnergy1, s.exchangeDivisor);
    leqkCount = s.leqKCount;
  } else {
    leqk = 0;
    leqkCount = 0;
  }
}

double TWertCreate::GetLeq120() {
  std::lock_guard lock(state_.engineMutex);
  return LeqLevel(state_.levelSnapshot.leq120Energy, state_.levelSnapshot.exchangeDivisor);
}

double TWertCreate::GetLeqFull() {
  std::lock_guard lock(state_.engineMutex);
  return LeqLevel(state_.levelSnapshot.leqFullEnergy, state_.levelSnapshot.exchangeDivisor);
}

double TWertCreate::MeanSquareLevel(double LevelSnapshot::*field) {
  std::lock_guard lock(state_.engineMutex);
  const LevelSnapshot& s = state_.levelSnapshot;
  const double meanSquare = s.*field;
  return meanSquare > 0 ? 10.0 * std::log10(meanSquare) + s.leqOffsetDb : 0.0;
}

double TWertCreate::GetLaf() {
  return MeanSquareLevel(&LevelSnapshot::lafMeanSquare1);
}
double TWertCreate::GetLas() {
  return MeanSquareLevel(&LevelSnapshot::lasMeanSquare1);
}
double TWertCreate::GetMaxLaf() {
  return MeanSquareLevel(&LevelSnapshot::lafMax1);
}
double TWertCreate::GetMaxLas() {
  return MeanSquareLevel(&LevelSnapshot::lasMax1);
}

WeightingInfo TWertCreate::GetWeighting() {
  std::lock_guard lock(state_.engineMutex);
  return state_.levelSnapshot.weighting;
}

double TWertCreate::ExpectedLeq(const LevelSnapshot& s) {
  if (s.leqEnergy > 1e-6 && s.leqFactor > 1e-10) {
    return s.exchangeDivisor * std::log10(s.leqEnergy / s.leqFactor);
  }
  return 0.0;
}

double TWertCreate::ExpectedLeqK(const LevelSnapshot& s) {
  return ExpectedLeqKFrom(s, s.leqKEnergy1);
}

double TWertCreate::ExpectedLeqKFrom(const LevelSnapshot& s, double leqKEnergy) {
  const double N = s.leqWindowCount;
  const double n = s.leqCount;
  if (s.leqEnergy > 0 && n > 0 && leqKEnergy > 0 && N > 0) {
    return s.exchangeDivisor * std::log10(s.leqEnergy + leqKEnergy * (N - n) / N);
  }
  return 0.0;
}

double TWertCreate::GetErwartungLeq() {
  std::lock_guard lock(state_.engineMutex);
  return ExpectedLeq(state_.levelSnapshot);
}

double TWertCreate::GetErwartungLeqK() {
  std::lock_guard lock(state_.engineMutex);
  return ExpectedLeqK(state_.levelSnapshot);
}

double TWertCreate::GetCalLeqK1() {
  std::lock_guard lock(state_.engineMutex);
  return state_.levelSnapshot.leqKEnergy1;
}

double TWertCreate::GetCalLeqK2() {
  std::lock_guard lock(state_.engineMutex);
  return state_.levelSnapshot.leqKCount > 0 ? state_.levelSnapshot.leqKEnergy2 : 0.0;
}

double TWertCreate::GetMaxLeq() {
  std::lock_guard lock(state_.engineMutex);
  return LeqLevel(blocks_.Published().maxLeqEnergy, state_.levelSnapshot.exchangeDivisor);
}

double TWertCreate::GetMaxLeqK() {
  std::lock_guard lock(state_.engineMutex);
  return LeqLevel(blocks_.Published().maxLeqKEnergy, state_.levelSnapshot.exchangeDivisor);
}

TDateTime TWertCreate::GetMaxLeqTime() {
  std::lock_guard lock(state_.engineMutex);
  return blocks_.Published().maxLeqTime;
}

TDateTime TWertCreate::GetMaxLeqKTime() {
  std::lock_guard lock(state_.engineMutex);
  return blocks_.Published().maxLeqKTime;
}

double TWertCreate::GetMaxPeak() {
  std::lock_guard lock(state_.engineMutex);
  return PeakOf(state_.levelSnapshot, blocks_.Published().maxPeakEnergy);
}

TDateTime TWertCreate::GetMaxPeakTime() {
  std::lock_guard lock(state_.engineMutex);
  return blocks_.Published().maxPeakTime;
}

int TWertCreate::OpenPeakReader() {
  std::lock_guard lock(state_.engineMutex);
  return state_.levelSnapshot.peakHolds.Open();
}

void TWertCreate::ClosePeakReader(int reader) {
  std::lock_guard lock(state_.engineMutex);
  state_.levelSnapshot.peakHolds.Close(reader);
}

void TWertCreate::GetPeak(int reader, double& peak1, double& peak2) {
  std::lock_guard lock(state_.engineMutex);
  LevelSnapshot& s = state_.levelSnapshot;
  double e1 = 0, e2 = 0;
  s.peakHolds.Take(reader, e1, e2);
  LinearPeaks(s, e1, e2, peak1, peak2);
}

void TWertCreate::LinearPeaks(const LevelSnapshot& s, double e1, double e2, double& peak1,
                              double& peak2) {
  const double n = s.peakWindowSamples;
  peak1 = n > 0 ? std::sqrt(e1 / n) : 0.0;
  peak2 = n > 0 ? std::sqrt(e2 / n) : 0.0;
}

LiveLevels TWertCreate::ReadLive(bool takeDisplayPeak) {
  // Copied under one hold, converted after it.
  LevelSnapshot s;
  BlockSnapshot b;
  double e1 = 0, e2 = 0;
  {
    std::lock_guard lock(state_.engineMutex);
    if (takeDisplayPeak) state_.levelSnapshot.peakHolds.Take(displayReader_, e1, e2);
    s = state_.levelSnapshot;
    b = blocks_.Published();
  }
  const double q = s.exchangeDivisor;
  LiveLevels l;
  l.leq = LeqLevel(s.leqEnergy, q);
  l.leqFactor = s.leqFactor;
  // The energy of the values the short window holds: the sum is divided by
  // the window's whole length, which understates it until the window is full.
  double heldK = s.leqKEnergy1;
  if (s.leqKCount > 0 && s.leqKEnergy1 > 0) {
    l.leqK = LeqLevel(s.leqKEnergy1, q);
    l.leqKCount = s.leqKCount;
    if (s.leqKWindowCount > s.leqKCount)
      heldK = s.leqKEnergy1 * s.leqKWindowCount / s.leqKCount;
    l.leqKHeld = LeqLevel(heldK, q);
  }
  l.leqKWindow = s.leqKWindowCount;
  l.leq120 = LeqLevel(s.leq120Energy, q);
  l.leqFull = LeqLevel(s.leqFullEnergy, q);
  l.expected = ExpectedLeq(s);
  l.expectedK = ExpectedLeqKFrom(s, heldK);
  l.leqMax = LeqLevel(b.maxLeqEnergy, q);
  l.leqKMax = LeqLevel(b.maxLeqKEnergy, q);
  l.leqMaxTime = b.maxLeqTime;
  l.leqKMaxTime = b.maxLeqKTime;
  l.maxPeak = PeakOf(s, b.maxPeakEnergy);
  l.maxPeakTime = b.maxPeakTime;
  l.blockPeak = PeakOf(s, b.blockPeakEnergy);
  l.blockPeakTime = b.blockPeakTime;
  l.rmsSlow = s.rmsSlow;
  l.rmsFast = s.rmsFast;
  l.rmsPeak = s.rmsPeak;
  l.peakTaken = takeDisplayPeak;
  if (takeDisplayPeak) LinearPeaks(s, e1, e2, l.peak1, l.peak2);
  l.nextBlockTimeUtc = b.nextBlockTimeUtc;
  return l;
}

void TWertCreate::GetRMS(double& rmsS, double& rmsF) {
  std::lock_guard lock(state_.engineMutex);
  rmsS = state_.levelSnapshot.rmsSlow;
  rmsF = state_.levelSnapshot.rmsFast;
}

double TWertCreate::GetRmsSlow(bool isSecondChannel) {
  std::lock_guard lock(state_.engineMutex);
  return isSecondChannel ? state_.levelSnapshot.rmsSlowRef : state_.levelSnapshot.rmsSlow;
}

double TWertCreate::GetRMSPeak() {
  std::lock_guard lock(state_.engineMutex);
  return state_.levelSnapshot.rmsPeak;
}

void TWertCreate::ResetRMSPeak() {
  std::lock_guard lock(state_.engineMutex);
  state_.levelSnapshot.rmsPeak = 0;
}

TBlockDaten5 TWertCreate::GetBlockData() {
  std::lock_guard lock(state_.engineMutex);
  const LevelSnapshot& s = state_.levelSnapshot;
  // Works on a copy, so the published block keeps its energies and a second call does not convert
  // them twice.
  TBlockDaten5 b = blocks_.Published().lastBlock;
  b.dBCMax = PeakOf(s, b.dBCMax);
  b.leq = b.leq > 0 ? LeqLevel(b.leq, s.exchangeDivisor) : -100.0;
  return b;
}

TDateTime TWertCreate::GetBlockStart() {
  std::lock_guard lock(state_.engineMutex);
  return blocks_.Published().lastBlock.start;
}

double TWertCreate::GetCurrentBlockPeak() {
  std::lock_guard lock(state_.engineMutex);
  return PeakOf(state_.levelSnapshot, blocks_.Published().blockPeakEnergy);
}

TDateTime TWertCreate::GetCurrentBlockPeakTime() {
  std::lock_guard lock(state_.engineMutex);
  return blocks_.Published().blockPeakTime;
}

TDateTime TWertCreate::GetNextBlockTimeUTC() {
  std::lock_guard lock(state_.engineMutex);
  return blocks_.Published().nextBlockTimeUtc;
}

TDateTime TWertCreate::GetNextBlockTimeLocal() {
  const TDateTime utc = GetNextBlockTimeUTC();
  // A time of 0 is passed on unconverted, so that the zone offset cannot turn it into a
  // real-looking time.
  return utc > 0 ? UtcToLocal(utc) : 0.0;
}

}  // namespace sv
