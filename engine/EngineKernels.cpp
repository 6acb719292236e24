#include "engine/EngineKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include <immintrin.h>

// Each kernel body is written once (always inlined) and compiled twice: as
// plain x86-64 and inside functions built for AVX2+FMA, so the same source
// yields both paths. GCC vector types keep the vector shape explicit; on the
// portable path a 4-wide vector becomes two SSE2 registers.

namespace sv {
namespace {

#define SV_INLINE inline __attribute__((always_inline))

typedef double v4d __attribute__((vector_size(32)));
typedef std::int64_t v4i __attribute__((vector_size(32)));
typedef double v2d __attribute__((vector_size(16)));
typedef std::int64_t v2i __attribute__((vector_size(16)));

template <typename V>
SV_INLINE V LoadU(const double* p) {
  V v;
  std::memcpy(&v, p, sizeof(V));
  return v;
}
template <typename V>
SV_INLINE void StoreU(double* p, V v) {
  std::memcpy(p, &v, sizeof(V));
}
template <typename V>
SV_INLINE V Splat(double x) {
  if constexpr (std::is_same_v<V, double>) {
    return x;
  } else {
    V v;
    for (unsigned i = 0; i < sizeof(V) / sizeof(double); ++i) v[i] = x;
    return v;
  }
}

constexpr double kA_b[11] = {0.01147155239724,    -0.0248548824653166, 0.0323052801494283,
                             -0.0555571372813964, 0.233784933167266,   0.392882400411297,
                             -0.633249911806281,  -0.479494344932334,  0.322061493940389,
                             0.197659563091056,   0.00299879461389451};
constexpr double kA_c[7] = {0.0,
                            0.925699454182466,
                            0.992471193943543,
                            -0.837650096562845,
                            -0.22307303912603,
                            0.158404327757755,
                            -0.0184103295763937};
constexpr double kGuard = 1e-10;

// The guard on the recursion's critical path as a branch rather than a
// blend: values that small are rare while sound is present and steady (all
// zero) in silence, so the branch predicts well and the recursion only waits
// for its multiply-add. The empty asm keeps the compiler from turning the
// branch back into a blend. `tiny` notes whether a guard met a value that
// is not 0.
SV_INLINE double Guard(double y, double limit, int& tiny) {
  if (__builtin_expect(std::fabs(y) <= limit, 0)) {
    asm volatile("");
    tiny |= y != 0.0;
    return 0.0;
  }
  return y;
}
// Two lanes: |y| by clearing the sign bits; one mask move tells whether any
// lane is that small.
SV_INLINE v2d Guard(v2d y, double limit, int& tiny) {
  const __m128d a = _mm_and_pd((__m128d)y, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF)));
  const __m128d small = _mm_cmple_pd(a, _mm_set1_pd(limit));
  if (__builtin_expect(_mm_movemask_pd(small) != 0, 0)) {
    asm volatile("");
    tiny |= _mm_movemask_pd(_mm_and_pd(small, _mm_cmpgt_pd(a, _mm_setzero_pd())));
    return (v2d)_mm_andnot_pd(small, (__m128d)y);
  }
  return y;
}

// The C weighting is a high-pass and a low-pass section. Their input gains
// are moved to the output: the state holds w / kC_hpIn and
// v / (kC_hpIn * kC_lpIn), which saves two multiplications a sample and
// leaves the response unchanged. The low-pass guard compares the scaled
// value with the limit scaled alike.
constexpr double kC_hpIn = 0.998040349847309;
constexpr double kC_hp1 = 1.99608069969462;
constexpr double kC_hp2 = 0.996080699694618;
constexpr double kC_lpIn = 0.366025407949341;
constexpr double kC_lp1 = 0.732050815898682;
constexpr double kC_lp2 = 0.267949184101318;
constexpr double kC_inGain = kC_hpIn * kC_lpIn;
constexpr double kC_guard = kGuard / kC_inGain;

constexpr int kChunk = 256;  // samples (frames) per FIR pass
constexpr int kHist = 10;    // earlier inputs the A FIR reads

// Input part of the A filter, vectorised over time: fir[i] for the inputs
// base[i], i < m, where base = hist + kHist (the kHist inputs before the
// first lie before it). Summed in tap order.
// W is the build's vector type: the taps' splats stay in registers.
template <typename W = v4d>
SV_INLINE void AFir(const double* hist, double* fir, int m) {
  constexpr int kW = sizeof(W) / sizeof(double);
  const double* base = hist + kHist;
  int i = 0;
  for (; i + kW <= m; i += kW) {
    const double* x = base + i;
    W acc = Splat<W>(kA_b[0]) * LoadU<W>(x);
    for (int k = 1; k <= 10; ++k) acc += Splat<W>(kA_b[k]) * LoadU<W>(x - k);
    StoreU(fir + i, acc);
  }
  for (; i < m; ++i) {
    const double* x = base + i;
    double acc = kA_b[0] * x[0];
    for (int k = 1; k <= 10; ++k) acc += kA_b[k] * x[-k];
    fir[i] = acc;
  }
}

// The A input history: slot 10 the newest input, slot 0 the one ten before
// it (kept for nals[10]); new inputs follow from slot 11.
struct AHistory {
  double v[kHist + 1 + kChunk];
  SV_INLINE void Load(const double* nals) {
    for (int k = 0; k <= kHist; ++k) v[kHist - k] = nals[k];
  }
  SV_INLINE double* Inputs() { return v + kHist + 1; }
  // After `m` new inputs: keep the last eleven in slots 0..10.
  SV_INLINE void Shift(int m) { std::memmove(v, v + m, sizeof(double) * (kHist + 1)); }
  SV_INLINE void Store(double* nals) const {
    for (int k = 0; k <= kHist; ++k) nals[k] = v[kHist - k];
  }
};

// One A recursion step from the last six outputs (y1 the newest): the
// older ones are added first, so each product waits only for its own output
// and the newest one for nothing else.
template <typename V>
SV_INLINE V AStep(V fir, V y6, V y5, V y4, V y3, V y2, V y1) {
  const V t = fir + Splat<V>(kA_c[6]) * y6 + Splat<V>(kA_c[5]) * y5 + Splat<V>(kA_c[4]) * y4 +
              Splat<V>(kA_c[3]) * y3 + Splat<V>(kA_c[2]) * y2;
  return t + Splat<V>(kA_c[1]) * y1;
}
template <typename V>
SV_INLINE V AStep(V fir, const V* y) {
  return AStep(fir, y[6], y[5], y[4], y[3], y[2], y[1]);
}
template <typename V>
SV_INLINE void AShift(V* y, V guarded) {
  y[6] = y[5];
  y[5] = y[4];
  y[4] = y[3];
  y[3] = y[2];
  y[2] = y[1];
  y[1] = guarded;
}

// One C step on the scaled state (w2, w1, v2, v1): the new w and v, and
// the raw output.
template <typename V>
SV_INLINE V CStepOf(V x, V w2, V w1, V v2, V v1, V& w, V& v) {
  w = Splat<V>(kC_hp1) * w1 + (x - Splat<V>(kC_hp2) * w2);
  // Second differences as differences of neighbours: no multiplication
  // (the adders are idle while the multiply-adders are not), and the
  // large, nearly equal values near the high-pass pole cancel first.
  const V h = (w - w1) + (w2 - w1);
  v = (h + Splat<V>(kC_lp2) * v2) - Splat<V>(kC_lp1) * v1;
  return (v2 + v1) + (v1 + v);
}
// The same, moving the state on; v1 goes to v2 as `guardedV1`.
template <typename V>
SV_INLINE V CStep(V x, V& w2, V& w1, V& v2, V& v1, V guardedV1) {
  V w, v;
  const V out = CStepOf(x, w2, w1, v2, v1, w, v);
  w2 = w1;
  w1 = w;
  v2 = guardedV1;
  v1 = v;
  return out;
}

