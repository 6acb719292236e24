#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineKernels.h"
#include "engine/IecWeighting.h"
#include "tests/engine/KernelPathTest.h"
#include "tests/support/TestSignals.h"

namespace sv {
namespace {

constexpr int kRates[] = {44100, 48000, 96000};

double Db(double linear) {
  return 20.0 * std::log10(linear);
}

// The 34 nominal frequencies of IEC 61672-1 Table 3, 10 Hz to 20 kHz, at
// their exact base-ten values 1000 * 10^(n/10).
std::vector<double> NominalFrequencies() {
  std::vector<double> f;
  for (int n = -20; n <= 13; ++n) f.push_back(1000.0 * std::pow(10.0, n / 10.0));
  return f;
}

// 200 frequencies log-spaced from 10 Hz to 20 kHz.
std::vector<double> LogSpacedFrequencies() {
  std::vector<double> f;
  for (int i = 0; i < 200; ++i) f.push_back(10.0 * std::pow(2000.0, i / 199.0));
  return f;
}

// The class-1 acceptance limits of IEC 61672-1:2013 Table 3 (dB, relative
// to the weighting's design goal) at the nominal frequencies, in order.
struct Limits {
  double upper, lower;
};
const std::vector<Limits>& ClassOneLimits() {
  constexpr double inf = 1e9;
  static const std::vector<Limits> limits = {
      {3.5, -inf}, {3.0, -inf}, {2.5, -4.5}, {2.5, -2.5}, {2.5, -2.0},  {2.0, -2.0}, {1.5, -1.5},
      {1.5, -1.5}, {1.5, -1.5}, {1.5, -1.5}, {1.5, -1.5}, {1.5, -1.5},  {1.5, -1.5}, {1.5, -1.5},
      {1.4, -1.4}, {1.4, -1.4}, {1.4, -1.4}, {1.4, -1.4}, {1.4, -1.4},  {1.4, -1.4}, {1.1, -1.1},
      {1.4, -1.4}, {1.6, -1.6}, {1.6, -1.6}, {1.6, -1.6}, {1.6, -1.6},  {1.6, -1.6}, {2.1, -2.1},
      {2.1, -2.6}, {2.1, -3.1}, {2.6, -3.6}, {3.0, -6.0}, {3.5, -17.0}, {4.0, -inf}};
  return limits;
}

// The limits between two nominal frequencies: those of the nearer one in
// log frequency (the table states no interpolation; the nearer band is
// where such a frequency falls).
Limits LimitsAt(double f) {
  const double n = std::round(10.0 * std::log10(f / 1000.0));
  const int i = static_cast<int>(std::clamp(n + 20.0, 0.0, 33.0));
  return ClassOneLimits()[static_cast<std::size_t>(i)];
}

struct Curve {
  const char* name;
  std::complex<double> (IecWeightingDesign::*digital)(double) const;
  double (*analytic)(double);
};
const Curve kCurves[] = {{"A", &IecWeightingDesign::ResponseA, IecAnalyticA},
                         {"C", &IecWeightingDesign::ResponseC, IecAnalyticC}};

// The design against the analytic curve: within 0.1 dB up to 16 kHz, 0.3 dB
// up to 20 kHz or 0.45 times the rate, inside the class-1 limits up to
// 20 kHz (also above 0.45 times the rate).
TEST(IecWeightingDesign, FollowsTheAnalyticCurvesAtEveryRate) {
  std::vector<double> freqs = NominalFrequencies();
  const std::vector<double> more = LogSpacedFrequencies();
  freqs.insert(freqs.end(), more.begin(), more.end());
  for (int rate : kRates) {
    const IecWeightingDesign d = DesignIecWeighting(rate);
    const double top = IecFittedBandTop(rate);
    for (const Curve& c : kCurves) {
      for (double f : freqs) {
        SCOPED_TRACE(std::to_string(rate) + " " + c.name + " " + std::to_string(f) + " Hz");
        const double dev = Db(std::abs((d.*c.digital)(f))) - Db(c.analytic(f));
        if (f <= 16000.0) {
          EXPECT_LE(std::fabs(dev), 0.1);
        } else if (f <= top) {
          EXPECT_LE(std::fabs(dev), 0.3);
        }
        const Limits l = LimitsAt(f);
        EXPECT_LE(dev, l.upper);
        EXPECT_GE(dev, l.lower);
      }
      // 0 dB at 1 kHz: the calibration tone reads the same at every rate.
      EXPECT_NEAR(Db(std::abs((d.*c.digital)(1000.0))), 0.0, 1e-9) << rate << " " << c.name;
    }
  }
}

TEST(IecWeightingDesign, AnalyticCurvesHaveTheStandardsValues) {
  // Table 3 of the standard, rounded to 0.1 dB.
  struct Case {
    double f, a, c;
  };
  const Case cases[] = {{10, -70.4, -14.3},  {31.5, -39.4, -3.0}, {100, -19.1, -0.3},
                        {1000, 0.0, 0.0},    {4000, 1.0, -0.8},   {8000, -1.1, -3.0},
                        {16000, -6.6, -8.5}, {20000, -9.3, -11.2}};
  for (const Case& k : cases) {
    // The nominal frequency's exact base-ten value.
    const double f = 1000.0 * std::pow(10.0, std::round(10.0 * std::log10(k.f / 1000.0)) / 10.0);
    EXPECT_NEAR(Db(IecAnalyticA(f)), k.a, 0.051) << k.f;
    EXPECT_NEAR(Db(IecAnalyticC(f)), k.c, 0.051) << k.f;
  }
}

TEST(IecWeightingDesign, SameRateGivesTheSameCoefficients) {
  const IecWeightingDesign a = DesignIecWeighting(44100), b = DesignIecWeighting(44100);
  EXPECT_EQ(a.lpA.a1, b.lpA.a1);
  EXPECT_EQ(a.lpC.b2, b.lpC.b2);
  EXPECT_EQ(a.gainA, b.gainA);
  EXPECT_EQ(IecDesignFor(48000).get(), IecDesignFor(48000).get());
  EXPECT_EQ(IecDesignFor(96000)->rate, 96000);
}

// The kernels give the design's response: a steady sine through them, on
// both paths, for one channel and for a pair (channel 2 a different tone).
class IecKernels : public test::KernelPathTest {};

IecCoefficients CoefficientsOf(const IecWeightingDesign& d) {
  return IecCoefficients{d.hp1.a1, d.hp1.a2, d.hp23.a1, d.hp23.a2, d.lpA.a1, d.lpA.a2,
                         d.lpA.b1, d.lpA.b2, d.lpC.a1,  d.lpC.a2,  d.lpC.b1, d.lpC.b2};
}

// Mean square of `x` from `from` on over a whole number of periods.
double MeanSquare(const std::vector<double>& x, int stride, int lane, int from, int to) {
  double s = 0;
  for (int i = from; i < to; ++i)
    s += x[static_cast<std::size_t>(stride * i + lane)] *
         x[static_cast<std::size_t>(stride * i + lane)];
  return s / (to - from);
}

TEST_P(IecKernels, ToneThroughTheFiltersGivesTheDesignsLevel) {
  const EngineKernels& k = ActiveKernels();
  const double freqs[] = {10, 31.5, 100, 1000, 4000, 10000, 16000, 19000};
  for (int rate : kRates) {
    const IecWeightingDesign d = DesignIecWeighting(rate);
    const IecCoefficients c = CoefficientsOf(d);
    for (double f : freqs) {
      SCOPED_TRACE(std::to_string(rate) + " " + std::to_string(f) + " Hz");
      // Settled after half a second; measured over a whole number of periods.
      const int settle = rate / 2;
      const int periods = static_cast<int>(std::ceil(f * 0.4));
      const int span = static_cast<int>(std::lround(periods * rate / f));
      const int n = settle + span;
      const std::vector<double> x1 = test::Sine(f, 0.5, n, rate);
      const std::vector<double> x2 = test::Sine(f * 1.5 < 0.45 * rate ? f * 1.5 : f, 0.25, n, rate);
      std::vector<double> a(2 * static_cast<std::size_t>(n)), cc(a.size());
      double s1[kIecStateSize] = {}, s2[kIecStateSize] = {};
      // Odd block sizes: a block boundary changes nothing.
      for (int at = 0; at < n;) {
        const int m = std::min(n - at, 997);
        k.iecFilter(c, s1, x1.data() + at, a.data() + at, cc.data() + at, m);
        at += m;
      }
      const double in = 0.125;  // 0.5^2 / 2
      EXPECT_NEAR(10 * std::log10(MeanSquare(a, 1, 0, settle, n) * d.gainA * d.gainA / in),
                  Db(std::abs(d.ResponseA(f))), 0.01);
      EXPECT_NEAR(10 * std::log10(MeanSquare(cc, 1, 0, settle, n) * d.gainC * d.gainC / in),
                  Db(std::abs(d.ResponseC(f))), 0.01);

      std::fill(std::begin(s1), std::end(s1), 0.0);
      for (int at = 0; at < n;) {
        const int m = std::min(n - at, 1201);
        k.iecFilter2(c, s1, s2, x1.data() + at, x2.data() + at, a.data() + 2 * at,
                     cc.data() + 2 * at, m);
        at += m;
      }
      EXPECT_NEAR(10 * std::log10(MeanSquare(a, 2, 0, settle, n) * d.gainA * d.gainA / in),
                  Db(std::abs(d.ResponseA(f))), 0.01);
      EXPECT_NEAR(10 * std::log10(MeanSquare(cc, 2, 0, settle, n) * d.gainC * d.gainC / in),
                  Db(std::abs(d.ResponseC(f))), 0.01);
    }
  }
}

TEST_P(IecKernels, PairsGiveEachChannelWhatItGivesAlone) {
  const EngineKernels& k = ActiveKernels();
  const IecCoefficients c = CoefficientsOf(DesignIecWeighting(48000));
  const int n = 5000;
  const std::vector<double> x1 = test::PinkNoise(n, 3), x2 = test::PinkNoise(n, 4);
  std::vector<double> a1(n), c1(n), a2(n), c2(n), ap(2 * n), cp(2 * n);
  double s1[kIecStateSize] = {}, s2[kIecStateSize] = {}, p1[kIecStateSize] = {},
         p2[kIecStateSize] = {};
  k.iecFilter(c, s1, x1.data(), a1.data(), c1.data(), n);
  k.iecFilter(c, s2, x2.data(), a2.data(), c2.data(), n);
  k.iecFilter2(c, p1, p2, x1.data(), x2.data(), ap.data(), cp.data(), n);
  for (int i = 0; i < n; ++i) {
    ASSERT_NEAR(ap[2 * i], a1[i], 1e-12 * (1 + std::fabs(a1[i]))) << i;
    ASSERT_NEAR(ap[2 * i + 1], a2[i], 1e-12 * (1 + std::fabs(a2[i]))) << i;
    ASSERT_NEAR(cp[2 * i], c1[i], 1e-12 * (1 + std::fabs(c1[i]))) << i;
    ASSERT_NEAR(cp[2 * i + 1], c2[i], 1e-12 * (1 + std::fabs(c2[i]))) << i;
  }
  for (int j = 0; j < kIecStateSize; ++j) {
    EXPECT_NEAR(p1[j], s1[j], 1e-12);
    EXPECT_NEAR(p2[j], s2[j], 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, IecKernels,
                         ::testing::Values(KernelPath::Portable, KernelPath::Avx2),
                         test::KernelPathName);

}  // namespace
}  // namespace sv
