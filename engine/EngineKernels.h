#pragma once

#include <cstdint>

namespace sv {

// The inner loops of the weighting filters and of the level windows, in a
// portable (SSE2) build and an AVX2+FMA build chosen once at run time from
// what the CPU supports. Both give the same results to rounding.
enum class KernelPath { Portable, Avx2 };

// The state of one channel's A and C filters (see TdBFilter).
struct FilterState {
  double* nals;     // A input history x[n] ... x[n-10]
  double* altRess;  // A output history y[n-1] ... y[n-6]
  double* cState;   // C state, scaled as TdBFilter keeps it
  int* guarded;     // whether the next block runs with the guards at once
};

// The IEC class-1 weighting's coefficients as the kernels read them (see
// IecWeightingDesign): the shared high-pass at f1, A's high-pass at f2 and
// f3, and the fitted low-pass sections of A and C.
struct IecCoefficients {
  double hp1a1 = 0, hp1a2 = 0;
  double hp23a1 = 0, hp23a2 = 0;
  double lpAa1 = 0, lpAa2 = 0, lpAb1 = 0, lpAb2 = 0;
  double lpCa1 = 0, lpCa2 = 0, lpCb1 = 0, lpCb2 = 0;
};
// One channel's state of those filters: its last two inputs and the last
// two outputs of each section.
inline constexpr int kIecStateSize = 10;

// The exponential time weightings' factors per sample: y = c y + (1 - c) s.
struct DetectorCoefficients {
  double cFast = 0, cSlow = 0;
};

// "Pairs" kernels read `n` values as interleaved pairs (the two channels of
// a frame) and return one result per lane; a single channel passes through
// them as well and adds the two lanes.
struct EngineKernels {
  // A filter over `n` samples in place, times `aCon`.
  void (*aFilter)(double* nals, double* altRess, double aCon, double* p, int n);
  // C filter over `n` samples in place, times `gain` (TdBFilter's raw C
  // gain, which includes the section input gains).
  void (*cFilter)(double* cState, double gain, double* p, int n);
  // A and C weighting of `in` into `outA` and `outC` in one pass, without
  // the output gains (TdBFilter::aGain and cRawGain).
  void (*acFilterRaw)(FilterState s, const double* in, double* outA, double* outC, int n);
  // The same for two channels, each read from its own array (`frames`
  // values); `outA` and `outC` hold interleaved pairs (channel 1, channel 2).
  void (*acFilterRaw2)(FilterState s1, FilterState s2, const double* in1, const double* in2,
                       double* outA, double* outC, int frames);

  // The IEC class-1 A and C weighting of `n` samples of one channel into
  // `outA` and `outC`, raw (times IecWeightingDesign::gainA and gainC).
  void (*iecFilter)(const IecCoefficients& k, double* state, const double* in, double* outA,
                    double* outC, int n);
  // The same for two channels, each read from its own array; `outA` and
  // `outC` hold interleaved pairs (channel 1, channel 2).
  void (*iecFilter2)(const IecCoefficients& k, double* state1, double* state2, const double* in1,
                     const double* in2, double* outA, double* outC, int frames);
  // Exponential time weighting F and S of s = a[i]^2 * g2 for `n` frames of
  // one channel (lanes 1) or of interleaved pairs (lanes 2). `state` holds
  // F then S per lane (F1, [F2,] S1, [S2]) and moves on; `maxima` (laid out
  // alike) keeps the largest value it reached, at least its value on entry;
  // sums[lane] gets the sum of s added.
  void (*expDetectors)(const double* a, double g2, int lanes, int n, const DetectorCoefficients& k,
                       double* state, double* maxima, double* sums);
  // For channel 1: the sum of c[cLanes * i]^2 * cG2 and of z[i]^2 over `n`
  // frames (`c` one channel or pairs, `z` channel 1's own samples), added to
  // sums[0] and sums[1]; the count of z[i]^2 above `clipSquare` added to
  // *clipped unless it is null.
  void (*channelSums)(const double* c, int cLanes, double cG2, const double* z, int n,
                      double clipSquare, double* sums, std::int64_t* clipped);

  // out[i] = x[i]^2 * g2.
  void (*squares)(const double* x, double g2, double* out, int n);
  // The squares of the peak and the Leq stream in one pass: sqPeak[i] =
  // peak[i]^2 * peakG2 and sqLeq[i] = leq[i]^2 * leqG2, their pair sums, and
  // the pair sums of the energies of sqLeq: s^(10/q) for each s above 0,
  // q = 3/log10(2), the per-sample energy 10^((10 log10 s)/q) without
  // offset (relative error below 1e-8 where s is a normal number; the
  // calculation flushes smaller ones to 0). The RMS ring's slots `rms` take
  // sqLeq[i], or with `mix` sqLeq[i] for even i and sqPeak[i] for odd i;
  // the pair sums of what they held before go to rmsLeaving.
  void (*streamSquares)(const double* peak, double peakG2, const double* leq, double leqG2,
                        double* sqPeak, double* rms, bool mix, int n, double* peakSums,
                        double* leqSums, double* energySums, double* rmsLeaving);
  // Sums of the even and the odd elements.
  void (*sumPairs)(const double* x, int n, double* sums);
  // Running window sum of one channel: for each i, running += sq[i] - the
  // value `lag` samples earlier, which is head[i] for i < headLen (headLen =
  // min(lag, n)) and sq[i - lag] after that. Returns the largest running
  // value, at least `max`.
  double (*runningMax)(const double* sq, const double* head, int headLen, int lag, int n,
                       double* running, double max);
  // The same for interleaved pairs: `lag` and `headLen` count elements
  // (twice the samples), running[2] and max[2] per channel.
  void (*runningMaxPairs)(const double* sq, const double* head, int headLen, int lag, int n,
                          double* running, double* max);
  // Largest sum of `window` consecutive frames, per channel, over the
  // windows ending in each of the `n` frames of `sq` (one channel, or
  // interleaved pairs with lanes = 2); the frames before the first come from
  // `prev`, the previous `window` frames in order. max[lanes] in and out
  // (the largest sum, at least its value on entry). Windows of 1 to 4
  // frames.
  void (*shortWindowMax)(const double* sq, const double* prev, int window, int lanes, int n,
                         double* max);
};

// The path the CPU supports (Avx2 needs AVX2 and FMA).
KernelPath DetectedKernelPath();
// The kernels in use; the detected path unless overridden.
const EngineKernels& ActiveKernels();
KernelPath ActiveKernelPath();
// Chooses a path (tests and benchmarks compare both). Returns false and
// keeps the current path when the CPU lacks it. Not for use while a
// calculation runs on another thread.
bool SelectKernelPath(KernelPath path);

}  // namespace sv