SV_INLINE void AFilterImpl(double* nals, double* altRess, double aCon, double* p, int n) {
  AHistory hist;
  double fir[kChunk];
  hist.Load(nals);
  double y[7];
  for (int k = 0; k < 6; ++k) y[k + 1] = altRess[k];
  int tiny = 0;  // not needed: these filters always run with their guards
  for (int start = 0; start < n; start += kChunk) {
    const int m = n - start < kChunk ? n - start : kChunk;
    std::memcpy(hist.Inputs(), p + start, sizeof(double) * static_cast<unsigned>(m));
    AFir(hist.v + 1, fir, m);
    double* out = p + start;
    for (int i = 0; i < m; ++i) {
      const double yn = AStep(fir[i], y);
      out[i] = yn * aCon;
      AShift(y, Guard(yn, kGuard, tiny));
    }
    hist.Shift(m);
  }
  if (n > 0) hist.Store(nals);
  for (int k = 0; k < 6; ++k) altRess[k] = y[k + 1];
}

SV_INLINE void CFilterImpl(double* cState, double gain, double* p, int n) {
  double w2 = cState[0], w1 = cState[1], v2 = cState[2], v1 = cState[3];
  int tiny = 0;  // not needed: this filter always runs with its guard
  for (int i = 0; i < n; ++i) {
    p[i] = CStep(p[i], w2, w1, v2, v1, Guard(v1, kC_guard, tiny)) * gain;
  }
  cState[0] = w2;
  cState[1] = w1;
  cState[2] = v2;
  cState[3] = v1;
}

// Both weightings in one pass: the A recursion and the two C sections are
// independent chains, so the processor runs them side by side. A frame is
// one channel (S = 1) as a double, or in both lanes of a two-lane vector
// (which the AVX2 build runs faster than the scalar form), or the pair of two
// channels (S = 2); the outputs take S interleaved values a frame.
template <typename V, int S>
SV_INLINE void StoreFrame(double* p, V v) {
  if constexpr (std::is_same_v<V, double>) {
    *p = v;
  } else if constexpr (S == 1) {
    *p = v[0];
  } else {
    StoreU(p, v);
  }
}
// Where the steps read a frame's inputs: one channel's array (in every lane
// of V), or (Split) the two channels' own arrays.
struct Channel {
  const double* p;
  template <typename V>
  SV_INLINE V Load(int frame) const {
    return Splat<V>(p[frame]);
  }
};
struct Split {
  const double* a;
  const double* b;
  template <typename V>
  SV_INLINE V Load(int frame) const {
    return V{a[frame], b[frame]};
  }
};

// `m` steps of both filters; y[1..6], w2, w1, v2, v1 as AStep and CStep
// keep them. Without kGuarded the guards are left out: the same results as
// long as no value they look at is tiny. Without them every v goes to `vs`
// as well. With kGuarded, returns whether a guard met a tiny value.
//
// Six frames a round, the histories in arrays indexed by the frame: once
// unrolled, each value stays in the register it was computed in, where
// moving the histories along every frame would cost a register move per
// value (as many instructions as the arithmetic). Six is the length of the
// A history and a multiple of the C one.
//
// Without kA only the C sections run (`fir`, `oa` and `y` unused): for
// digital silence, where the A filter's state and input are all zero.
template <typename V, int S, bool kGuarded, bool kA = true, typename Fir, typename X>
SV_INLINE int ACSteps(Fir fir, X x, double* oa, double* oc, double* vs, int m, V* y, V& w2, V& w1,
                      V& v2, V& v1) {
  int tiny = 0;
  auto guard = [&tiny](V value, double limit) {
    return kGuarded ? Guard(value, limit, tiny) : value;
  };
  int i = 0;
  if (m >= 6) {
    // ya[k]: the A history, ya[5] the newest; frame j adds ya[j + 6].
    // w[j], w[j + 1] and vg[j], v[j + 1] are frame j's w2, w1, v2, v1.
    V ya[12], w[8], v[8], vg[8];
    if (kA) {
      for (int k = 1; k <= 6; ++k) ya[6 - k] = y[k];
    }
    w[0] = w2;
    w[1] = w1;
    vg[0] = v2;
    v[1] = v1;
    for (; i + 6 <= m; i += 6) {
#pragma GCC unroll 6
      for (int j = 0; j < 6; ++j) {
        const int f = S * (i + j);
        if constexpr (kA) {
          const V yn = AStep(fir.template Load<V>(i + j), ya[j], ya[j + 1], ya[j + 2], ya[j + 3],
                             ya[j + 4], ya[j + 5]);
          StoreFrame<V, S>(oa + f, yn);
          ya[j + 6] = guard(yn, kGuard);
        }
        vg[j + 1] = guard(v[j + 1], kC_guard);
        const V out =
            CStepOf(x.template Load<V>(i + j), w[j], w[j + 1], vg[j], v[j + 1], w[j + 2], v[j + 2]);
        StoreFrame<V, S>(oc + f, out);
        if (!kGuarded) StoreFrame<V, S>(vs + f, v[j + 2]);
      }
      if (kA) {
        for (int k = 0; k < 6; ++k) ya[k] = ya[k + 6];
      }
      w[0] = w[6];
      w[1] = w[7];
      vg[0] = vg[6];
      v[1] = v[7];
    }
    if (kA) {
      for (int k = 1; k <= 6; ++k) y[k] = ya[6 - k];
    }
    w2 = w[0];
    w1 = w[1];
    v2 = vg[0];
    v1 = v[1];
  }
  for (; i < m; ++i) {
    const int f = S * i;
    if constexpr (kA) {
      const V yn = AStep(fir.template Load<V>(i), y);
      StoreFrame<V, S>(oa + f, yn);
      AShift(y, guard(yn, kGuard));
    }
    const V out = CStep(x.template Load<V>(i), w2, w1, v2, v1, guard(v1, kC_guard));
    StoreFrame<V, S>(oc + f, out);
    if (!kGuarded) StoreFrame<V, S>(vs + f, v1);
  }
  return tiny;
}

SV_INLINE v4d Abs(v4d v) {
  return (v4d)((v4i)v & 0x7FFFFFFFFFFFFFFF);
}

// Whether any of `n` values is tiny: not 0, but not above `limit`. Four
// lanes, used by the AVX2 build.
SV_INLINE bool AnyTiny(const double* p, int n, double limit) {
  const v4d lim = Splat<v4d>(limit), zero = Splat<v4d>(0.0);
  v4i acc0 = {0, 0, 0, 0}, acc1 = {0, 0, 0, 0};
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const v4d a = Abs(LoadU<v4d>(p + i)), b = Abs(LoadU<v4d>(p + i + 4));
    acc0 |= (a <= lim) & (a > zero);
    acc1 |= (b <= lim) & (b > zero);
  }
  for (; i + 4 <= n; i += 4) {
    const v4d a = Abs(LoadU<v4d>(p + i));
    acc0 |= (a <= lim) & (a > zero);
  }
  acc0 |= acc1;
  bool any = (acc0[0] | acc0[1] | acc0[2] | acc0[3]) != 0;
  for (; i < n; ++i) any |= p[i] != 0.0 && std::fabs(p[i]) <= limit;
  return any;
}

// Whether all of `n` values lie above `limit` in size (then none is tiny
// and none is 0). Four lanes, used by the AVX2 build.
SV_INLINE bool AllAbove(const double* p, int n, double limit) {
  // Four running minima, so the loop does not wait on one chain of them.
  v4d low[4];
  for (auto& l : low) l = Splat<v4d>(limit * 2);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    for (int j = 0; j < 4; ++j) {
      const v4d a = Abs(LoadU<v4d>(p + i + 4 * j));
      low[j] = a < low[j] ? a : low[j];
    }
  }
  for (; i + 4 <= n; i += 4) {
    const v4d a = Abs(LoadU<v4d>(p + i));
    low[0] = a < low[0] ? a : low[0];
  }
  for (int j = 1; j < 4; ++j) low[0] = low[j] < low[0] ? low[j] : low[0];
  bool above = low[0][0] > limit && low[0][1] > limit && low[0][2] > limit && low[0][3] > limit;
  for (; i < n; ++i) above &= std::fabs(p[i]) > limit;
  return above;
}

