#pragma once

namespace sv {

// The inner loops of the weighting filters and of the level energies, in a
// portable (SSE2) build and an AVX2+FMA build chosen once at run time from
// what the CPU supports. Both give the same results to rounding.
enum class KernelPath { Portable, Avx2 };

struct EngineKernels {
  // A filter over `n` samples in place; `nals`/`altRess` as in TdBFilter.
  void (*aFilter)(double* nals, double* altRess, double aCon, double* p, int n);
  // Two independent A filters side by side.
  void (*aFilter2)(double* nals1, double* altRess1, double* p1, double* nals2, double* altRess2,
                   double* p2, double aCon, int n);
  // C filter over `n` samples in place; `cArray` as in TdBFilter.
  void (*cFilter)(double* cArray, double cCon, double* p, int n);
  void (*cFilter2)(double* cArray1, double* p1, double* cArray2, double* p2, double cCon, int n);
  // Sum over the samples that are not 0 of (x^2)^(10/q), q = 3/log10(2):
  // the per-sample energy 10^((10 log10 x^2)/q) without offset. Relative
  // error below 1e-8.
  double (*energySum)(const double* x, int n);
  // A and C weighting of `in` into `outA` and `outC` in one pass; the same
  // results as aFilter and cFilter on two copies.
  void (*acFilter)(double* nals, double* altRess, double* cArray, double aCon, double cCon,
                   const double* in, double* outA, double* outC, int n);
  void (*acFilter2)(double* nals1, double* altRess1, double* cArray1, const double* in1,
                    double* outA1, double* outC1, double* nals2, double* altRess2, double* cArray2,
                    const double* in2, double* outA2, double* outC2, double aCon, double cCon,
                    int n);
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
