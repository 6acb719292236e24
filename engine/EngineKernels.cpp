#include "engine/EngineKernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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
  V v;
  for (unsigned i = 0; i < sizeof(V) / sizeof(double); ++i) v[i] = x;
  return v;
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
// branch back into a blend.
SV_INLINE double Guard(double y) {
  if (__builtin_expect(std::fabs(y) <= kGuard, 0)) {
    asm volatile("");
    return 0.0;
  }
  return y;
}

SV_INLINE v2d GuardRare2(v2d y) {
  const v2d a = y < 0 ? -y : y;
  const v2i small = a <= Splat<v2d>(kGuard);
  if (__builtin_expect((small[0] | small[1]) != 0, 0)) {
    asm volatile("");
    return (v2d)((v2i)y & ~small);
  }
  return y;
}

constexpr double kC_hpIn = 0.998040349847309;
constexpr double kC_hp1 = 1.99608069969462;
constexpr double kC_hp2 = 0.996080699694618;
constexpr double kC_lpIn = 0.366025407949341;
constexpr double kC_lp1 = 0.732050815898682;
constexpr double kC_lp2 = 0.267949184101318;

constexpr int kChunk = 256;
constexpr int kHist = 10;

// Input part of the A filter, vectorised over time: fir[i] for the samples
// hist[kHist + i], with hist[0..kHist) the inputs before them. Summed in tap
// order, inputs first.
SV_INLINE void AFir(const double* hist, double* fir, int m) {
  int i = 0;
  for (; i + 4 <= m; i += 4) {
    const double* x = hist + kHist + i;
    v4d acc = Splat<v4d>(kA_b[0]) * LoadU<v4d>(x);
    for (int k = 1; k <= 10; ++k) acc += Splat<v4d>(kA_b[k]) * LoadU<v4d>(x - k);
    StoreU(fir + i, acc);
  }
  for (; i < m; ++i) {
    const double* x = hist + kHist + i;
    double acc = kA_b[0] * x[0];
    for (int k = 1; k <= 10; ++k) acc += kA_b[k] * x[-k];
    fir[i] = acc;
  }
}

SV_INLINE void LoadHistory(const double* nals, double* hist) {
  for (int k = 0; k < kHist; ++k) hist[kHist - 1 - k] = nals[k];
}
// nals[k] = x[n-k] for the last input x[n]; `end` points just past it.
SV_INLINE void StoreHistory(const double* end, double* nals) {
  for (int k = 0; k < 11; ++k) nals[k] = end[-1 - k];
}

SV_INLINE void AFilterImpl(double* nals, double* altRess, double aCon, double* p, int n) {
  double hist[kHist + kChunk + 1];
  double fir[kChunk];
  hist[0] = nals[10];  // one slot more than the taps need, for StoreHistory
  LoadHistory(nals, hist + 1);
  double y1 = altRess[0], y2 = altRess[1], y3 = altRess[2], y4 = altRess[3], y5 = altRess[4],
         y6 = altRess[5];
  for (int start = 0; start < n; start += kChunk) {
    const int m = n - start < kChunk ? n - start : kChunk;
    std::memcpy(hist + 1 + kHist, p + start, sizeof(double) * static_cast<unsigned>(m));
    AFir(hist + 1, fir, m);
    double* out = p + start;
    for (int i = 0; i < m; ++i) {
      // The older outputs are added first: each product then waits only
      // for its own output, and the newest one (y1) for nothing else.
      const double t =
          fir[i] + kA_c[6] * y6 + kA_c[5] * y5 + kA_c[4] * y4 + kA_c[3] * y3 + kA_c[2] * y2;
      const double y = t + kA_c[1] * y1;
      out[i] = y * aCon;
      y6 = y5;
      y5 = y4;
      y4 = y3;
      y3 = y2;
      y2 = y1;
      y1 = Guard(y);
    }
    std::memmove(hist, hist + m, sizeof(double) * (kHist + 1));
  }
  if (n > 0) StoreHistory(hist + kHist + 1, nals);
  altRess[0] = y1;
  altRess[1] = y2;
  altRess[2] = y3;
  altRess[3] = y4;
  altRess[4] = y5;
  altRess[5] = y6;
}