// No tiny value: a quick look first, which only fails with values near 0.
SV_INLINE bool NoneTiny(const double* p, int n, double limit) {
  return AllAbove(p, n, limit) || !AnyTiny(p, n, limit);
}

// The guards change a value only when it is tiny, which happens while a
// signal dies away and hardly ever with sound present. So a block first runs
// without them; if any value they look at turned out tiny, it runs again
// from the same state with them, and the next blocks keep them until a
// block has no tiny value. `guarded` carries that choice between calls.
template <typename V, int S, bool kTryUnguarded, bool kA = true, typename Fir, typename X>
SV_INLINE void ACRun(Fir fir, X x, double* oa, double* oc, int m, V* y, V& w2, V& w1, V& v2, V& v1,
                     int& guarded) {
  double vs[S * kChunk];
  if (kTryUnguarded && !guarded) {
    V ys[7];
    for (int k = 1; k <= 6; ++k) ys[k] = y[k];
    const V sw2 = w2, sw1 = w1, sv2 = v2, sv1 = v1;
    ACSteps<V, S, false, kA>(fir, x, oa, oc, vs, m, y, w2, w1, v2, v1);
    double first[S];
    StoreFrame<V, S>(first, sv1);
    if (!AnyTiny(first, S, kC_guard) && (!kA || NoneTiny(oa, S * m, kGuard)) &&
        NoneTiny(vs, S * m, kC_guard)) {
      return;
    }
    for (int k = 1; k <= 6; ++k) y[k] = ys[k];
    w2 = sw2;
    w1 = sw1;
    v2 = sv2;
    v1 = sv1;
  }
  // The last v of a block meets its guard in the next block; a run without
  // guards checks it there.
  guarded = ACSteps<V, S, true, kA>(fir, x, oa, oc, vs, m, y, w2, w1, v2, v1);
}

// Digital silence: while the A filter's state and the inputs its input part
// reads are all zero, its outputs are zero too and only the C sections need
// to run (their state keeps a constant and an alternating part after sound,
// from their poles at 1 and -1, which their zeros cancel).

// Whether `n` values are all zero (either sign); stops at the first group
// of eight that is not.
SV_INLINE bool AllZero(const double* p, int n) {
  std::uint64_t bits = 0;
  for (int i = 0; i < n; ++i) {
    std::uint64_t b;
    std::memcpy(&b, p + i, sizeof b);
    bits |= b << 1;
    if ((i & 7) == 7 && bits != 0) return false;
  }
  return bits == 0;
}

// Whether the A input part of the block [start, start + m) of `in` reads only
// zeros: the block itself and the kHist inputs before it (from the history
// `nals` at the start of a call).
SV_INLINE bool SilentInput(const double* nals, const double* in, int start, int m) {
  if (!AllZero(in + start, m)) return false;
  return start < kHist ? AllZero(nals, kHist + 1) && AllZero(in, start)
                       : AllZero(in + start - kHist, kHist);
}

template <typename V>
SV_INLINE bool ZeroHistory(const V* y) {
  double h[6 * sizeof(V) / sizeof(double)];
  std::memcpy(h, y + 1, sizeof h);
  return AllZero(h, static_cast<int>(sizeof h / sizeof(double)));
}

// The A filter's input part for the block [start, start + m) of `in`, read
// in place; only the first frames of a call, whose taps reach into the
// channel's history `nals`, go through a small copy. (Copying every block
// first costs more: the sums would read values still on their way to
// memory.)
template <typename W>
SV_INLINE void AFirInPlace(const double* nals, const double* in, double* fir, int start, int m) {
  if (start >= kHist) {
    AFir<W>(in + start - kHist, fir, m);
    return;
  }
  constexpr int kStage = 16;
  double stage[kHist + kStage];
  const int q = m < kStage ? m : kStage;
  for (int j = 0; j < kHist; ++j) stage[kHist - 1 - j] = nals[j];
  std::memcpy(stage + kHist, in, sizeof(double) * static_cast<unsigned>(q));
  AFir<W>(stage, fir, q);
  if (m > q) AFir<W>(in + q - kHist, fir + q, m - q);
}

// The channel's input history after `n` frames of `in`.
SV_INLINE void StoreInputHistory(double* nals, const double* in, int n) {
  // From the oldest slot down: a slot still to come from the old history
  // reads a lower slot, which is not yet overwritten.
  for (int k = kHist; k >= 0; --k) nals[k] = k < n ? in[n - 1 - k] : nals[k - n];
}

// One channel; V is double or a two-lane vector holding it twice.
template <bool kTryUnguarded, typename W, typename V>
SV_INLINE void ACFilterRawImpl(FilterState s, const double* in, double* outA, double* outC, int n) {
  auto lane0 = [](V v) {
    if constexpr (std::is_same_v<V, double>) {
      return v;
    } else {
      return v[0];
    }
  };
  double fir[kChunk];
  V y[7];
  for (int k = 0; k < 6; ++k) y[k + 1] = Splat<V>(s.altRess[k]);
  V w2 = Splat<V>(s.cState[0]), w1 = Splat<V>(s.cState[1]), v2 = Splat<V>(s.cState[2]),
    v1 = Splat<V>(s.cState[3]);
  for (int start = 0; start < n; start += kChunk) {
    const int m = n - start < kChunk ? n - start : kChunk;
    if (ZeroHistory(y) && SilentInput(s.nals, in, start, m)) {
      std::memset(outA + start, 0, sizeof(double) * static_cast<unsigned>(m));
      ACRun<V, 1, kTryUnguarded, false>(Channel{fir}, Channel{in + start}, nullptr, outC + start, m,
                                        y, w2, w1, v2, v1, *s.guarded);
      continue;
    }
    AFirInPlace<W>(s.nals, in, fir, start, m);
    ACRun<V, 1, kTryUnguarded>(Channel{fir}, Channel{in + start}, outA + start, outC + start, m, y,
                               w2, w1, v2, v1, *s.guarded);
  }
  if (n > 0) StoreInputHistory(s.nals, in, n);
  for (int k = 0; k < 6; ++k) s.altRess[k] = lane0(y[k + 1]);
  s.cState[0] = lane0(w2);
  s.cState[1] = lane0(w1);
  s.cState[2] = lane0(v2);
  s.cState[3] = lane0(v1);
}

// Two channels, each read from its own array, the outputs as interleaved
// pairs: each step runs both channels' A and C recursions in two-lane
// vectors.
template <bool kTryUnguarded, typename W>
SV_INLINE void ACFilterRaw2Impl(FilterState s1, FilterState s2, const double* in1,
                                const double* in2, double* outA, double* outC, int frames) {
  double fir1[kChunk], fir2[kChunk];
  v2d y[7];
  for (int k = 0; k < 6; ++k) y[k + 1] = v2d{s1.altRess[k], s2.altRess[k]};
  v2d w2{s1.cState[0], s2.cState[0]}, w1{s1.cState[1], s2.cState[1]};
  v2d v2{s1.cState[2], s2.cState[2]}, v1{s1.cState[3], s2.cState[3]};
  for (int start = 0; start < frames; start += kChunk) {
    const int m = frames - start < kChunk ? frames - start : kChunk;
    if (ZeroHistory(y) && SilentInput(s1.nals, in1, start, m) &&
        SilentInput(s2.nals, in2, start, m)) {
      std::memset(outA + 2 * start, 0, sizeof(double) * static_cast<unsigned>(2 * m));
      ACRun<v2d, 2, kTryUnguarded, false>(Split{fir1, fir2}, Split{in1 + start, in2 + start},
                                          nullptr, outC + 2 * start, m, y, w2, w1, v2, v1,
                                          *s1.guarded);
      continue;
    }
    AFirInPlace<W>(s1.nals, in1, fir1, start, m);
    AFirInPlace<W>(s2.nals, in2, fir2, start, m);
    ACRun<v2d, 2, kTryUnguarded>(Split{fir1, fir2}, Split{in1 + start, in2 + start},
                                 outA + 2 * start, outC + 2 * start, m, y, w2, w1, v2, v1,
                                 *s1.guarded);
  }
  if (frames > 0) {
    StoreInputHistory(s1.nals, in1, frames);
    StoreInputHistory(s2.nals, in2, frames);
  }
  for (int k = 0; k < 6; ++k) {
    s1.altRess[k] = y[k + 1][0];
    s2.altRess[k] = y[k + 1][1];
  }
  const v2d state[4] = {w2, w1, v2, v1};
  for (int k = 0; k < 4; ++k) {
    s1.cState[k] = state[k][0];
    s2.cState[k] = state[k][1];
  }
}

