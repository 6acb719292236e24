#include "engine/TCalcer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/DenormalGuard.h"
#include "engine/EngineKernels.h"

namespace sv {
namespace {

constexpr double k2HoursOfValues = 57600.0;
constexpr std::int32_t kMaxRate = 48000;
constexpr std::int32_t kPeakRingMin = 8192;

double SafeRms(double sum, double count) {
  return sum > 0 ? std::sqrt(sum / count) : 0.0;
}

double SumOfSquares(const double* x, int n) {
  double a = 0, b = 0;
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    a += x[i] * x[i];
    b += x[i + 1] * x[i + 1];
  }
  if (i < n) a += x[i] * x[i];
  return a + b;
}

}  // namespace

TCalcer::TCalcer(SampleRings& rings, RecordRing* recordRing, EngineState& state,
                 MainCommandPoster* poster)
    : rings_(rings),
      recordRing_(recordRing),
      state_(state),
      poster_(poster),
      buf1_(kChunk),
      bufA1_(kChunk),
      bufC1_(kChunk),
      buf2_(kChunk),
      bufA2_(kChunk),
      bufC2_(kChunk),
      q(3.0 / std::log10(2.0)),
      hDBFilter1(std::make_unique<TdBFilter>()),
      hDBFilter2(std::make_unique<TdBFilter>()),
      aLeq1(kMaxLeqIndex + 1),
      aLeq2(kMaxLeqIndex + 1),
      PeakArray1(kPeakArrayLength),
      PeakArray2(kPeakArrayLength),
      rmsDaten(kMaxRate),
      rmsDatenV(kMaxRate) {}

TCalcer::~TCalcer() {
  Terminate();
}

void TCalcer::SetParameters(std::optional<CalcerParameters> parameters) {
  std::lock_guard lock(state_.engineMutex);
  parameters_ = parameters;
}

void TCalcer::Post(int code, std::intptr_t argument) {
  if (poster_ && postingAllowed_.load()) poster_->Post(code, argument);
}

// ---- correction factors ----

void TCalcer::StartGetKorr() {
  std::lock_guard lock(state_.engineMutex);
  isK = true;
  // Values of an earlier request must not pass for this one.
  kLA = kLC = kLF = kLVA = kLVC = kLVF = 0;
  kCount = 0;
}

void TCalcer::GetKorrVal(double& valA, double& valC, double& valF) {
  std::lock_guard lock(state_.engineMutex);
  const bool any = kCount > 0;
  const double n = static_cast<double>(kCount);
  valA = any ? std::sqrt(kLA / n) : 0.0;
  valC = any ? std::sqrt(kLC / n) : 0.0;
  valF = any ? std::sqrt(kLF / n) : 0.0;
}

void TCalcer::StopGetKorr(double& valA, double& valC, double& valF) {
  std::lock_guard lock(state_.engineMutex);
  isK = false;
  const bool any = kCount > 0;
  const double n = static_cast<double>(kCount);
  valA = any ? std::sqrt(kLA / n) : 0.0;
  valC = any ? std::sqrt(kLC / n) : 0.0;
  valF = any ? std::sqrt(kLF / n) : 0.0;
}

void TCalcer::GetKorrVgl(double& valA, double& valC, double& valF) {
  std::lock_guard lock(state_.engineMutex);
  const bool any = kCount > 0;
  const double n = static_cast<double>(kCount);
  valA = any ? std::sqrt(kLVA / n) : 0.0;
  valC = any ? std::sqrt(kLVC / n) : 0.0;
  valF = any ? std::sqrt(kLVF / n) : 0.0;
}

// ---- setup ----

