#include "engine/TCalcer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/DenormalGuard.h"
#include "engine/EngineKernels.h"
#include "engine/TVuThread.h"

namespace sv {
namespace {

constexpr double k2HoursOfValues = 57600.0;
constexpr std::int32_t kMaxRate = 96000;
// The exponential time weightings' time constants (s).
constexpr double kTauFast = 0.125;
constexpr double kTauSlow = 1.0;
constexpr std::int64_t kUnixEpochMs = 25569LL * 86400000LL;
// Peak windows up to this many samples are summed afresh at each sample.
constexpr int kShortPeakWindow = 4;

double SafeRms(double sum, double count) {
  return sum > 0 ? std::sqrt(sum / count) : 0.0;
}

}  // namespace

TCalcer::TCalcer(SampleRings& rings, RecordRing* recordRing, EngineState& state,
                 MainCommandPoster* poster)
    : rings_(rings),
      recordRing_(recordRing),
      state_(state),
      poster_(poster),
      in12_(2 * kChunk),
      outA_(2 * kChunk),
      outC_(2 * kChunk),
      sqPeak_(2 * kChunk),
      head_(2 * kChunk),
      scratch_(2 * kChunk),
      q(3.0 / std::log10(2.0)),
      hDBFilter1(std::make_unique<TdBFilter>()),
      hDBFilter2(std::make_unique<TdBFilter>()),
      aLeq1(kMaxLeqIndex + 1),
      aLeq2(kMaxLeqIndex + 1),
      PeakArray1(2 * kPeakArrayLength),
      rmsDaten(2 * kMaxRate) {}

TCalcer::~TCalcer() {
  Terminate();
}

void TCalcer::SetParameters(std::optional<CalcerParameters> parameters) {
  // The IEC design is made here, off the tick: the setup only copies it.
  std::shared_ptr<const IecWeightingDesign> design;
  if (parameters && MeasurableRate(parameters->samplesPerSecond) &&
      EffectiveWeighting(parameters->weighting, parameters->samplesPerSecond) ==
          FrequencyWeighting::Iec) {
    design = IecDesignFor(parameters->samplesPerSecond);
  }
  std::lock_guard lock(state_.engineMutex);
  parameters_ = parameters;
  iecDesign_ = std::move(design);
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

  // Rate and channel arrangement. The second summaries end here: the
  // samples the setup skips belong to no second.
  secondAcc_.Restart(0, 0, std::nullopt);
  if (!MeasurableRate(p.samplesPerSecond)) return;
  samplesPerSecond = p.samplesPerSecond;
  rateFactor_ = RateFactor(samplesPerSecond);
  is441 = samplesPerSecond < 48000;
  leqBuffer = is441 ? 5512 : 6000 * rateFactor_;
  useSecond = p.useReferenceInput;
  doTwo = rings_.ChannelMode() == kChannelModeTwo && !useSecond;
  if (recordRing_) recordRing_->SetSampleRate(samplesPerSecond);

  const int lanes = doTwo ? 2 : 1;

  // Weighting: the fixed filters, or the IEC design for this rate (its
  // filters start from silence when they were not running at this rate).
  const FrequencyWeighting weighting = EffectiveWeighting(p.weighting, samplesPerSecond);
  if (weighting == FrequencyWeighting::Iec) {
    if (!iecDesign_ || iecDesign_->rate != samplesPerSecond) return;
    const IecWeightingDesign& d = *iecDesign_;
    const IecCoefficients k{d.hp1.a1, d.hp1.a2, d.hp23.a1, d.hp23.a2, d.lpA.a1, d.lpA.a2,
                            d.lpA.b1, d.lpA.b2, d.lpC.a1,  d.lpC.a2,  d.lpC.b1, d.lpC.b2};
    if (weighting_ != FrequencyWeighting::Iec || snap.weighting.rate != samplesPerSecond) {
      std::fill(std::begin(iecState1_), std::end(iecState1_), 0.0);
      std::fill(std::begin(iecState2_), std::end(iecState2_), 0.0);
    }
    iec_ = k;
    aGain_ = d.gainA;
    cGain_ = d.gainC;
    snap.weighting = WeightingInfo{FrequencyWeighting::Iec, samplesPerSecond};
  } else {
    aGain_ = hDBFilter1->aGain();
    cGain_ = hDBFilter1->cRawGain();
    snap.weighting = WeightingInfo{};
  }
  weighting_ = weighting;
  // The exponential detectors run on; their maxima start again.
  detectors_.cFast = std::exp(-1.0 / (kTauFast * samplesPerSecond));
  detectors_.cSlow = std::exp(-1.0 / (kTauSlow * samplesPerSecond));
  if (detLanes_ != lanes) {
    std::fill(std::begin(detState_), std::end(detState_), 0.0);
    detLanes_ = lanes;
  }
  std::fill(std::begin(detMax_), std::end(detMax_), 0.0);
  resetDetectorMax_.store(false);

  // Peak window.
  oldPeakVal = 0;
  leqOffsetDb = p.leqOffsetDb;
  peakIndex = 0;
  // Windows longer than the ring would index outside it.
  if (p.peakWindowSamples <= 0 || p.peakWindowSamples > kPeakArrayLength / rateFactor_) return;
  peakWindow = p.peakWindowSamples * rateFactor_;
  peakVal1 = peakVal2 = 0;
  // The ring needs to hold only the window: a shorter one stays in the
  // cache instead of streaming 2 MB per channel through it, and a tick
  // writes only the last window's worth of its squares. The sums are the
  // same, since the value leaving is the same sample either way.
  maxpeakIndex = peakWindow - 1;
  peakRemove = maxpeakIndex - peakWindow + 1;
  std::fill(PeakArray1.begin(), PeakArray1.begin() + lanes * (maxpeakIndex + 1), 0.0);
  peakMax1 = peakMax2 = 0;
  snap.peakEnergy1 = snap.peakEnergy2 = 0;
  snap.peakHolds.Clear();
  filterPeak = p.peakWeighting;
  peakOffsetDb = p.peakOffsetDb;
  peakHold = peakWindow == 2 || peakWindow == 1680;

  // RMS windows.
  maxRMSDatenIndex = samplesPerSecond - 1;
  std::fill(rmsDaten.begin(), rmsDaten.begin() + lanes * samplesPerSecond, 0.0);
  rmsAdd = 0;
  rmsOffset = samplesPerSecond / 8;
  rmsRemove = maxRMSDatenIndex - rmsOffset + 1;
  maxLeqIndex = kMaxLeqIndex;
  rmsSlow = rmsFast = rmsSlowV = 0;
  zeroRunPeak1 = zeroRunPeak2 = zeroRunLeq1 = 0;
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
  snap.leqKWindowCount = 0;
  filterLeq = p.leqWeighting;
  ChooseStreams();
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
  snap.leqKWindowCount = leqKSamples;
  snap.leqKEnergy1 = snap.leqKEnergy2 = 0;
  snap.leqKCount = snap.leqCount = 0;
  leq120Latch = 0;
  snap.leq120Energy = 0;
  leqFullLatch = 0;
  leqFullSamples = 0;
  snap.leqFullEnergy = 0;
  rings_.Align(ringReader_);
  peakFaktorImpulse = std::exp(-1.0 / 12.0);
  isK = isKorr = false;
  leqEnergyScale = std::pow(10.0, leqOffsetDb / q) / leqBuffer;

  snap.peakWindowSamples = peakWindow;
  snap.exchangeDivisor = q;
  snap.leqOffsetDb = leqOffsetDb;
  snap.peakOffsetDb = peakOffsetDb;
  snap.lafMax1 = snap.lasMax1 = snap.lafMax2 = snap.lasMax2 = 0;
  secondAcc_.Restart(samplesPerSecond, peakWindow, p.sampleClockUnixMs);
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

  // A ResetMax clears the detectors' maxima before this tick's samples.
  if (resetDetectorMax_.exchange(false)) std::fill(std::begin(detMax_), std::end(detMax_), 0.0);
  const std::int64_t unixMs = DateTimeToMs(now.utc) - kUnixEpochMs;
  std::int32_t count = rings_.NewSamples(ringReader_);
  const bool idle = count <= 0;
  if (idle) {
    secondAcc_.IdleTick(unixMs);
    // A stop is carried out even when no samples come (the device is gone):
    // the run still gets its last block and its stop time.
    if (!blocks_.IsStopping()) return;
    count = 0;
  }
  std::int32_t& lastReadPos = ringReader_.lastReadPos;
  const std::int32_t ringLength = ringReader_.length;
  if (!idle) secondAcc_.BeginTick(unixMs, count);

  peakMax1 = peakMax2 = 0;
  const double* first = useSecond ? rings_.RefRing() : rings_.MeasRing();
  while (count > 0) {
    // Chunks end at the ring's end, so the channels are read in place.
    const int n = std::min({count, kChunk, ringLength - lastReadPos});
    const double* x1 = first + lastReadPos;
    const double* x2 = doTwo ? rings_.RefRing() + lastReadPos : nullptr;
    if (recordRing_ && recordRing_->Exists() && !recordRing_->Append(x1, n)) {
      Post(kCmdEngineProblem, kArgRecordDataProblem);
    }
    ProcessChunk(x1, x2, n);
    lastReadPos += n;
    if (lastReadPos >= ringLength) lastReadPos -= ringLength;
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

void TCalcer::ChooseStreams() {
  // Each stream's squares carry the square of its output gain.
  auto gain2 = [this](std::int32_t code) {
    if (code == kWeightingA) return aGain_ * aGain_;
    if (code == kWeightingC) return cGain_ * cGain_;
    return 1.0;
  };
  peakGain2_ = gain2(filterPeak);
  leqGain2_ = gain2(filterLeq);
}

// Whether a stream is the unweighted input rather than a filter output.
bool TCalcer::TakesInput(std::int32_t code) {
  return code != kWeightingA && code != kWeightingC;
}

// The filter output of a stream; the unweighted stream is the input.
const double* TCalcer::StreamData(std::int32_t code, const double* input) const {
  if (TakesInput(code)) return input;
  return code == kWeightingA ? outA_.data() : outC_.data();
}

void TCalcer::ProcessChunk(const double* x1, const double* x2, int n) {
  const EngineKernels& k = ActiveKernels();
  // One channel, or pairs of both channels.
  const int lanes = doTwo ? 2 : 1;
  if (weighting_ == FrequencyWeighting::Iec) {
    if (doTwo) {
      k.iecFilter2(iec_, iecState1_, iecState2_, x1, x2, outA_.data(), outC_.data(), n);
    } else {
      k.iecFilter(iec_, iecState1_, x1, outA_.data(), outC_.data(), n);
    }
  } else if (doTwo) {
    TdBFilter::DoACFilterRaw2(*hDBFilter1, *hDBFilter2, x1, x2, outA_.data(), outC_.data(), n);
  } else {
    hDBFilter1->DoACFilterRaw(x1, outA_.data(), outC_.data(), n);
  }
  // Where this chunk crosses into the next second, if it does (a chunk is
  // shorter than a second, so at most once).
  const int inSecond = secondAcc_.FramesInSecond();
  const int split = inSecond < n ? inSecond : -1;
  // The unweighted input, as pairs with two microphones; made only where a
  // stream or the correction sums take it.
  const double* input = x1;
  if (doTwo && (TakesInput(filterPeak) || TakesInput(filterLeq) || isKorr)) {
    double* pairs = in12_.data();
    for (int i = 0; i < n; ++i) {
      pairs[2 * i] = x1[i];
      pairs[2 * i + 1] = x2[i];
    }
    input = pairs;
  }
  // Squares and sums in runs that end at the 125-ms boundaries, where the
  // Leq energy of a value is complete, and at the RMS ring's end: the ring
  // takes channel 1's Leq stream (and channel 2's peak stream beside it)
  // straight from the squares, which sum the values it held before.
  const double* peak = StreamData(filterPeak, input);
  const double* leq = StreamData(filterLeq, input);
  const int rmsLength = maxRMSDatenIndex + 1;
  double peakSums[2] = {0, 0}, leqSums[2] = {0, 0}, rmsLeaving[2] = {0, 0};
  int rmsAt = rmsAdd;
  for (int i = 0; i < n;) {
    const int run = std::min({n - i, leqBuffer - leq125Index, rmsLength - rmsAt});
    const int at = lanes * i;
    double p[2], l[2], e[2], r[2];
    k.streamSquares(peak + at, peakGain2_, leq + at, leqGain2_, sqPeak_.data() + at,
                    rmsDaten.data() + lanes * rmsAt, doTwo, lanes * run, p, l, e, r);
    for (int c = 0; c < 2; ++c) {
      peakSums[c] += p[c];
      leqSums[c] += l[c];
      rmsLeaving[c] += r[c];
    }
    if (doTwo) {
      leqLatch1 += e[0] * leqEnergyScale;
      leqLatch2 += e[1] * leqEnergyScale;
    } else {
      leqLatch1 += (e[0] + e[1]) * leqEnergyScale;
    }
    rmsAt += run;
    if (rmsAt == rmsLength) rmsAt = 0;
    leq125Index += run;
    i += run;
    if (leq125Index >= leqBuffer) CompleteLeqValue();
  }

  if (isKorr) AddCorrectionSums(input, n);
  double partPeak[2] = {0, 0};
  UpdateWindows(n, peakSums, leqSums, rmsLeaving, split, partPeak);
  Summarise(x1, n, split, partPeak);
}

// The exponential F and S detectors on the A-weighted squares (both
// channels), and what channel 1 adds to the second summaries: its mean
// squares A, C and Z, its largest peak-window sum, its largest F and S and
// its clipped samples, in at most two parts split where a second ends.
void TCalcer::Summarise(const double* x1, int n, int split, const double* partPeak) {
  const EngineKernels& k = ActiveKernels();
  const int lanes = doTwo ? 2 : 1;
  const double aG2 = aGain_ * aGain_, cG2 = cGain_ * cGain_;
  int at = 0;
  for (int part = 0; at < n; ++part) {
    const int m = part == 0 && split > 0 ? split : n - at;
    double top[4] = {0, 0, 0, 0};
    double sumsA[2] = {0, 0};
    k.expDetectors(outA_.data() + lanes * at, aG2, lanes, m, detectors_, detState_, top, sumsA);
    double sumsCZ[2] = {0, 0};
    std::int64_t clipped = 0;
    // The meters' rule: clipping counts with one microphone only.
    k.channelSums(outC_.data() + lanes * at, lanes, cG2, x1 + at, m, kClipSquare, sumsCZ,
                  doTwo ? nullptr : &clipped);
    for (int i = 0; i < 2 * lanes; ++i) detMax_[i] = std::max(detMax_[i], top[i]);
    SecondPart sp;
    sp.sumA = sumsA[0];
    sp.sumC = sumsCZ[0];
    sp.sumZ = sumsCZ[1];
    sp.peak = partPeak[part];
    sp.laf = top[0];
    sp.las = top[lanes];
    sp.clipped = clipped;
    secondAcc_.Add(m, sp);
    at += m;
  }
}

// Sums of squares of the A-, C- and un-weighted samples of both channels.
void TCalcer::AddCorrectionSums(const double* input, int n) {
  const EngineKernels& k = ActiveKernels();
  const int values = (doTwo ? 2 : 1) * n;
  const double aGain = aGain_, cGain = cGain_;
  struct Source {
    const double* data;
    double gain2;
    double* sum1;
    double* sum2;
  };
  const Source sources[] = {
      {outA_.data(), aGain * aGain, &korrLA, &korrLVA},
      {outC_.data(), cGain * cGain, &korrLC, &korrLVC},
      {input, 1.0, &korrLF, &korrLVF},
  };
  for (const Source& s : sources) {
    double sums[2];
    k.squares(s.data, s.gain2, scratch_.data(), values);
    k.sumPairs(scratch_.data(), values, sums);
    if (doTwo) {
      *s.sum1 += sums[0];
      *s.sum2 += sums[1];
    } else {
      *s.sum1 += sums[0] + sums[1];
    }
  }
  korrCount += n;
}

namespace {

// Copies `count` slots of a ring of `length` slots from `start` on, each
// slot `lanes` values wide, into `out`, wrapping at the end.
void RingRead(const double* ring, int length, int lanes, int start, int count, double* out) {
  const int first = std::min(count, length - start);
  std::memcpy(out, ring + lanes * start, sizeof(double) * static_cast<size_t>(lanes * first));
  if (first < count) {
    std::memcpy(out + lanes * first, ring,
                sizeof(double) * static_cast<size_t>(lanes * (count - first)));
  }
}

// Writes `count` slots from `start` on; of more slots than the ring holds
// only the last `length` stay, so only those are written.
void RingWrite(double* ring, int length, int lanes, int start, int count, const double* in) {
  if (count > length) {
    in += lanes * (count - length);
    start = (start + count - length) % length;
    count = length;
  }
  const int first = std::min(count, length - start);
  std::memcpy(ring + lanes * start, in, sizeof(double) * static_cast<size_t>(lanes * first));
  if (first < count) {
    std::memcpy(ring, in + lanes * first,
                sizeof(double) * static_cast<size_t>(lanes * (count - first)));
  }
}

// Exact zeros in lane `lane` at the end of the `count` slots before slot
// `end` of a ring of `length` slots, each `lanes` values wide.
int TrailingZeros(const double* ring, int length, int lanes, int lane, int end, int count) {
  const double* v = ring + lane;
  int zeros = 0;
  while (zeros < count) {
    if (end == 0) end = length;
    // The slots before `end`, down to the ring's start at most.
    const int span = std::min(end, count - zeros);
    int k = 0;
    // Eight slots a test while they are all zero (after sound the filter
    // tails leave a few tiny values among long runs of zeros).
    for (; k + 8 <= span; k += 8) {
      bool any = false;
      for (int j = 1; j <= 8; ++j) any |= v[lanes * (end - k - j)] != 0.0;
      if (any) break;
    }
    for (; k < span; ++k) {
      if (v[lanes * (end - k - 1)] != 0.0) return zeros + k;
    }
    zeros += span;
    end -= span;
  }
  return zeros;
}

// A run of exact zeros after `run` earlier ones, over the `count` slots
// TrailingZeros looks at; `sum` is the lane's sum over them, 0 only when all
// of its squares are.
std::int64_t ExtendZeroRun(std::int64_t run, double sum, const double* ring, int length, int lanes,
                           int lane, int end, int count) {
  if (sum == 0.0) return run + count;
  return TrailingZeros(ring, length, lanes, lane, end, count);
}

// Per-lane sums over `count` slots of a ring from `start` on.
void RingSums(const EngineKernels& k, const double* ring, int length, int lanes, int start,
              int count, double* sums) {
  const int first = std::min(count, length - start);
  k.sumPairs(ring + lanes * start, lanes * first, sums);
  if (first < count) {
    double more[2];
    k.sumPairs(ring, lanes * (count - first), more);
    sums[0] += more[0];
    sums[1] += more[1];
  }
}

}  // namespace

// Peak window (running sums of squares over the last N_p samples, and their
// largest value in this tick), slow and fast RMS of the channel-1 Leq
// stream, slow RMS of the channel-2 peak stream. The RMS sums are only read
// at the end of a tick, so they move by whole chunks: the sum of the values
// entering minus the sum of those leaving. A chunk is shorter than the fast
// window, so the values leaving it are never ones of the same chunk.
void TCalcer::UpdateWindows(int n, const double* peakSums, const double* leqSums,
                            const double* rmsLeaving, int split, double* partMax) {
  const EngineKernels& k = ActiveKernels();
  const int lanes = doTwo ? 2 : 1;

  // A window that holds only exact zeros sums to exactly 0; starting from
  // there keeps the rounding of earlier sound out of the sums.
  if (zeroRunPeak1 >= peakWindow) peakVal1 = 0;
  if (zeroRunPeak2 >= peakWindow) peakVal2 = 0;
  if (zeroRunLeq1 >= samplesPerSecond) rmsSlow = 0;
  if (zeroRunLeq1 >= rmsOffset) rmsFast = 0;
  if (zeroRunPeak2 >= samplesPerSecond) rmsSlowV = 0;
  const double peak1Sum = doTwo ? peakSums[0] : peakSums[0] + peakSums[1];
  const double leq1Sum = doTwo ? leqSums[0] : leqSums[0] + leqSums[1];
  const int rmsLength = maxRMSDatenIndex + 1;
  const int rmsEnd = (rmsAdd + n) % rmsLength;
  zeroRunPeak1 = ExtendZeroRun(zeroRunPeak1, peak1Sum, sqPeak_.data(), n, lanes, 0, n, n);
  zeroRunLeq1 =
      ExtendZeroRun(zeroRunLeq1, leq1Sum, rmsDaten.data(), rmsLength, lanes, 0, rmsEnd, n);
  if (doTwo) {
    zeroRunPeak2 = ExtendZeroRun(zeroRunPeak2, peakSums[1], sqPeak_.data(), n, lanes, 1, n, n);
  }

  // Each chunk's own maxima (from 0) join the tick's: the same maxima, and
  // the chunk's is what the second summaries take.
  const int peakLength = maxpeakIndex + 1;
  const double running1 = peakVal1;
  int headLen = 0;
  double chunkMax[2] = {0, 0};
  if (peakWindow <= kShortPeakWindow) {
    // A short window (LCpeak's two samples) is summed afresh at each
    // sample; the ring holds the frames before this chunk.
    RingRead(PeakArray1.data(), peakLength, lanes, peakRemove, peakWindow, head_.data());
    k.shortWindowMax(sqPeak_.data(), head_.data(), peakWindow, lanes, n, chunkMax);
  } else {
    // Peak: the values leaving for the first N_p samples come from the
    // ring, later ones are this chunk's own, N_p samples earlier.
    headLen = std::min(peakWindow, n);
    RingRead(PeakArray1.data(), peakLength, lanes, peakRemove, headLen, head_.data());
    if (doTwo) {
      double running[2] = {peakVal1, peakVal2};
      k.runningMaxPairs(sqPeak_.data(), head_.data(), 2 * headLen, 2 * peakWindow, 2 * n, running,
                        chunkMax);
      peakVal1 = running[0];
      peakVal2 = running[1];
    } else {
      chunkMax[0] =
          k.runningMax(sqPeak_.data(), head_.data(), headLen, peakWindow, n, &peakVal1, 0.0);
    }
  }
  peakMax1 = std::max(peakMax1, chunkMax[0]);
  if (doTwo) peakMax2 = std::max(peakMax2, chunkMax[1]);
  partMax[0] = chunkMax[0];
  if (split > 0 && split < n) {
    // Once a second, a chunk holds the end of one: channel 1's windows are
    // summed again on their own, each part's largest kept apart.
    partMax[0] = partMax[1] = 0;
    const double* sq = sqPeak_.data();
    const double* head = head_.data();
    double running = running1;
    for (int i = 0; i < n; ++i) {
      double sum;
      if (peakWindow <= kShortPeakWindow) {
        sum = 0;
        for (int j = 0; j < peakWindow; ++j) {
          const int e = i - j;
          sum += e >= 0 ? sq[lanes * e] : head[lanes * (peakWindow + e)];
        }
      } else {
        running += sq[lanes * i] - (i < headLen ? head[lanes * i] : sq[lanes * (i - peakWindow)]);
        sum = running;
      }
      double& top = partMax[i < split ? 0 : 1];
      top = std::max(top, sum);
    }
  }
  RingWrite(PeakArray1.data(), peakLength, lanes, peakIndex, n, sqPeak_.data());
  peakIndex = (peakIndex + n) % peakLength;
  peakRemove = (peakRemove + n) % peakLength;

  // RMS: the values leaving the slow windows were summed as the ring took
  // this chunk's values; those leaving the fast window lie further back.
  double outFast[2];
  RingSums(k, rmsDaten.data(), rmsLength, lanes, rmsRemove, n, outFast);
  if (doTwo) {
    rmsSlow += leqSums[0] - rmsLeaving[0];
    rmsFast += leqSums[0] - outFast[0];
    rmsSlowV += peakSums[1] - rmsLeaving[1];
  } else {
    rmsSlow += leq1Sum - (rmsLeaving[0] + rmsLeaving[1]);
    rmsFast += leq1Sum - (outFast[0] + outFast[1]);
  }
  rmsAdd = rmsEnd;
  rmsRemove = (rmsRemove + n) % rmsLength;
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
  // 3. The tick's peak. It is not accumulated until a reader resets it:
  // then the first reader would take a peak from every other one, and the
  // engine's own peak state would depend on who reads when.
  s.peakEnergy1 = peakMax1;
  s.peakEnergy2 = peakMax2;
  // 4. Hold for the peak and impulse windows: decays by e every 12 ticks.
  if (peakHold) {
    oldPeakVal *= peakFaktorImpulse;
    if (s.peakEnergy1 >= oldPeakVal) {
      oldPeakVal = s.peakEnergy1;
    } else {
      s.peakEnergy1 = oldPeakVal;
    }
  }
  // Each consumer keeps the largest since its own last read.
  s.peakHolds.Feed(s.peakEnergy1, s.peakEnergy2);
  // Exponential F and S and their maxima.
  {
    const int lanes = doTwo ? 2 : 1;
    s.lafMeanSquare1 = detState_[0];
    s.lasMeanSquare1 = detState_[lanes];
    s.lafMax1 = detMax_[0];
    s.lasMax1 = detMax_[lanes];
    s.lafMeanSquare2 = doTwo ? detState_[1] : 0.0;
    s.lasMeanSquare2 = doTwo ? detState_[3] : 0.0;
    s.lafMax2 = doTwo ? detMax_[1] : 0.0;
    s.lasMax2 = doTwo ? detMax_[3] : 0.0;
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
      Post(kCmdEngineProblem, kArgCalcerCrash);
    } catch (...) {
    }
  }
}

}  // namespace sv