// ---- level windows ----

template <typename V>
SV_INLINE void SquaresImpl(const double* x, double g2, double* out, int n) {
  constexpr int kW = sizeof(V) / sizeof(double);
  int i = 0;
  for (; i + kW <= n; i += kW) {
    const V a = LoadU<V>(x + i);
    StoreU(out + i, a * a * Splat<V>(g2));
  }
  for (; i < n; ++i) out[i] = x[i] * x[i] * g2;
}

SV_INLINE v2d EnergyTerms(v2d s);
SV_INLINE v4d EnergyTerms(v4d s);

// What the RMS ring takes: the Leq stream's squares, or with kMix channel
// 1's Leq and channel 2's peak stream as pairs (one blend).
template <bool kMix, typename V>
SV_INLINE V RmsValue(V sp, V sl) {
  if constexpr (!kMix) {
    return sl;
  } else if constexpr (sizeof(V) == 2 * sizeof(double)) {
    return __builtin_shuffle(sl, sp, v2i{0, 3});
  } else {
    return __builtin_shuffle(sl, sp, v4i{0, 5, 2, 7});
  }
}

template <typename V, bool kMix>
SV_INLINE void StreamSquaresImpl(const double* peak, double peakG2, const double* leq, double leqG2,
                                 double* sqPeak, double* rms, int n, double* peakSums,
                                 double* leqSums, double* energySums, double* rmsLeaving) {
  constexpr int kW = sizeof(V) / sizeof(double);
  V accP = Splat<V>(0.0), accL = Splat<V>(0.0), accE = Splat<V>(0.0), accR = Splat<V>(0.0);
  int i = 0;
  for (; i + kW <= n; i += kW) {
    const V p = LoadU<V>(peak + i), l = LoadU<V>(leq + i);
    const V sp = p * p * Splat<V>(peakG2), sl = l * l * Splat<V>(leqG2);
    StoreU(sqPeak + i, sp);
    accR += LoadU<V>(rms + i);
    StoreU(rms + i, RmsValue<kMix>(sp, sl));
    accP += sp;
    accL += sl;
    accE += EnergyTerms(sl);
  }
  if (i < n) {
    // The rest padded with zeros, which add nothing.
    double p[kW] = {}, l[kW] = {}, r[kW] = {};
    for (int j = 0; i + j < n; ++j) {
      p[j] = peak[i + j];
      l[j] = leq[i + j];
      r[j] = rms[i + j];
    }
    const V vp = LoadU<V>(p), vl = LoadU<V>(l);
    const V sp = vp * vp * Splat<V>(peakG2), sl = vl * vl * Splat<V>(leqG2);
    double outP[kW], outR[kW];
    StoreU(outP, sp);
    StoreU(outR, RmsValue<kMix>(sp, sl));
    for (int j = 0; i + j < n; ++j) {
      sqPeak[i + j] = outP[j];
      rms[i + j] = outR[j];
    }
    accR += LoadU<V>(r);
    accP += sp;
    accL += sl;
    accE += EnergyTerms(sl);
  }
  for (int k = 0; k < 2; ++k) peakSums[k] = leqSums[k] = energySums[k] = rmsLeaving[k] = 0;
  for (int l = 0; l < kW; ++l) {
    peakSums[l % 2] += accP[l];
    leqSums[l % 2] += accL[l];
    energySums[l % 2] += accE[l];
    rmsLeaving[l % 2] += accR[l];
  }
}

// Eight elements a step in accumulators of four lanes, whatever the vector
// width, so both builds add in the same order; lanes 0 and 2 hold the even
// elements.
template <typename V, typename F>
SV_INLINE void PairSums(const double* x, int n, double* sums, F term) {
  constexpr int kW = sizeof(V) / sizeof(double);
  constexpr int kV = 8 / kW;
  V acc[kV];
  for (int j = 0; j < kV; ++j) acc[j] = Splat<V>(0.0);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    for (int j = 0; j < kV; ++j) acc[j] += term(LoadU<V>(x + i + j * kW));
  }
  if (i < n) {
    double tail[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(tail, x + i, sizeof(double) * static_cast<unsigned>(n - i));
    for (int j = 0; j < kV; ++j) acc[j] += term(LoadU<V>(tail + j * kW));
  }
  double lane[8];
  for (int j = 0; j < kV; ++j) StoreU(lane + j * kW, acc[j]);
  sums[0] = (lane[0] + lane[4]) + (lane[2] + lane[6]);
  sums[1] = (lane[1] + lane[5]) + (lane[3] + lane[7]);
}

struct Plain {
  template <typename V>
  SV_INLINE V operator()(V v) const {
    return v;
  }
};

// Running sum over d[i] = sq[i] - leaving[i] with the largest value. A
// vector of d becomes its inclusive prefix sums (per channel), the running
// total is added to all lanes at once, and the total moves on by the last
// prefix, so the chain from vector to vector is one addition.
template <int kLanes>
SV_INLINE v4d Prefix(v4d d) {
  const v4d z = Splat<v4d>(0.0);
  if (kLanes == 1) d += __builtin_shuffle(z, d, v4i{0, 4, 5, 6});
  return d + __builtin_shuffle(z, d, v4i{0, 1, 4, 5});
}
template <int kLanes>
SV_INLINE v4d Last(v4d p) {
  return kLanes == 1 ? __builtin_shuffle(p, v4i{3, 3, 3, 3})
                     : __builtin_shuffle(p, v4i{2, 3, 2, 3});
}
template <int kLanes>
SV_INLINE v2d Prefix(v2d d) {
  return kLanes == 1 ? d + __builtin_shuffle(Splat<v2d>(0.0), d, v2i{0, 2}) : d;
}
template <int kLanes>
SV_INLINE v2d Last(v2d p) {
  return kLanes == 1 ? __builtin_shuffle(p, v2i{1, 1}) : p;
}

template <typename V, int kLanes>
SV_INLINE void RunningSegment(const double* sq, const double* leave, int n, V& total, V& top) {
  constexpr int kW = sizeof(V) / sizeof(double);
  int i = 0;
  for (; i + kW <= n; i += kW) {
    const V p = Prefix<kLanes>(LoadU<V>(sq + i) - LoadU<V>(leave + i));
    const V run = total + p;
    top = run > top ? run : top;
    total += Last<kLanes>(p);
  }
  for (; i < n; ++i) {
    // One element at a time: every lane of its channel.
    const int lane = kLanes == 1 ? 0 : i % 2;
    const double run = total[lane] + (sq[i] - leave[i]);
    for (int l = lane; l < kW; l += kLanes) {
      total[l] = run;
      top[l] = run > top[l] ? run : top[l];
    }
  }
}