SV_INLINE void AFilter2Impl(double* nals1, double* altRess1, double* p1, double* nals2,
                            double* altRess2, double* p2, double aCon, int n) {
  double hist1[kHist + kChunk + 1], hist2[kHist + kChunk + 1];
  double fir1[kChunk], fir2[kChunk];
  hist1[0] = nals1[10];
  hist2[0] = nals2[10];
  LoadHistory(nals1, hist1 + 1);
  LoadHistory(nals2, hist2 + 1);
  v2d y[7];
  for (int k = 0; k < 6; ++k) y[k + 1] = v2d{altRess1[k], altRess2[k]};
  const v2d gain = Splat<v2d>(aCon);
  for (int start = 0; start < n; start += kChunk) {
    const int m = n - start < kChunk ? n - start : kChunk;
    std::memcpy(hist1 + 1 + kHist, p1 + start, sizeof(double) * static_cast<unsigned>(m));
    std::memcpy(hist2 + 1 + kHist, p2 + start, sizeof(double) * static_cast<unsigned>(m));
    AFir(hist1 + 1, fir1, m);
    AFir(hist2 + 1, fir2, m);
    double* o1 = p1 + start;
    double* o2 = p2 + start;
    for (int i = 0; i < m; ++i) {
      const v2d t = v2d{fir1[i], fir2[i]} + Splat<v2d>(kA_c[6]) * y[6] +
                    Splat<v2d>(kA_c[5]) * y[5] + Splat<v2d>(kA_c[4]) * y[4] +
                    Splat<v2d>(kA_c[3]) * y[3] + Splat<v2d>(kA_c[2]) * y[2];
      const v2d out = t + Splat<v2d>(kA_c[1]) * y[1];
      const v2d scaled = out * gain;
      o1[i] = scaled[0];
      o2[i] = scaled[1];
      y[6] = y[5];
      y[5] = y[4];
      y[4] = y[3];
      y[3] = y[2];
      y[2] = y[1];
      y[1] = GuardRare2(out);
    }
    std::memmove(hist1, hist1 + m, sizeof(double) * (kHist + 1));
    std::memmove(hist2, hist2 + m, sizeof(double) * (kHist + 1));
  }
  if (n > 0) {
    StoreHistory(hist1 + kHist + 1, nals1);
    StoreHistory(hist2 + kHist + 1, nals2);
  }
  for (int k = 0; k < 6; ++k) {
    altRess1[k] = y[k + 1][0];
    altRess2[k] = y[k + 1][1];
  }
}

// High-pass then low-pass section; the guard applies where v[n-1] moves
// into the v[n-2] slot.
template <typename V>
SV_INLINE V CStep(V x, V& w2, V& w1, V& v2, V& v1, V guardedV1) {
  const V w = Splat<V>(kC_hpIn) * x - Splat<V>(kC_hp2) * w2 + Splat<V>(kC_hp1) * w1;
  const V h = w - Splat<V>(2.0) * w1 + w2;
  w2 = w1;
  w1 = w;
  const V u = Splat<V>(kC_lpIn) * h;
  const V v = u + Splat<V>(kC_lp2) * v2 - Splat<V>(kC_lp1) * v1;
  const V out = v + Splat<V>(2.0) * v1 + v2;
  v2 = guardedV1;
  v1 = v;
  return out;
}

SV_INLINE void CFilterImpl(double* cArray, double cCon, double* p, int n) {
  double w2 = cArray[0], w1 = cArray[1], v2 = cArray[2], v1 = cArray[3];
  for (int i = 0; i < n; ++i) {
    const double w = kC_hpIn * p[i] - kC_hp2 * w2 + kC_hp1 * w1;
    const double h = w - 2.0 * w1 + w2;
    w2 = w1;
    w1 = w;
    const double v = kC_lpIn * h + kC_lp2 * v2 - kC_lp1 * v1;
    p[i] = (v + 2.0 * v1 + v2) * cCon;
    v2 = Guard(v1);
    v1 = v;
  }
  cArray[0] = w2;
  cArray[1] = w1;
  cArray[2] = v2;
  cArray[3] = v1;
}

SV_INLINE void CFilter2Impl(double* cArray1, double* p1, double* cArray2, double* p2, double cCon,
                            int n) {
  v2d w2{cArray1[0], cArray2[0]}, w1{cArray1[1], cArray2[1]};
  v2d v2{cArray1[2], cArray2[2]}, v1{cArray1[3], cArray2[3]};
  const v2d gain = Splat<v2d>(cCon);
  for (int i = 0; i < n; ++i) {
    const v2d out = CStep<v2d>(v2d{p1[i], p2[i]}, w2, w1, v2, v1, GuardRare2(v1)) * gain;
    p1[i] = out[0];
    p2[i] = out[1];
  }
  for (int k = 0; k < 2; ++k) {
    double* c = k == 0 ? cArray1 : cArray2;
    c[0] = w2[k];
    c[1] = w1[k];
    c[2] = v2[k];
    c[3] = v1[k];
  }
}

