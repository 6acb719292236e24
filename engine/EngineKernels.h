#pragma once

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