template <typename V>
SV_INLINE double RunningMaxImpl(const double* sq, const double* head, int headLen, int lag, int n,
                                double* running, double max) {
  constexpr int kW = sizeof(V) / sizeof(double);
  V total = Splat<V>(*running), top = Splat<V>(max);
  RunningSegment<V, 1>(sq, head, headLen, total, top);
  if (n > headLen) RunningSegment<V, 1>(sq + headLen, sq + headLen - lag, n - headLen, total, top);
  *running = total[0];
  double m = top[0];
  for (int l = 1; l < kW; ++l) m = top[l] > m ? top[l] : m;
  return m;
}

template <typename V>
SV_INLINE void RunningMaxPairsImpl(const double* sq, const double* head, int headLen, int lag,
                                   int n, double* running, double* max) {
  constexpr int kW = sizeof(V) / sizeof(double);
  V total, top;
  for (int l = 0; l < kW; ++l) {
    total[l] = running[l % 2];
    top[l] = max[l % 2];
  }
  RunningSegment<V, 2>(sq, head, headLen, total, top);
  if (n > headLen) RunningSegment<V, 2>(sq + headLen, sq + headLen - lag, n - headLen, total, top);
  running[0] = total[0];
  running[1] = total[1];
  for (int l = 0; l < kW; ++l) max[l % 2] = top[l] > max[l % 2] ? top[l] : max[l % 2];
}

// Largest window sum of a short window, each window summed afresh: for a
// window of a few samples that costs less than moving a running sum, and
// no rounding carries over from one window to the next. Element e of `sq`
// belongs to frame e / lanes and channel e % lanes; elements before the
// first come from `prev`, the previous `window` frames in order.
template <typename V, int kWindow>
SV_INLINE void ShortWindowMaxOf(const double* sq, const double* prev, int lanes, int n,
                                double* max) {
  constexpr int kW = sizeof(V) / sizeof(double);
  const int values = lanes * n, prevValues = lanes * kWindow;
  auto plainSum = [&](int e) {
    double sum = 0;
    for (int j = 0; j < kWindow; ++j) {
      const int at = e - j * lanes;
      sum += at >= 0 ? sq[at] : prev[prevValues + at];
    }
    return sum;
  };
  // Windows reaching into `prev`, one at a time.
  const int inside = std::min(values, lanes * (kWindow - 1));
  for (int e = 0; e < inside; ++e) max[e % lanes] = std::max(max[e % lanes], plainSum(e));
  // Two maxima side by side, so no vector waits for the one before.
  V top0 = Splat<V>(0.0), top1 = Splat<V>(0.0);
  int e = inside;
  for (; e + 2 * kW <= values; e += 2 * kW) {
    V sum0 = LoadU<V>(sq + e), sum1 = LoadU<V>(sq + e + kW);
    for (int j = 1; j < kWindow; ++j) {
      sum0 += LoadU<V>(sq + e - j * lanes);
      sum1 += LoadU<V>(sq + e + kW - j * lanes);
    }
    top0 = sum0 > top0 ? sum0 : top0;
    top1 = sum1 > top1 ? sum1 : top1;
  }
  top0 = top1 > top0 ? top1 : top0;
  for (; e < values; ++e) max[e % lanes] = std::max(max[e % lanes], plainSum(e));
  for (int l = 0; l < kW; ++l) max[l % lanes] = std::max(max[l % lanes], top0[l]);
}

template <typename V>
SV_INLINE void ShortWindowMaxImpl(const double* sq, const double* prev, int window, int lanes,
                                  int n, double* max) {
  switch (window) {
    case 1:
      return ShortWindowMaxOf<V, 1>(sq, prev, lanes, n, max);
    case 2:
      return ShortWindowMaxOf<V, 2>(sq, prev, lanes, n, max);
    case 3:
      return ShortWindowMaxOf<V, 3>(sq, prev, lanes, n, max);
    default:
      return ShortWindowMaxOf<V, 4>(sq, prev, lanes, n, max);
  }
}

// The energy term s^(1+eps), eps = 10/q - 1 ~ 0.00343, of a squared sample
// s = 2^e * z with z in [sqrt(1/2), sqrt(2)): s * 2^(eps * e) * z^eps. The
// first factor comes from a table by the exponent, the second from one
// polynomial in z. A term is off by less than 4.4e-9 relative (the
// polynomial's error).
//
// Adding kNormOffset to the bits of s carries into the exponent field
// exactly when the mantissa is at least sqrt(2); the exponent field then
// holds e + 1023 and the low bits plus the bits of sqrt(1/2) give z. The
// sum stays below 2^63 for any s >= 0, so a logical shift extracts e.
constexpr std::int64_t kSqrtHalfBits = 0x3FE6A09E667F3BCD;
constexpr std::int64_t kNormOffset = 0x3FF0000000000000 - kSqrtHalfBits;
constexpr std::int64_t kMantMask = 0x000FFFFFFFFFFFFF;
// z^eps on [sqrt(1/2), sqrt(2)), minimax in z (Remez), relative error
// 4.4e-9 when evaluated in doubles.
constexpr double kMantPoly[7] = {0.991602140703027,    0.02047093856172415,   -0.02525554847650016,
                                 0.021961279827980646, -0.011969050323362316, 0.0036755245376478393,
                                 -0.000485288257523453};

// 2^(eps * (b - 1023)) for every biased exponent b.
struct ExponentPowers {
  double v[2048];
  ExponentPowers() {
    const long double eps = 10.0L * std::log10(2.0L) / 3.0L - 1.0L;
    for (int i = 0; i < 2048; ++i) v[i] = static_cast<double>(std::exp2(eps * (i - 1023)));
  }
};
const ExponentPowers kExponentPowers;

template <typename V>
SV_INLINE V MantissaPower(V z) {
  V q = Splat<V>(kMantPoly[6]);
  for (int j = 5; j >= 0; --j) q = q * z + Splat<V>(kMantPoly[j]);
  return q;
}

// Two lanes with SSE2: maxpd returns its second operand for NaN, so NaN
// and anything below zero become +0, which gives a zero term.
SV_INLINE v2d EnergyTerms(v2d sv) {
  const __m128d s = _mm_max_pd((__m128d)sv, _mm_setzero_pd());
  const __m128i bits = _mm_add_epi64(_mm_castpd_si128(s), _mm_set1_epi64x(kNormOffset));
  const __m128i biased = _mm_srli_epi64(bits, 52);
  const v2d z = (v2d)_mm_add_epi64(_mm_and_si128(bits, _mm_set1_epi64x(kMantMask)),
                                   _mm_set1_epi64x(kSqrtHalfBits));
  const double* table = kExponentPowers.v;
  const __m128d powers =
      _mm_loadh_pd(_mm_load_sd(table + _mm_cvtsi128_si64(biased)),
                   table + _mm_cvtsi128_si64(_mm_unpackhi_epi64(biased, biased)));
  return (v2d)s * ((v2d)powers * MantissaPower(z));
}

// Four lanes, in the AVX2 build.
SV_INLINE v4d EnergyTerms(v4d sv) {
  using VU = std::uint64_t __attribute__((vector_size(32)));
  const v4d s = sv > Splat<v4d>(0.0) ? sv : Splat<v4d>(0.0);
  const v4i bits = (v4i)s + kNormOffset;
  const v4i biased = (v4i)((VU)bits >> 52);
  const v4d z = (v4d)((bits & kMantMask) + kSqrtHalfBits);
  const double* table = kExponentPowers.v;
  const v4d powers{table[biased[0]], table[biased[1]], table[biased[2]], table[biased[3]]};
  return s * (powers * MantissaPower(z));
}

// ---- IEC class-1 weighting and the exponential time weightings ----

// The state of one channel (or of a pair, one per lane) as IecStep keeps
// it: the last two inputs and each section's last two outputs.
// One channel: the two high-pass sections as doubles and the two fitted
// sections of A and C side by side in the lanes of F ({A, C}): A's takes
// the output of the second high-pass, C's that of the first.
template <typename H>
struct IecLanes;
template <>
struct IecLanes<double> {
  using F = v2d;
  static SV_INLINE F Concat(double a, double b) { return F{a, b}; }
  static SV_INLINE double Lo(F f) { return f[0]; }
  static SV_INLINE double Hi(F f) { return f[1]; }
};