// Both weightings of one input in one pass: the A recursion and the two C
// sections are independent chains, so the processor runs them side by side
// instead of one loop after the other.
SV_INLINE void ACFilterImpl(double* nals, double* altRess, double* cArray, double aCon, double cCon,
                            const double* in, double* outA, double* outC, int n) {
  double hist[kHist + kChunk + 1];
  double fir[kChunk];
  hist[0] = nals[10];
  LoadHistory(nals, hist + 1);
  double y1 = altRess[0], y2 = altRess[1], y3 = altRess[2], y4 = altRess[3], y5 = altRess[4],
         y6 = altRess[5];
  double w2 = cArray[0], w1 = cArray[1], v2 = cArray[2], v1 = cArray[3];
  for (int start = 0; start < n; start += kChunk) {
    const int m = n - start < kChunk ? n - start : kChunk;
    const double* x = in + start;
    std::memcpy(hist + 1 + kHist, x, sizeof(double) * static_cast<unsigned>(m));
    AFir(hist + 1, fir, m);
    double* oa = outA + start;
    double* oc = outC + start;
    for (int i = 0; i < m; ++i) {
      const double t =
          fir[i] + kA_c[6] * y6 + kA_c[5] * y5 + kA_c[4] * y4 + kA_c[3] * y3 + kA_c[2] * y2;
      const double y = t + kA_c[1] * y1;
      oa[i] = y * aCon;
      y6 = y5;
      y5 = y4;
      y4 = y3;
      y3 = y2;
      y2 = y1;
      y1 = Guard(y);

      const double w = kC_hpIn * x[i] - kC_hp2 * w2 + kC_hp1 * w1;
      const double h = w - 2.0 * w1 + w2;
      w2 = w1;
      w1 = w;
      const double v = kC_lpIn * h + kC_lp2 * v2 - kC_lp1 * v1;
      oc[i] = (v + 2.0 * v1 + v2) * cCon;
      v2 = Guard(v1);
      v1 = v;
    }
    std::memmove(hist, hist + m, sizeof(double) * (kHist + 1));
  }
  if (n > 0) StoreHistory(hist + kHist + 1, nals);
  altRess[0] = y1;
  altRess[1] = y2;
  altRess[2] = y3;
  altRess[3] = y4;
  altRess[4] = y5;
  altRess[5] = y6;
  cArray[0] = w2;
  cArray[1] = w1;
  cArray[2] = v2;
  cArray[3] = v1;
}