void TCalcer::Setup(const TickTime& now) {
  std::lock_guard lock(state_.engineMutex);
  LevelSnapshot& snap = state_.levelSnapshot;
  validSetup_.store(false);
  if (!parameters_) return;
  const CalcerParameters p = *parameters_;

  // Rate and channel arrangement.
  if (p.samplesPerSecond != 48000 && p.samplesPerSecond != 44100) return;
  samplesPerSecond = p.samplesPerSecond;
  is441 = samplesPerSecond < 48000;
  leqBuffer = is441 ? 5512 : 6000;
  useSecond = p.useReferenceInput;
  doTwo = rings_.ChannelMode() == kChannelModeTwo && !useSecond;

  // Peak window.
  std::fill(PeakArray1.begin(), PeakArray1.end(), 0.0);
  std::fill(PeakArray2.begin(), PeakArray2.end(), 0.0);
  oldPeakVal = 0;
  leqOffsetDb = p.leqOffsetDb;
  peakIndex = 0;
  peakWindow = p.peakWindowSamples;
  // Windows longer than the ring would index outside it.
  if (peakWindow <= 0 || peakWindow > kPeakArrayLength) return;
  peakVal1 = peakVal2 = 0;
  // The ring needs to hold only the window: a shorter one stays in the
  // cache instead of streaming 2 MB per channel through it. The sums are
  // the same, since the value leaving is the same sample either way.
  maxpeakIndex = std::min(kPeakArrayLength, std::max(peakWindow, kPeakRingMin)) - 1;
  peakRemove = maxpeakIndex - peakWindow + 1;
  peakMax1 = peakMax2 = 0;
  snap.peakEnergy1 = snap.peakEnergy2 = 0;
  filterPeak = p.peakWeighting;
  peakOffsetDb = p.peakOffsetDb;
  peakHold = peakWindow == 2 || peakWindow == 1680;

  // RMS windows.
  maxRMSDatenIndex = samplesPerSecond - 1;
  std::fill(rmsDaten.begin(), rmsDaten.begin() + samplesPerSecond, 0.0);
  std::fill(rmsDatenV.begin(), rmsDatenV.begin() + samplesPerSecond, 0.0);
  rmsAdd = 0;
  rmsOffset = samplesPerSecond / 8;
  rmsRemove = maxRMSDatenIndex - rmsOffset + 1;
  maxLeqIndex = kMaxLeqIndex;
  rmsSlow = rmsFast = rmsSlowV = 0;
  snap.rmsSlow = snap.rmsFast = snap.rmsSlowRef = 0;

  // 125-ms value rings and the long window.
  std::fill(aLeq1.begin(), aLeq1.end(), 0.0);
  std::fill(aLeq2.begin(), aLeq2.end(), 0.0);
  leqIndex = 0;
  leqWrap = false;
  leq125Index = 0;
  leqLatch = 0;
  leqSamples = p.leqSamples;
  IsLeqFull = leqSamples == -2;
  snap.leqWindowCount = std::abs(leqSamples);
  filterLeq = p.leqWeighting;
  if (leqSamples == 0) return;
  if (leqSamples < 0 && !IsLeqFull && -leqSamples > kMaxLeqIndex + 1) return;
  leqRemove = leqSamples < 0 ? maxLeqIndex - std::abs(leqSamples) + 1 : 0;
  blocks_.Setup(now, leqSamples, peakWindow, peakOffsetDb, q);
  leqSamplesAktuell = leqSamplesTotal = 0;
  snap.leqEnergy = snap.leqFactor = 0;
  leqKLatch1 = leqKLatch2 = 0;
  leqKSamples = p.leqKSamples;
  leqKSamplesAktuell = 0;
  if (leqKSamples <= 0 || leqKSamples > kMaxLeqIndex + 1) {
    leqKRemove = 0;
    return;
  }
  leqKRemove = maxLeqIndex - leqKSamples + 1;
  snap.leqKEnergy1 = snap.leqKEnergy2 = 0;
  snap.leqKCount = snap.leqCount = 0;
  leq120Latch = 0;
  snap.leq120Energy = 0;
  leqFullLatch = 0;
  leqFullSamples = 0;
  snap.leqFullEnergy = 0;
  lastReadPos = rings_.SnapshotWriteIndex();
  peakFaktorImpulse = std::exp(-1.0 / 12.0);
  isK = isKorr = false;
  leqEnergyScale = std::pow(10.0, leqOffsetDb / q) / leqBuffer;

  snap.peakWindowSamples = peakWindow;
  snap.exchangeDivisor = q;
  snap.leqOffsetDb = leqOffsetDb;
  snap.peakOffsetDb = peakOffsetDb;
  validSetup_.store(true);
}

// ---- the tick ----