// n*: the newest earlier values, o*: the ones before them (two frames back).
template <typename H>
struct IecState {
  using L = IecLanes<H>;
  using F = typename L::F;
  H nx, ox, nu, ou, nv, ov;
  F nin, oin;  // the fitted sections' inputs {v, u}
  F no, oo;    // their outputs {a, c}
  // Slots of kIecStateSize, per channel: x1 x2 u1 u2 v1 v2 a1 a2 c1 c2.
  template <typename Get>
  SV_INLINE void Load(Get get) {
    nx = get(0), ox = get(1), nu = get(2), ou = get(3), nv = get(4), ov = get(5);
    nin = L::Concat(nv, nu);
    oin = L::Concat(ov, ou);
    no = L::Concat(get(6), get(8));
    oo = L::Concat(get(7), get(9));
  }
  template <typename Put>
  SV_INLINE void Store(Put put) const {
    put(0, nx), put(1, ox), put(2, nu), put(3, ou), put(4, nv), put(5, ov);
    put(6, L::Lo(no)), put(7, L::Lo(oo)), put(8, L::Hi(no)), put(9, L::Hi(oo));
  }
};

template <typename H>
struct IecTaps {
  using F = typename IecLanes<H>::F;
  H h1a1, h1a2, h2a1, h2a2;
  F a1, a2, b1, b2;  // {A, C} of the fitted sections
  explicit IecTaps(const IecCoefficients& k)
      : h1a1(Splat<H>(k.hp1a1)),
        h1a2(Splat<H>(k.hp1a2)),
        h2a1(Splat<H>(k.hp23a1)),
        h2a2(Splat<H>(k.hp23a2)),
        a1(IecLanes<H>::Concat(Splat<H>(k.lpAa1), Splat<H>(k.lpCa1))),
        a2(IecLanes<H>::Concat(Splat<H>(k.lpAa2), Splat<H>(k.lpCa2))),
        b1(IecLanes<H>::Concat(Splat<H>(k.lpAb1), Splat<H>(k.lpCb1))),
        b2(IecLanes<H>::Concat(Splat<H>(k.lpAb2), Splat<H>(k.lpCb2))) {}
};

// One frame: the values two frames back (o*) take this frame's, so two
// frames in a row swap the roles and no value moves between registers.
// Each recursion adds its newest output last, so the chain from frame to
// frame is one multiply-add per section; every other term is one
// multiply-add too (the work of a frame is what bounds the loop).
//
// The two high-pass sections of a frame: u after the first, v after the
// second (the caller moves the histories on).
template <typename H, typename Taps>
SV_INLINE void IecHighPasses(const Taps& t, H x, H nx, H ox, H nu, H ou, H nv, H ov, H& u, H& v) {
  const H two = Splat<H>(2.0);
  const H d = (x - two * nx) + ox;
  u = (d - t.h1a2 * ou) - t.h1a1 * nu;
  const H e = (u - two * nu) + ou;
  v = (e - t.h2a2 * ov) - t.h2a1 * nv;
}

template <typename H, typename F>
SV_INLINE F IecStep(const IecTaps<H>& t, H x, H nx, H& ox, H nu, H& ou, H nv, H& ov, F nin, F& oin,
                    F no, F& oo) {
  H u, v;
  IecHighPasses(t, x, nx, ox, nu, ou, nv, ov, u, v);
  const F in = IecLanes<H>::Concat(v, u);
  const F o = (((in + t.b1 * nin) + t.b2 * oin) - t.a2 * oo) - t.a1 * no;
  ox = x;
  ou = u;
  ov = v;
  oin = in;
  oo = o;
  return o;
}

// `n` frames: in(i) gives frame i's input, out(i, o) takes its outputs.
template <typename H, typename In, typename Out>
SV_INLINE void IecRun(const IecTaps<H>& t, IecState<H>& s, int n, In in, Out out) {
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    out(i, IecStep(t, in(i), s.nx, s.ox, s.nu, s.ou, s.nv, s.ov, s.nin, s.oin, s.no, s.oo));
    out(i + 1, IecStep(t, in(i + 1), s.ox, s.nx, s.ou, s.nu, s.ov, s.nv, s.oin, s.nin, s.oo, s.no));
  }
  if (i < n) {
    out(i, IecStep(t, in(i), s.nx, s.ox, s.nu, s.ou, s.nv, s.ov, s.nin, s.oin, s.no, s.oo));
    std::swap(s.nx, s.ox);
    std::swap(s.nu, s.ou);
    std::swap(s.nv, s.ov);
    std::swap(s.nin, s.oin);
    std::swap(s.no, s.oo);
  }
}

SV_INLINE void IecFilterImpl(const IecCoefficients& k, double* state, const double* in,
                             double* outA, double* outC, int n) {
  const IecTaps<double> t(k);
  IecState<double> s;
  s.Load([&](int i) { return state[i]; });
  IecRun(
      t, s, n, [&](int i) { return in[i]; },
      [&](int i, v2d o) {
        outA[i] = o[0];
        outC[i] = o[1];
      });
  s.Store([&](int i, double v) { state[i] = v; });
}

// Pairs: every section in two lanes (one per channel), the two fitted
// sections each in its own vector (four-lane shuffles cost more than they
// save, and the portable build has no four-lane registers).
struct IecPairState {
  v2d nx, ox, nu, ou, nv, ov, na, oa, nc, oc;
};

// The taps splatted once: used from registers or memory operands, never
// splatted again inside the loop.
struct IecPairTaps {
  v2d h1a1, h1a2, h2a1, h2a2, aa1, aa2, ab1, ab2, ca1, ca2, cb1, cb2;
  explicit IecPairTaps(const IecCoefficients& k)
      : h1a1(Splat<v2d>(k.hp1a1)),
        h1a2(Splat<v2d>(k.hp1a2)),
        h2a1(Splat<v2d>(k.hp23a1)),
        h2a2(Splat<v2d>(k.hp23a2)),
        aa1(Splat<v2d>(k.lpAa1)),
        aa2(Splat<v2d>(k.lpAa2)),
        ab1(Splat<v2d>(k.lpAb1)),
        ab2(Splat<v2d>(k.lpAb2)),
        ca1(Splat<v2d>(k.lpCa1)),
        ca2(Splat<v2d>(k.lpCa2)),
        cb1(Splat<v2d>(k.lpCb1)),
        cb2(Splat<v2d>(k.lpCb2)) {}
};

SV_INLINE void IecPairStep(const IecPairTaps& t, v2d x, v2d nx, v2d& ox, v2d nu, v2d& ou, v2d nv,
                           v2d& ov, v2d na, v2d& oa, v2d nc, v2d& oc) {
  v2d u, v;
  IecHighPasses(t, x, nx, ox, nu, ou, nv, ov, u, v);
  const v2d a = (((v + t.ab1 * nv) + t.ab2 * ov) - t.aa2 * oa) - t.aa1 * na;
  const v2d c = (((u + t.cb1 * nu) + t.cb2 * ou) - t.ca2 * oc) - t.ca1 * nc;
  ox = x;
  ou = u;
  ov = v;
  oa = a;
  oc = c;
}