SV_INLINE void ACFilter2Impl(double* nals1, double* altRess1, double* cArray1, const double* in1,
                             double* outA1, double* outC1, double* nals2, double* altRess2,
                             double* cArray2, const double* in2, double* outA2, double* outC2,
                             double aCon, double cCon, int n) {
  double hist1[kHist + kChunk + 1], hist2[kHist + kChunk + 1];
  double fir1[kChunk], fir2[kChunk];
  hist1[0] = nals1[10];
  hist2[0] = nals2[10];
  LoadHistory(nals1, hist1 + 1);
  LoadHistory(nals2, hist2 + 1);
  v2d y[7];
  for (int k = 0; k < 6; ++k) y[k + 1] = v2d{altRess1[k], altRess2[k]};
  v2d w2{cArray1[0], cArray2[0]}, w1{cArray1[1], cArray2[1]};
  v2d v2{cArray1[2], cArray2[2]}, v1{cArray1[3], cArray2[3]};
  const v2d gainA = Splat<v2d>(aCon);
  const v2d gainC = Splat<v2d>(cCon);
  for (int start = 0; start < n; start += kChunk) {
    const int m = n - start < kChunk ? n - start : kChunk;
    const double* x1 = in1 + start;
    const double* x2 = in2 + start;
    std::memcpy(hist1 + 1 + kHist, x1, sizeof(double) * static_cast<unsigned>(m));
    std::memcpy(hist2 + 1 + kHist, x2, sizeof(double) * static_cast<unsigned>(m));
    AFir(hist1 + 1, fir1, m);
    AFir(hist2 + 1, fir2, m);
    double* a1 = outA1 + start;
    double* a2 = outA2 + start;
    double* c1 = outC1 + start;
    double* c2 = outC2 + start;
    for (int i = 0; i < m; ++i) {
      const v2d t = v2d{fir1[i], fir2[i]} + Splat<v2d>(kA_c[6]) * y[6] +
                    Splat<v2d>(kA_c[5]) * y[5] + Splat<v2d>(kA_c[4]) * y[4] +
                    Splat<v2d>(kA_c[3]) * y[3] + Splat<v2d>(kA_c[2]) * y[2];
      const v2d out = t + Splat<v2d>(kA_c[1]) * y[1];
      const v2d scaled = out * gainA;
      a1[i] = scaled[0];
      a2[i] = scaled[1];
      y[6] = y[5];
      y[5] = y[4];
      y[4] = y[3];
      y[3] = y[2];
      y[2] = y[1];
      y[1] = GuardRare2(out);
      const v2d c = CStep<v2d>(v2d{x1[i], x2[i]}, w2, w1, v2, v1, GuardRare2(v1)) * gainC;
      c1[i] = c[0];
      c2[i] = c[1];
    }
    std::memmove(hist1, hist1 + m, sizeof(double) * (kHist + 1));
    std::memmove(hist2, hist2 + m, sizeof(double) * (kHist + 1));
  }
  if (n > 0) {
    StoreHistory(hist1 + kHist + 1, nals1);
    StoreHistory(hist2 + kHist + 1, nals2);
  }
  for (int k = 0; k < 6; ++k) {
    altRess1[k] = y[k + 1][0];
    altRess2[k] = y[k + 1][1];
  }
  for (int k = 0; k < 2; ++k) {
    double* c = k == 0 ? cArray1 : cArray2;
    c[0] = w2[k];
    c[1] = w1[k];
    c[2] = v2[k];
    c[3] = v1[k];
  }
}

// (x^2)^(1+eps) = x^2 * 2^(eps * log2 x^2), eps = 10/q - 1.
constexpr double kEps = 10.0 * 0.30102999566398119521 / 3.0 - 1.0;
constexpr double kLn2 = 0.69314718055994530942;
constexpr double kSqrt2 = 1.41421356237309504880;
constexpr double kTwo52 = 4503599627370496.0;
constexpr double kRoundMagic = 6755399441055744.0;  // 1.5 * 2^52
constexpr std::int64_t kRoundMagicBits = 0x4338000000000000;
// log2(1 + t) / t on [sqrt(1/2) - 1, sqrt(2) - 1] and e^g on [-ln2/2, ln2/2],
// both interpolated at Chebyshev nodes. log2 is off by at most 6.3e-7, which
// the factor eps shrinks to 1.5e-9 relative in a term; e^g by 2.6e-9
// relative.
constexpr double kLog2Poly[7] = {1.442696523046545,   -0.7213601785760351, 0.4806131254729207,
                                 -0.3595244554631842, 0.29611955722185523, -0.26796387051589704,
                                 0.16818659110749742};
constexpr double kExpPoly[7] = {1.0,
                                1.000000037716214,
                                0.5000000047117757,
                                0.16666415514653277,
                                0.04166635289677516,
                                0.008375126398153335,
                                0.0013941108433972674};

