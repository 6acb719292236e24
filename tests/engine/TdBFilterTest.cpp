#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/DenormalGuard.h"
#include "engine/EngineKernels.h"
#include "engine/TdBFilter.h"
#include "tests/engine/FixedFilterGain.h"
#include "tests/engine/KernelPathTest.h"
#include "tests/engine/PlainReference.h"
#include "tests/support/TestSignals.h"

namespace sv {
namespace {

std::vector<double> Noise(int n, unsigned seed) {
  return test::GaussianNoise(n, 0.3, seed);
}

// Gain in dB of `filter` (A or C) at `freq`, from a least-squares fit of the
// settled output.
double MeasuredGainDb(bool aWeighting, double freq, double rate) {
  return test::FixedFilterGainDb(aWeighting, freq, rate);
}

using TdBFilterPaths = test::KernelPathTest;

TEST_P(TdBFilterPaths, GainsAndImpulseFirstSample) {
  TdBFilter f;
  EXPECT_DOUBLE_EQ(f.aGain(), 1.1547819846894583);
  EXPECT_DOUBLE_EQ(f.cGain(), 1.0221155606000722);
  std::vector<double> x(64, 0.0);
  x[0] = 1.0;
  f.DoAFilterDouble(x.data(), 64);
  EXPECT_DOUBLE_EQ(x[0], 0.01147155239724 * 1.1547819846894583);
  std::vector<double> zeros(1000, 0.0);
  TdBFilter g;
  g.DoAFilterDouble(zeros.data(), 1000);
  g.DoCFilterDouble(zeros.data(), 1000);
  for (double z : zeros) ASSERT_EQ(z, 0.0);
}

// Sound, a second of digital silence (the A filter dies away to exact
// zeros; the C sections keep the constant and alternating parts of their
// state, so their outputs are no longer exactly zero everywhere), sound
// again: one channel and two, in ticks of odd length, against the plain
// filters. While the A filter rests its outputs are exactly zero.
TEST_P(TdBFilterPaths, SilenceBetweenSoundsMatchesPlainFilter) {
  auto signal = [](unsigned seed) {
    auto x = Noise(3000, seed);
    x.resize(3000 + 48000, 0.0);
    const auto after = Noise(3000, seed + 1);
    x.insert(x.end(), after.begin(), after.end());
    return x;
  };
  const auto in1 = signal(20), in2 = signal(30);
  constexpr double kAGain = 1.1547819846894583, kCGain = 1.0221155606000722;
  const int total = static_cast<int>(in1.size());
  test::PlainFilter plain1, plain2;
  TdBFilter mono, p1, p2;
  std::vector<double> a(total), c(total), pa(2 * total), pc(2 * total);
  for (int s = 0; s < total; s += 1111) {
    const int n = std::min(1111, total - s);
    mono.DoACFilterRaw(in1.data() + s, a.data() + s, c.data() + s, n);
    TdBFilter::DoACFilterRaw2(p1, p2, in1.data() + s, in2.data() + s, pa.data() + 2 * s,
                              pc.data() + 2 * s, n);
  }
  for (int i = 0; i < total; ++i) {
    const double refA1 = plain1.A(in1[i], kAGain), refC1 = plain1.C(in1[i], kCGain);
    const double refA2 = plain2.A(in2[i], kAGain), refC2 = plain2.C(in2[i], kCGain);
    ASSERT_NEAR(a[i] * mono.aGain(), refA1, 1e-12) << i;
    ASSERT_NEAR(c[i] * mono.cRawGain(), refC1, 1e-9) << i;
    ASSERT_NEAR(pa[2 * i] * p1.aGain(), refA1, 1e-12) << i;
    ASSERT_NEAR(pc[2 * i] * p1.cRawGain(), refC1, 1e-9) << i;
    ASSERT_NEAR(pa[2 * i + 1] * p2.aGain(), refA2, 1e-12) << i;
    ASSERT_NEAR(pc[2 * i + 1] * p2.cRawGain(), refC2, 1e-9) << i;
    if (i >= 3000 + 24000 && i < 3000 + 48000) {
      ASSERT_EQ(a[i], 0.0) << i;
      ASSERT_EQ(pa[2 * i], 0.0) << i;
      ASSERT_EQ(pa[2 * i + 1], 0.0) << i;
    }
  }
}

TEST_P(TdBFilterPaths, MatchesPlainFilterAndBlockSplitIsInvisible) {
  const auto in = Noise(5000, 7);
  test::PlainFilter plain;
  std::vector<double> refA(in.size()), refC(in.size());
  for (size_t i = 0; i < in.size(); ++i) refA[i] = plain.A(in[i], 1.1547819846894583);
  for (size_t i = 0; i < in.size(); ++i) refC[i] = plain.C(in[i], 1.0221155606000722);

  // Odd block sizes, including ones below the history length. The pole of
  // the C high-pass near 1 amplifies rounding, hence the looser bound there.
  std::vector<double> wholeA, wholeC;
  const int splits[] = {5000, 1, 3, 7, 255, 256, 257, 1200, 4999};
  for (int split : splits) {
    SCOPED_TRACE(split);
    TdBFilter f;
    auto a = in, c = in;
    for (int s = 0; s < 5000; s += split) {
      const int n = std::min(split, 5000 - s);
      f.DoAFilterDouble(a.data() + s, n);
      f.DoCFilterDouble(c.data() + s, n);
    }
    for (size_t i = 0; i < in.size(); ++i) {
      ASSERT_NEAR(a[i], refA[i], 1e-12) << i;
      ASSERT_NEAR(c[i], refC[i], 1e-9) << i;
    }
    if (wholeA.empty()) {
      wholeA = a;
      wholeC = c;
    }
    EXPECT_EQ(a, wholeA);
    EXPECT_EQ(c, wholeC);
  }
  // One pass for both weightings, and one for both channels as interleaved
  // pairs, give the same as the separate passes.
  const auto in2 = Noise(5000, 8);
  TdBFilter g2, h, p1, p2;
  auto single = in2, singleC = in2;
  g2.DoAFilterDouble(single.data(), 5000);
  g2.DoCFilterDouble(singleC.data(), 5000);
  std::vector<double> fa(5000), fc(5000), pa(10000), pc(10000);
  for (int s = 0; s < 5000; s += 1001) {
    const int n = std::min(1001, 5000 - s);
    h.DoACFilterDouble(in.data() + s, fa.data() + s, fc.data() + s, n);
    TdBFilter::DoACFilterRaw2(p1, p2, in.data() + s, in2.data() + s, pa.data() + 2 * s,
                              pc.data() + 2 * s, n);
  }
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(fa[i], wholeA[i]);
    ASSERT_EQ(fc[i], wholeC[i]);
    ASSERT_NEAR(pa[2 * i] * p1.aGain(), refA[i], 1e-12);
    ASSERT_NEAR(pc[2 * i] * p1.cRawGain(), refC[i], 1e-9);
    ASSERT_NEAR(pa[2 * i + 1] * p2.aGain(), single[i], 1e-12);
    ASSERT_NEAR(pc[2 * i + 1] * p2.cRawGain(), singleC[i], 1e-9);
  }
}

TEST_P(TdBFilterPaths, SmallRecursiveValuesDecayToExactZero) {
  TdBFilter f;
  std::vector<double> x(48000 * 3, 0.0);
  x[0] = 1.0;
  auto c = x;
  f.DoAFilterDouble(x.data(), static_cast<int>(x.size()));
  f.DoCFilterDouble(c.data(), static_cast<int>(c.size()));
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(x[x.size() - 1 - i], 0.0);
  }
  // The C high-pass state has no guard; its output still reaches zero
  // through the low-pass guard only once the input is exactly silent.
  EXPECT_LT(std::fabs(c.back()), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Kernels, TdBFilterPaths,
                         ::testing::Values(KernelPath::Portable, KernelPath::Avx2),
                         test::KernelPathName);

struct ResponseCase {
  bool a;
  double freq;
  double db;
};

TEST(TdBFilterResponse, MatchesTableAt48kHz) {
  const ResponseCase cases[] = {
      {true, 31.5, -39.0}, {true, 63, -26.3},   {true, 125, -16.3},  {true, 250, -8.6},
      {true, 500, -3.1},   {true, 1000, 0.13},  {true, 2000, 1.3},   {true, 4000, 0.9},
      {true, 8000, -1.1},  {true, 16000, -6.6}, {false, 31.5, -2.6}, {false, 63, -0.7},
      {false, 1000, 0.13}, {false, 4000, -0.7}, {false, 8000, -2.8}, {false, 16000, -9.8},
  };
  for (const auto& c : cases) {
    const double got = MeasuredGainDb(c.a, c.freq, 48000);
    EXPECT_NEAR(got, c.db, 0.05) << (c.a ? "A " : "C ") << c.freq << " Hz: " << got;
  }
}

TEST(TdBFilterResponse, OneKilohertzAt44100) {
  EXPECT_NEAR(MeasuredGainDb(true, 1000, 44100), 0.37, 0.005);
  EXPECT_NEAR(MeasuredGainDb(false, 1000, 44100), 0.12, 0.005);
}

TEST(TdBFilterResponse, AnalyticCurves) {
  TdBFilter f;
  EXPECT_NEAR(20 * std::log10(f.getAValue(1000)), 0.0 + 2.0 - 2.0, 0.01);
  EXPECT_NEAR(20 * std::log10(f.getAValue(100)), -19.1, 0.1);
  EXPECT_NEAR(20 * std::log10(f.getCValue(1000)), 0.19 - 0.06, 0.02);
  EXPECT_EQ(f.getAValue(0), 0.0);
  EXPECT_EQ(f.getCValue(0), 0.0);
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

TEST(DenormalGuardTest, SetsFlushToZeroAndRestores) {
  const bool before = DenormalGuard::Active();
  {
    DenormalGuard guard;
    EXPECT_TRUE(DenormalGuard::Active());
    volatile double tiny = 1e-300;
    EXPECT_EQ(tiny * 1e-10, 0.0);  // would be a denormal without the guard
  }
  EXPECT_EQ(DenormalGuard::Active(), before);
}

}  // namespace
}  // namespace sv