SV_INLINE void IecFilter2Impl(const IecCoefficients& coefficients, double* state1, double* state2,
                              const double* in1, const double* in2, double* outA, double* outC,
                              int frames) {
  const IecPairTaps k(coefficients);
  auto get = [&](int i) { return v2d{state1[i], state2[i]}; };
  IecPairState s{get(0), get(1), get(2), get(3), get(4), get(5), get(6), get(7), get(8), get(9)};
  auto store = [&](int i, v2d a, v2d c) {
    StoreU(outA + 2 * i, a);
    StoreU(outC + 2 * i, c);
  };
  int i = 0;
  for (; i + 2 <= frames; i += 2) {
    IecPairStep(k, v2d{in1[i], in2[i]}, s.nx, s.ox, s.nu, s.ou, s.nv, s.ov, s.na, s.oa, s.nc, s.oc);
    store(i, s.oa, s.oc);
    IecPairStep(k, v2d{in1[i + 1], in2[i + 1]}, s.ox, s.nx, s.ou, s.nu, s.ov, s.nv, s.oa, s.na,
                s.oc, s.nc);
    store(i + 1, s.na, s.nc);
  }
  if (i < frames) {
    IecPairStep(k, v2d{in1[i], in2[i]}, s.nx, s.ox, s.nu, s.ou, s.nv, s.ov, s.na, s.oa, s.nc, s.oc);
    store(i, s.oa, s.oc);
    std::swap(s.nx, s.ox);
    std::swap(s.nu, s.ou);
    std::swap(s.nv, s.ov);
    std::swap(s.na, s.oa);
    std::swap(s.nc, s.oc);
  }
  const v2d out[kIecStateSize] = {s.nx, s.ox, s.nu, s.ou, s.nv, s.ov, s.na, s.oa, s.nc, s.oc};
  for (int j = 0; j < kIecStateSize; ++j) {
    state1[j] = out[j][0];
    state2[j] = out[j][1];
  }
}

// The exponential detectors y[n] = c y[n-1] + w s[n] (w = 1 - c), F and S
// of each channel side by side in the lanes of V (mono: {F, S}; pairs:
// {F1, F2, S1, S2}). One step per sample waits a multiply-add's latency
// each sample; four steps ahead,
//   y[n] = c^4 y[n-4] + u4[n],  u4[n] = c^2 u2[n-2] + u2[n],
//   u2[n] = c u1[n-1] + u1[n],   u1[n] = w s[n],
// gives four chains that run side by side, each value still exact (only its
// rounding differs). The first four frames of a call, whose terms reach
// before it, and the last ones go one step at a time. Sums and maxima keep
// one accumulator per chain, so they do not wait on each other either.
// The raw squares a[i]^2; their factor g2 goes into w and into the sums
// afterwards.
struct MonoSquares {
  const double* a;
  SV_INLINE v2d operator()(int i) const { return Splat<v2d>(a[i] * a[i]); }
};
template <typename V>
struct PairSquares {
  const double* a;
  SV_INLINE V operator()(int i) const {
    const v2d x = LoadU<v2d>(a + 2 * i);
    const v2d s = x * x;
    if constexpr (sizeof(V) == sizeof(v2d)) {
      return s;
    } else {
      return V{s[0], s[1], s[0], s[1]};
    }
  }
};

template <typename V>
SV_INLINE V Max(V a, V b) {
  return a > b ? a : b;
}

template <typename V, typename Squares>
SV_INLINE void DetectorRun(Squares sq, double g2, int n, V c, V& y, V& top, V& sum) {
  const V w = (Splat<V>(1.0) - c) * Splat<V>(g2);
  int i = 0;
  if (n >= 8) {
    const V c2 = c * c, c4 = c2 * c2;
    V yk[4], tops[4], sums[4];
    V u1 = Splat<V>(0.0), u2a = Splat<V>(0.0), u2b = Splat<V>(0.0);
    for (; i < 4; ++i) {
      const V s = sq(i);
      const V u1n = w * s;
      const V u2n = c * u1 + u1n;  // frames 0 and 1: unused
      y = c * y + u1n;
      yk[i] = y;
      tops[i] = Max(top, y);
      sums[i] = i == 0 ? sum + s : s;
      u1 = u1n;
      u2a = u2b;
      u2b = u2n;
    }
    for (; i + 4 <= n; i += 4) {
#pragma GCC unroll 4
      for (int j = 0; j < 4; ++j) {
        const V s = sq(i + j);
        sums[j] += s;
        const V u1n = w * s;
        const V u2n = c * u1 + u1n;
        yk[j] = c4 * yk[j] + (c2 * u2a + u2n);
        tops[j] = Max(tops[j], yk[j]);
        u1 = u1n;
        u2a = u2b;
        u2b = u2n;
      }
    }
    y = yk[3];  // frame i - 1
    top = Max(Max(tops[0], tops[1]), Max(tops[2], tops[3]));
    sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
  }
  for (; i < n; ++i) {
    const V s = sq(i);
    sum += s;
    y = c * y + w * s;
    top = Max(top, y);
  }
}

// MonoV/PairV: the vector types one channel's {F, S} and a pair's four
// chains run in (v2d and v4d).
template <typename PairV>
SV_INLINE void ExpDetectorsImpl(const double* a, double g2, int lanes, int n,
                                const DetectorCoefficients& k, double* state, double* maxima,
                                double* sums) {
  if (lanes == 1) {
    const v2d c = {k.cFast, k.cSlow};
    v2d y = {state[0], state[1]}, top = {maxima[0], maxima[1]}, sum = Splat<v2d>(0.0);
    DetectorRun(MonoSquares{a}, g2, n, c, y, top, sum);
    state[0] = y[0];
    state[1] = y[1];
    maxima[0] = top[0];
    maxima[1] = top[1];
    sums[0] += sum[0] * g2;
    return;
  }
  if constexpr (sizeof(PairV) == sizeof(v4d)) {
    const v4d c = {k.cFast, k.cFast, k.cSlow, k.cSlow};
    v4d y = {state[0], state[1], state[2], state[3]};
    v4d top = {maxima[0], maxima[1], maxima[2], maxima[3]};
    v4d sum = Splat<v4d>(0.0);
    DetectorRun(PairSquares<v4d>{a}, g2, n, c, y, top, sum);
    for (int l = 0; l < 4; ++l) {
      state[l] = y[l];
      maxima[l] = top[l];
    }
    sums[0] += sum[0] * g2;
    sums[1] += sum[1] * g2;
  } else {
    // Two vectors of two lanes: F of both channels, S of both.
    const v2d cf = Splat<v2d>(k.cFast), cs = Splat<v2d>(k.cSlow);
    v2d yf = {state[0], state[1]}, ys = {state[2], state[3]};
    v2d tf = {maxima[0], maxima[1]}, ts = {maxima[2], maxima[3]};
    v2d sum = Splat<v2d>(0.0), unused = Splat<v2d>(0.0);
    DetectorRun(PairSquares<v2d>{a}, g2, n, cf, yf, tf, sum);
    DetectorRun(PairSquares<v2d>{a}, g2, n, cs, ys, ts, unused);
    state[0] = yf[0];
    state[1] = yf[1];
    state[2] = ys[0];
    state[3] = ys[1];
    maxima[0] = tf[0];
    maxima[1] = tf[1];
    maxima[2] = ts[0];
    maxima[3] = ts[1];
    sums[0] += sum[0] * g2;
    sums[1] += sum[1] * g2;
  }
}

// Four frames a step in vectors of the build's width; with pairs, lanes 0
// and 2 of a vector are channel 1.
template <typename V, int kCLanes>
SV_INLINE void ChannelSumsOf(const double* c, double cG2, const double* z, int n, double clipSquare,
                             double* sums, std::int64_t* clipped) {
  constexpr int kW = sizeof(V) / sizeof(double);
  using VI = std::conditional_t<kW == 4, v4i, v2i>;
  // Two accumulators of each, so that no sum waits on its own last addition.
  V accC[2] = {Splat<V>(0.0), Splat<V>(0.0)}, accZ[2] = {Splat<V>(0.0), Splat<V>(0.0)};
  VI clips = VI{} - VI{};
  const V limit = Splat<V>(clipSquare);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
#pragma GCC unroll 8
    for (int j = 0; j < 8; j += kW) {
      const V zz = LoadU<V>(z + i + j);
      const V q = zz * zz;
      accZ[(j / kW) % 2] += q;
      clips -= (VI)(q > limit);
    }
#pragma GCC unroll 8
    for (int j = 0; j < 8 * kCLanes; j += kW) {
      const V cc = LoadU<V>(c + kCLanes * i + j);
      accC[(j / kW) % 2] += cc * cc;
    }
  }
  double sc = 0, sz = 0;
  std::int64_t nClip = 0;
  const V cAll = accC[0] + accC[1], zAll = accZ[0] + accZ[1];
  for (int l = 0; l < kW; ++l) {
    if (kCLanes == 1 || l % 2 == 0) sc += cAll[l];
    sz += zAll[l];
    nClip += clips[l];
  }
  for (; i < n; ++i) {
    const double c0 = c[kCLanes * i], q = z[i] * z[i];
    sc += c0 * c0;
    sz += q;
    nClip += q > clipSquare;
  }
  sums[0] += sc * cG2;
  sums[1] += sz;
  if (clipped) *clipped += nClip;
}