template <typename V>
SV_INLINE V EnergyTerms(V s) {
  using VI = decltype(s < s);
  typedef std::uint64_t VU __attribute__((vector_size(sizeof(V))));
  const VI bits = (VI)s;
  // Exponent as a double without an integer conversion (s >= 0, so a
  // logical shift does).
  const VI expBits = (VI)((VU)bits >> 52) | (VI)Splat<V>(kTwo52);
  V e = (V)expBits - Splat<V>(kTwo52 + 1023.0);
  V mant = (V)((bits & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  // Mantissa into [sqrt(1/2), sqrt(2)), where the polynomial below holds.
  const VI big = mant > Splat<V>(kSqrt2);
  mant = (V)(((VI)(mant * Splat<V>(0.5)) & big) | ((VI)mant & ~big));
  e = e + (V)((VI)Splat<V>(1.0) & big);
  // log2(m) by a polynomial in t = m - 1, without a division.
  const V t = mant - Splat<V>(1.0);
  V lp = Splat<V>(kLog2Poly[6]);
  for (int j = 5; j >= 0; --j) lp = lp * t + Splat<V>(kLog2Poly[j]);
  const V log2m = lp * t;
  const V yv = Splat<V>(kEps) * (e + log2m);
  // 2^y = 2^k * e^(f ln2), k = round(y), |f| <= 1/2.
  const V r = yv + Splat<V>(kRoundMagic);
  const V kd = r - Splat<V>(kRoundMagic);
  const V g = (yv - kd) * Splat<V>(kLn2);
  V poly = Splat<V>(kExpPoly[6]);
  for (int j = 5; j >= 0; --j) poly = poly * g + Splat<V>(kExpPoly[j]);
  const VI k = (VI)r - kRoundMagicBits;
  const V scale = (V)((k + 1023) << 52);
  const V term = s * scale * poly;
  // Exact zeros (and anything not above zero) add nothing.
  const VI positive = s > Splat<V>(0.0);
  return (V)((VI)term & positive);
}

template <typename V>
SV_INLINE double EnergySumImpl(const double* x, int n) {
  // Eight samples a step in two accumulators of four lanes, whatever the
  // vector width, so both builds add in the same order.
  constexpr int kW = sizeof(V) / sizeof(double);
  constexpr int kV = 8 / kW;
  V acc[kV];
  for (int j = 0; j < kV; ++j) acc[j] = Splat<V>(0.0);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    for (int j = 0; j < kV; ++j) {
      const V a = LoadU<V>(x + i + j * kW);
      acc[j] += EnergyTerms(a * a);
    }
  }
  if (i < n) {
    double tail[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(tail, x + i, sizeof(double) * static_cast<unsigned>(n - i));
    for (int j = 0; j < kV; ++j) {
      const V a = LoadU<V>(tail + j * kW);
      acc[j] += EnergyTerms(a * a);
    }
  }
  double lane[8];
  for (int j = 0; j < kV; ++j) StoreU(lane + j * kW, acc[j]);
  const double l0 = lane[0] + lane[4], l1 = lane[1] + lane[5], l2 = lane[2] + lane[6],
               l3 = lane[3] + lane[7];
  return (l0 + l1) + (l2 + l3);
}

// ---- the two builds ----

#define SV_KERNEL_SET(SUFFIX, ATTR, ENERGY_V)                                                     \
  ATTR void AFilter_##SUFFIX(double* nals, double* altRess, double aCon, double* p, int n) {      \
    AFilterImpl(nals, altRess, aCon, p, n);                                                       \
  }                                                                                               \
  ATTR void AFilter2_##SUFFIX(double* n1, double* a1, double* p1, double* n2, double* a2,         \
                              double* p2, double aCon, int n) {                                   \
    AFilter2Impl(n1, a1, p1, n2, a2, p2, aCon, n);                                                \
  }                                                                                               \
  ATTR void CFilter_##SUFFIX(double* cArray, double cCon, double* p, int n) {                     \
    CFilterImpl(cArray, cCon, p, n);                                                              \
  }                                                                                               \
  ATTR void CFilter2_##SUFFIX(double* c1, double* p1, double* c2, double* p2, double cCon,        \
                              int n) {                                                            \
    CFilter2Impl(c1, p1, c2, p2, cCon, n);                                                        \
  }                                                                                               \
  ATTR double EnergySum_##SUFFIX(const double* x, int n) {                                        \
    return EnergySumImpl<ENERGY_V>(x, n);                                                         \
  }                                                                                               \
  ATTR void ACFilter_##SUFFIX(double* nals, double* altRess, double* cArray, double aCon,         \
                              double cCon, const double* in, double* outA, double* outC, int n) { \
    ACFilterImpl(nals, altRess, cArray, aCon, cCon, in, outA, outC, n);                           \
  }                                                                                               \
  ATTR void ACFilter2_##SUFFIX(double* n1, double* r1, double* k1, const double* i1, double* a1,  \
                               double* c1, double* n2, double* r2, double* k2, const double* i2,  \
                               double* a2, double* c2, double aCon, double cCon, int n) {         \
    ACFilter2Impl(n1, r1, k1, i1, a1, c1, n2, r2, k2, i2, a2, c2, aCon, cCon, n);                 \
  }                                                                                               \
  constexpr EngineKernels kKernels_##SUFFIX = {                                                   \
      AFilter_##SUFFIX,   AFilter2_##SUFFIX, CFilter_##SUFFIX,  CFilter2_##SUFFIX,                \
      EnergySum_##SUFFIX, ACFilter_##SUFFIX, ACFilter2_##SUFFIX};

SV_KERNEL_SET(portable, , v2d)
#if defined(__x86_64__)
SV_KERNEL_SET(avx2, __attribute__((target("avx2,fma"))), v4d)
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