void TCalcer::Tick(const TickTime& now) {
  DenormalGuard denormals;
  valueCompleted = false;
  if (resetRequest_.exchange(false)) {
    Setup(now);
    blocks_.Flush([this](int code, std::intptr_t argument) { Post(code, argument); });
    return;
  }
  if (!validSetup_.load()) return;

  const std::int32_t snapshot = rings_.SnapshotWriteIndex();
  std::int32_t count = SampleRings::NewSampleCount(lastReadPos, snapshot);
  if (count <= 0) return;

  peakMax1 = peakMax2 = 0;
  const double* first = useSecond ? rings_.RefRing() : rings_.MeasRing();
  while (count > 0) {
    const int n = std::min<std::int32_t>(count, kChunk);
    SampleRings::CopyOut(first, lastReadPos, n, buf1_.data());
    if (doTwo) SampleRings::CopyOut(rings_.RefRing(), lastReadPos, n, buf2_.data());
    if (recordRing_ && recordRing_->Exists() && !recordRing_->Append(buf1_.data(), n)) {
      Post(kCmdCalcerCrash, 1);
    }
    ProcessChunk(n);
    lastReadPos += n;
    if (lastReadPos >= SampleRingLength) lastReadPos -= SampleRingLength;
    count -= n;
  }

  {
    std::lock_guard lock(state_.engineMutex);
    SnapshotSteps(now);
    BlockTickInput in;
    in.peakMax1 = peakMax1;
    in.valueCompleted = valueCompleted;
    in.leqSamplesTotal = leqSamplesTotal;
    in.leqSamplesAktuell = &leqSamplesAktuell;
    in.leqLatch = &leqLatch;
    blocks_.Tick(now, in);
  }
  blocks_.Flush([this](int code, std::intptr_t argument) { Post(code, argument); });
}

void TCalcer::ProcessChunk(int n) {
  if (doTwo) {
    TdBFilter::DoACFilterDouble2(*hDBFilter1, buf1_.data(), bufA1_.data(), bufC1_.data(),
                                 *hDBFilter2, buf2_.data(), bufA2_.data(), bufC2_.data(), n);
  } else {
    hDBFilter1->DoACFilterDouble(buf1_.data(), bufA1_.data(), bufC1_.data(), n);
  }
  auto stream = [](std::int32_t code, const std::vector<double>& z, const std::vector<double>& a,
                   const std::vector<double>& c) {
    return code == kWeightingA ? a.data() : code == kWeightingC ? c.data() : z.data();
  };
  const double* peak1 = stream(filterPeak, buf1_, bufA1_, bufC1_);
  const double* leq1 = stream(filterLeq, buf1_, bufA1_, bufC1_);
  const double* peak2 = stream(filterPeak, buf2_, bufA2_, bufC2_);
  const double* leq2 = stream(filterLeq, buf2_, bufA2_, bufC2_);

  if (isKorr) {
    korrLA += SumOfSquares(bufA1_.data(), n);
    korrLC += SumOfSquares(bufC1_.data(), n);
    korrLF += SumOfSquares(buf1_.data(), n);
    if (doTwo) {
      korrLVA += SumOfSquares(bufA2_.data(), n);
      korrLVC += SumOfSquares(bufC2_.data(), n);
      korrLVF += SumOfSquares(buf2_.data(), n);
    }
    korrCount += n;
  }

  UpdateWindows(peak1, leq1, peak2, n);

  // Leq energies, in runs that end at the 125-ms boundaries.
  const EngineKernels& k = ActiveKernels();
  for (int i = 0; i < n;) {
    const int run = std::min(n - i, leqBuffer - leq125Index);
    leqLatch1 += k.energySum(leq1 + i, run) * leqEnergyScale;
    if (doTwo) leqLatch2 += k.energySum(leq2 + i, run) * leqEnergyScale;
    leq125Index += run;
    i += run;
    if (leq125Index >= leqBuffer) CompleteLeqValue();
  }
}