template <typename V>
SV_INLINE void ChannelSumsImpl(const double* c, int cLanes, double cG2, const double* z, int n,
                               double clipSquare, double* sums, std::int64_t* clipped) {
  if (cLanes == 2) {
    ChannelSumsOf<V, 2>(c, cG2, z, n, clipSquare, sums, clipped);
  } else {
    ChannelSumsOf<V, 1>(c, cG2, z, n, clipSquare, sums, clipped);
  }
}

// ---- the two builds ----

// TRY_UNGUARDED: whether blocks first run without the guards (worth it
// where the multiply-adds are fused; without that the guards cost less than
// the check). MONO_V: the type one channel's recursions run in.
#define SV_KERNEL_SET(SUFFIX, ATTR, V, TRY_UNGUARDED, MONO_V)                                     \
  ATTR void AFilter_##SUFFIX(double* nals, double* altRess, double aCon, double* p, int n) {      \
    AFilterImpl(nals, altRess, aCon, p, n);                                                       \
  }                                                                                               \
  ATTR void CFilter_##SUFFIX(double* cState, double gain, double* p, int n) {                     \
    CFilterImpl(cState, gain, p, n);                                                              \
  }                                                                                               \
  ATTR void ACFilterRaw_##SUFFIX(FilterState s, const double* in, double* outA, double* outC,     \
                                 int n) {                                                         \
    ACFilterRawImpl<TRY_UNGUARDED, V, MONO_V>(s, in, outA, outC, n);                              \
  }                                                                                               \
  ATTR void ACFilterRaw2_##SUFFIX(FilterState s1, FilterState s2, const double* in1,              \
                                  const double* in2, double* outA, double* outC, int frames) {    \
    ACFilterRaw2Impl<TRY_UNGUARDED, V>(s1, s2, in1, in2, outA, outC, frames);                     \
  }                                                                                               \
  ATTR void Squares_##SUFFIX(const double* x, double g2, double* out, int n) {                    \
    SquaresImpl<V>(x, g2, out, n);                                                                \
  }                                                                                               \
  ATTR void StreamSquares_##SUFFIX(const double* peak, double peakG2, const double* leq,          \
                                   double leqG2, double* sqPeak, double* rms, bool mix, int n,    \
                                   double* peakSums, double* leqSums, double* energySums,         \
                                   double* rmsLeaving) {                                          \
    if (mix) {                                                                                    \
      StreamSquaresImpl<V, true>(peak, peakG2, leq, leqG2, sqPeak, rms, n, peakSums, leqSums,     \
                                 energySums, rmsLeaving);                                         \
    } else {                                                                                      \
      StreamSquaresImpl<V, false>(peak, peakG2, leq, leqG2, sqPeak, rms, n, peakSums, leqSums,    \
                                  energySums, rmsLeaving);                                        \
    }                                                                                             \
  }                                                                                               \
  ATTR void SumPairs_##SUFFIX(const double* x, int n, double* sums) {                             \
    PairSums<V>(x, n, sums, Plain{});                                                             \
  }                                                                                               \
  ATTR double RunningMax_##SUFFIX(const double* sq, const double* head, int headLen, int lag,     \
                                  int n, double* running, double max) {                           \
    return RunningMaxImpl<V>(sq, head, headLen, lag, n, running, max);                            \
  }                                                                                               \
  ATTR void RunningMaxPairs_##SUFFIX(const double* sq, const double* head, int headLen, int lag,  \
                                     int n, double* running, double* max) {                       \
    RunningMaxPairsImpl<V>(sq, head, headLen, lag, n, running, max);                              \
  }                                                                                               \
  ATTR void ShortWindowMax_##SUFFIX(const double* sq, const double* prev, int window, int lanes,  \
                                    int n, double* max) {                                         \
    ShortWindowMaxImpl<V>(sq, prev, window, lanes, n, max);                                       \
  }                                                                                               \
  ATTR void IecFilter_##SUFFIX(const IecCoefficients& k, double* state, const double* in,         \
                               double* outA, double* outC, int n) {                               \
    IecFilterImpl(k, state, in, outA, outC, n);                                                   \
  }                                                                                               \
  ATTR void IecFilter2_##SUFFIX(const IecCoefficients& k, double* state1, double* state2,         \
                                const double* in1, const double* in2, double* outA, double* outC, \
                                int frames) {                                                     \
    IecFilter2Impl(k, state1, state2, in1, in2, outA, outC, frames);                              \
  }                                                                                               \
  ATTR void ExpDetectors_##SUFFIX(const double* a, double g2, int lanes, int n,                   \
                                  const DetectorCoefficients& k, double* state, double* maxima,   \
                                  double* sums) {                                                 \
    ExpDetectorsImpl<V>(a, g2, lanes, n, k, state, maxima, sums);                                 \
  }                                                                                               \
  ATTR void ChannelSums_##SUFFIX(const double* c, int cLanes, double cG2, const double* z, int n, \
                                 double clipSquare, double* sums, std::int64_t* clipped) {        \
    ChannelSumsImpl<V>(c, cLanes, cG2, z, n, clipSquare, sums, clipped);                          \
  }                                                                                               \
  constexpr EngineKernels kKernels_##SUFFIX = {                                                   \
      AFilter_##SUFFIX,         CFilter_##SUFFIX,       ACFilterRaw_##SUFFIX,                     \
      ACFilterRaw2_##SUFFIX,    IecFilter_##SUFFIX,     IecFilter2_##SUFFIX,                      \
      ExpDetectors_##SUFFIX,    ChannelSums_##SUFFIX,   Squares_##SUFFIX,                         \
      StreamSquares_##SUFFIX,   SumPairs_##SUFFIX,      RunningMax_##SUFFIX,                      \
      RunningMaxPairs_##SUFFIX, ShortWindowMax_##SUFFIX};

SV_KERNEL_SET(portable, , v2d, false, double)
#if defined(__x86_64__)
SV_KERNEL_SET(avx2, __attribute__((target("avx2,fma"))), v4d, true, v2d)
#endif

KernelPath Detect() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return KernelPath::Avx2;
#endif
  return KernelPath::Portable;
}

const EngineKernels* KernelsFor(KernelPath path) {
#if defined(__x86_64__)
  if (path == KernelPath::Avx2) return &kKernels_avx2;
#endif
  return &kKernels_portable;
}

struct Active {
  KernelPath path;
  const EngineKernels* kernels;
};

Active& ActiveState() {
  static Active active{Detect(), KernelsFor(Detect())};
  return active;
}

}  // namespace

KernelPath DetectedKernelPath() {
  static const KernelPath detected = Detect();
  return detected;
}

const EngineKernels& ActiveKernels() {
  return *ActiveState().kernels;
}
KernelPath ActiveKernelPath() {
  return ActiveState().path;
}

bool SelectKernelPath(KernelPath path) {
  if (path == KernelPath::Avx2 && DetectedKernelPath() != KernelPath::Avx2) return false;
  ActiveState() = Active{path, KernelsFor(path)};
  return true;
}

}  // namespace sv
