#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "engine/EngineKernels.h"
#include "tests/engine/KernelPathTest.h"
#include "tests/engine/WeightingRig.h"
#include "tests/support/TestSignals.h"

namespace sv {
namespace {

using test::WeightingRig;

double Db(double meanSquare) {
  return 10.0 * std::log10(meanSquare);
}

// IEC 61672-1:2013 Table 4: the reference response of the F and S maxima to
// a 4-kHz tone burst of duration Tb against the steady tone, 10 lg(1 -
// e^(-Tb/tau)), and its class-1 acceptance limits.
struct Burst {
  double ms;
  double upper, lower;
};
const std::vector<Burst>& FastBursts() {
  static const std::vector<Burst> b = {{1000, 0.5, -0.5}, {500, 0.5, -0.5}, {200, 0.5, -0.5},
                                       {100, 1.0, -1.0},  {50, 1.0, -1.0},  {20, 1.0, -1.0},
                                       {10, 1.0, -1.0},   {5, 1.0, -1.0},   {2, 1.0, -1.5},
                                       {1, 1.0, -2.0},    {0.5, 1.0, -2.5}, {0.25, 1.0, -3.0}};
  return b;
}
const std::vector<Burst>& SlowBursts() {
  static const std::vector<Burst> b = {{1000, 0.5, -0.5}, {500, 0.5, -0.5}, {200, 0.5, -0.5},
                                       {100, 1.0, -1.0},  {50, 1.0, -1.0},  {20, 1.0, -1.0},
                                       {10, 1.0, -1.0},   {5, 1.0, -1.0},   {2, 1.0, -1.5}};
  return b;
}
double Reference(double ms, double tau) {
  return 10.0 * std::log10(1.0 - std::exp(-ms / 1000.0 / tau));
}

// A 4-kHz burst of whole periods from a zero crossing, then silence.
std::vector<double> BurstSignal(int rate, double ms, double tailMs) {
  const int burst = static_cast<int>(std::lround(ms / 1000.0 * rate));
  std::vector<double> x(static_cast<std::size_t>(burst + tailMs / 1000.0 * rate), 0.0);
  for (int i = 0; i < burst; ++i)
    x[static_cast<std::size_t>(i)] = test::SineSample(4000, 0.5, i, rate);
  return x;
}

struct Layout {
  int rate;
  bool twoMics;
  FrequencyWeighting weighting;
};

class ToneBursts : public ::testing::TestWithParam<std::tuple<KernelPath, Layout>> {
 protected:
  void SetUp() override {
    if (!SelectKernelPath(std::get<0>(GetParam()))) GTEST_SKIP() << "CPU lacks AVX2/FMA";
  }
  void TearDown() override { SelectKernelPath(DetectedKernelPath()); }
  const Layout& L() const { return std::get<1>(GetParam()); }
};

// The detectors' maxima per burst against the steady tone's F and S, on the
// measurement microphone and (with two) on the reference microphone, which
// gets the same burst at half the amplitude.
TEST_P(ToneBursts, MaximaFollowTheReferenceResponses) {
  const Layout& l = L();
  double steadyF1, steadyS1, steadyF2 = 0, steadyS2 = 0;
  {
    WeightingRig rig(l.rate, l.twoMics, l.weighting);
    const std::vector<double> x = test::Sine(4000, 0.5, 8 * l.rate, l.rate);
    const std::vector<double> y = test::Sine(4000, 0.25, 8 * l.rate, l.rate);
    rig.Feed(x, &y);
    const LevelSnapshot s = rig.Snap();
    steadyF1 = s.lafMeanSquare1;
    steadyS1 = s.lasMeanSquare1;
    steadyF2 = s.lafMeanSquare2;
    steadyS2 = s.lasMeanSquare2;
    // Steady, F and S agree (within 0.1 dB: the F detector ripples at twice
    // the tone's frequency).
    EXPECT_NEAR(Db(steadyF1), Db(steadyS1), 0.1);
    if (l.twoMics) {
      EXPECT_NEAR(Db(steadyF2), Db(steadyF1) - 6.0206, 0.05);
    }
  }
  auto check = [&](const std::vector<Burst>& bursts, double tau, bool fast) {
    for (const Burst& b : bursts) {
      SCOPED_TRACE(std::string(fast ? "F " : "S ") + std::to_string(b.ms) + " ms");
      WeightingRig rig(l.rate, l.twoMics, l.weighting);
      const std::vector<double> x = BurstSignal(l.rate, b.ms, 100);
      std::vector<double> y(x);
      for (double& v : y) v *= 0.5;
      rig.Feed(x, &y);
      const LevelSnapshot s = rig.Snap();
      const double ref = Reference(b.ms, tau);
      const double got1 = Db(fast ? s.lafMax1 : s.lasMax1) - Db(fast ? steadyF1 : steadyS1);
      EXPECT_LE(got1, ref + b.upper);
      EXPECT_GE(got1, ref + b.lower);
      if (l.twoMics) {
        const double got2 = Db(fast ? s.lafMax2 : s.lasMax2) - Db(fast ? steadyF2 : steadyS2);
        EXPECT_LE(got2, ref + b.upper);
        EXPECT_GE(got2, ref + b.lower);
      }
      // An exact exponential is much closer than the limits ask for where
      // the burst is many periods long.
      if (b.ms >= 10) {
        EXPECT_NEAR(got1, ref, 0.1);
      }
    }
  };
  check(FastBursts(), 0.125, true);
  check(SlowBursts(), 1.0, false);
}

const Layout kLayouts[] = {
    {44100, false, FrequencyWeighting::Iec},   {48000, false, FrequencyWeighting::Iec},
    {96000, false, FrequencyWeighting::Iec},   {44100, true, FrequencyWeighting::Iec},
    {48000, true, FrequencyWeighting::Iec},    {96000, true, FrequencyWeighting::Iec},
    {48000, false, FrequencyWeighting::Fixed}, {48000, true, FrequencyWeighting::Fixed}};

std::string LayoutName(const ::testing::TestParamInfo<std::tuple<KernelPath, Layout>>& info) {
  const Layout& l = std::get<1>(info.param);
  return std::string(std::get<0>(info.param) == KernelPath::Avx2 ? "Avx2" : "Portable") + "_" +
         std::to_string(l.rate) + (l.twoMics ? "_two" : "_one") +
         (l.weighting == FrequencyWeighting::Iec ? "_iec" : "_fixed");
}

INSTANTIATE_TEST_SUITE_P(Rates, ToneBursts,
                         ::testing::Combine(::testing::Values(KernelPath::Portable,
                                                              KernelPath::Avx2),
                                            ::testing::ValuesIn(kLayouts)),
                         LayoutName);

// The detectors' step looks four samples ahead; its values are those of the
// one-step recursion, whatever the block sizes.
class DetectorKernel : public test::KernelPathTest {};

TEST_P(DetectorKernel, MatchesTheOneStepRecursion) {
  const EngineKernels& k = ActiveKernels();
  const DetectorCoefficients c{std::exp(-1.0 / 6000.0), std::exp(-1.0 / 48000.0)};
  const int n = 20000;
  const std::vector<double> a = test::PinkNoise(2 * n, 9);
  for (int lanes : {1, 2}) {
    double ref[4] = {}, refMax[4] = {}, refSum[2] = {};
    for (int i = 0; i < n; ++i) {
      for (int l = 0; l < lanes; ++l) {
        const double s = a[static_cast<std::size_t>(lanes * i + l)] *
                         a[static_cast<std::size_t>(lanes * i + l)] * 2.0;
        refSum[l] += s;
        ref[l] = c.cFast * ref[l] + (1 - c.cFast) * s;
        ref[lanes + l] = c.cSlow * ref[lanes + l] + (1 - c.cSlow) * s;
        refMax[l] = std::max(refMax[l], ref[l]);
        refMax[lanes + l] = std::max(refMax[lanes + l], ref[lanes + l]);
      }
    }
    double state[4] = {}, top[4] = {}, sums[2] = {};
    const int blocks[] = {1, 3, 7, 8, 9, 997, 4096};
    int at = 0, b = 0;
    while (at < n) {
      const int m = std::min(n - at, blocks[b++ % 7]);
      k.expDetectors(a.data() + lanes * at, 2.0, lanes, m, c, state, top, sums);
      at += m;
    }
    for (int j = 0; j < 2 * lanes; ++j) {
      EXPECT_NEAR(state[j], ref[j], 1e-12 * ref[j]) << lanes << " " << j;
      EXPECT_NEAR(top[j], refMax[j], 1e-12 * refMax[j]) << lanes << " " << j;
    }
    for (int l = 0; l < lanes; ++l) EXPECT_NEAR(sums[l], refSum[l], 1e-9 * refSum[l]);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, DetectorKernel,
                         ::testing::Values(KernelPath::Portable, KernelPath::Avx2),
                         test::KernelPathName);

}  // namespace
}  // namespace sv