// Peak window (running sums of squares over the last N_p samples, and their
// largest value in this tick), slow and fast RMS of the channel-1 Leq
// stream, slow RMS of the channel-2 peak stream. Runs between ring ends, so
// the indices wrap by comparison once per run and the sums of one sample are
// independent chains the processor overlaps.
void TCalcer::UpdateWindows(const double* peak1, const double* leq1, const double* peak2, int n) {
  for (int i = 0; i < n;) {
    int run = n - i;
    run = std::min(run, maxpeakIndex + 1 - peakIndex);
    run = std::min(run, maxpeakIndex + 1 - peakRemove);
    run = std::min(run, maxRMSDatenIndex + 1 - rmsAdd);
    run = std::min(run, maxRMSDatenIndex + 1 - rmsRemove);
    const double* p1 = peak1 + i;
    const double* l1 = leq1 + i;
    double* pw1 = PeakArray1.data() + peakIndex;
    const double* pr1 = PeakArray1.data() + peakRemove;
    double* ra = rmsDaten.data() + rmsAdd;
    const double* rr = rmsDaten.data() + rmsRemove;
    double pv1 = peakVal1, pm1 = peakMax1, slow = rmsSlow, fast = rmsFast;
    if (doTwo) {
      const double* p2 = peak2 + i;
      double* pw2 = PeakArray2.data() + peakIndex;
      const double* pr2 = PeakArray2.data() + peakRemove;
      double* rv = rmsDatenV.data() + rmsAdd;
      double pv2 = peakVal2, pm2 = peakMax2, slowV = rmsSlowV;
      for (int j = 0; j < run; ++j) {
        const double s1 = p1[j] * p1[j];
        const double s2 = p2[j] * p2[j];
        const double s = l1[j] * l1[j];
        pv1 += s1 - pr1[j];
        pw1[j] = s1;
        pv2 += s2 - pr2[j];
        pw2[j] = s2;
        pm2 = std::max(pm2, pv2);
        pm1 = std::max(pm1, pv1);
        slow += s - ra[j];
        fast += s - rr[j];
        slowV += s2 - rv[j];
        ra[j] = s;
        rv[j] = s2;
      }
      peakVal2 = pv2;
      peakMax2 = pm2;
      rmsSlowV = slowV;
    } else {
      // One channel: the channel-2 RMS ring holds zeros since setup and
      // its sum stays 0.
      for (int j = 0; j < run; ++j) {
        const double s1 = p1[j] * p1[j];
        const double s = l1[j] * l1[j];
        pv1 += s1 - pr1[j];
        pw1[j] = s1;
        pm1 = std::max(pm1, pv1);
        slow += s - ra[j];
        fast += s - rr[j];
        ra[j] = s;
      }
    }
    peakVal1 = pv1;
    peakMax1 = pm1;
    rmsSlow = slow;
    rmsFast = fast;
    peakIndex += run;
    if (peakIndex > maxpeakIndex) peakIndex = 0;
    peakRemove += run;
    if (peakRemove > maxpeakIndex) peakRemove = 0;
    rmsAdd += run;
    if (rmsAdd > maxRMSDatenIndex) rmsAdd = 0;
    rmsRemove += run;
    if (rmsRemove > maxRMSDatenIndex) rmsRemove = 0;
    i += run;
  }
}

void TCalcer::CompleteLeqValue() {
  // The values leaving the windows are read before the new one is stored,
  // so a window as long as the ring still holds all its values.
  const double leaving = aLeq1[leqRemove];
  const double leavingK1 = aLeq1[leqKRemove];
  const double leavingK2 = aLeq2[leqKRemove];
  aLeq1[leqIndex] = leqLatch1;
  if (leqSamples < 0) {
    leqLatch += leqLatch1 - leaving;
    if (++leqRemove > maxLeqIndex) leqRemove = 0;
  } else {
    leqLatch += leqLatch1;
  }
  if (leqSamplesAktuell < std::abs(leqSamples)) ++leqSamplesAktuell;
  ++leqSamplesTotal;
  if (doTwo) aLeq2[leqIndex] = leqLatch2;
  ++leqIndex;
  leqKLatch1 += leqLatch1 - leavingK1;
  if (doTwo) leqKLatch2 += leqLatch2 - leavingK2;
  if (++leqKRemove > maxLeqIndex) leqKRemove = 0;
  if (leqKSamplesAktuell < leqKSamples) ++leqKSamplesAktuell;
  if (leqIndex > maxLeqIndex) {
    leqIndex = 0;
    leqWrap = true;
  }
  leq120Latch += leqLatch1;
  if (leqFullSamples < 1) {
    leqFullLatch = leqLatch1;
  } else {
    const double n = leqFullSamples;
    leqFullLatch = leqFullLatch / (n + 1) * n + leqLatch1 / (n + 1);
  }
  ++leqFullSamples;
  leqLatch1 = leqLatch2 = 0;
  leq125Index = 0;
  if (is441) {
    leqBuffer = leqBuffer == 5512 ? 5513 : 5512;
    leqEnergyScale = std::pow(10.0, leqOffsetDb / q) / leqBuffer;
  }
  valueCompleted = true;
}

void TCalcer::SnapshotSteps(const TickTime& now) {
  (void)now;
  LevelSnapshot& s = state_.levelSnapshot;
  // 1. Correction sums: a request that has just begun starts from zero.
  if (isK && !isKorr) {
    korrLA = korrLC = korrLF = korrLVA = korrLVC = korrLVF = 0;
    korrCount = 0;
  }
  isKorr = isK;
  if (isKorr) {
    kLA = korrLA;
    kLC = korrLC;
    kLF = korrLF;
    kLVA = korrLVA;
    kLVC = korrLVC;
    kLVF = korrLVF;
    kCount = korrCount;
  }
  // 2. RMS.
  s.rmsSlowRef = SafeRms(rmsSlowV, samplesPerSecond);
  s.rmsSlow = SafeRms(rmsSlow, samplesPerSecond);
  s.rmsFast = SafeRms(rmsFast, rmsOffset);
  s.rmsPeak = std::max(s.rmsPeak, s.rmsSlow);
  // 3. Peak since the reader's last reset.
  s.peakEnergy1 = std::max(s.peakEnergy1, peakMax1);
  s.peakEnergy2 = std::max(s.peakEnergy2, peakMax2);
  // 4. Hold for the peak and impulse windows: decays by e every 12 ticks.
  if (peakHold) {
    oldPeakVal *= peakFaktorImpulse;
    if (s.peakEnergy1 >= oldPeakVal) {
      oldPeakVal = s.peakEnergy1;
    } else {
      s.peakEnergy1 = oldPeakVal;
    }
  }
  // 5. Short window, two hours, whole run.
  s.leqKEnergy1 = leqKSamples >= 1 ? leqKLatch1 / leqKSamples : 0.0;
  s.leqKEnergy2 = leqKSamples >= 1 ? leqKLatch2 / leqKSamples : 0.0;
  s.leqKCount = leqKSamplesAktuell;
  s.leq120Energy = leq120Latch / k2HoursOfValues;
  if (leqFullSamples > 0) s.leqFullEnergy = leqFullLatch;
  // 6./7. Long window.
  if (IsLeqFull) {
    s.leqEnergy = s.leqFullEnergy;
    s.leqFactor = 1.0;
  } else {
    const std::int32_t window = std::abs(leqSamples);
    s.leqEnergy = window < 1 ? 0.0 : leqLatch / window;
    s.leqFactor = window < 1 ? 0.0 : std::abs(static_cast<double>(leqSamplesAktuell) / leqSamples);
  }
  s.leqCount = leqSamplesAktuell;
}

// ---- the thread ----

void TCalcer::Start() {
  if (thread_.joinable()) return;
  terminate_.store(false);
  thread_ = std::thread([this] { ThreadMain(); });
}

void TCalcer::Terminate() {
  terminate_.store(true);
  timer_.Stop();
  if (thread_.joinable()) thread_.join();
}

void TCalcer::ThreadMain() {
  try {
    DenormalGuard denormals;
    timer_.Start(PeriodicTimer::NextWholeSecond(), std::chrono::milliseconds(25));
    while (!terminate_.load()) {
      const auto r = timer_.Wait(std::chrono::milliseconds(1000));
      if (r == PeriodicTimer::WaitResult::Stopped || terminate_.load()) break;
      if (r == PeriodicTimer::WaitResult::Expired) Tick(TickTime::Now());
    }
  } catch (...) {
    crashed_.store(true);
    // The report must not take the process down with it.
    try {
      Post(kCmdCalcerCrash, 0);
    } catch (...) {
    }
  }
}

}  // namespace sv
