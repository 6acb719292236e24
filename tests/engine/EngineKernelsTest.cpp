#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/EngineKernels.h"
#include "tests/engine/KernelPathTest.h"

namespace sv {
namespace {

using KernelPaths = test::KernelPathTest;

// The energy of one squared sample against the power function in extended
// precision, from silence far below any microphone to far above full scale.
TEST_P(KernelPaths, EnergyTermMatchesPowerFunction) {
  const long double exponent = 10.0L / (3.0L / std::log10(2.0L));
  const double samples[] = {0.0, -0.0,       1e-150, 1e-30,     1e-15, 3.3e-9, 1e-5,  0.0123,
                            0.5, 0.70710678, 1.0,    1.4142135, 2.0,   10.0,   123.4, -0.25};
  const auto& k = ActiveKernels();
  for (const double x : samples) {
    SCOPED_TRACE(x);
    double sq[2], rms[1] = {0.5}, p[2], l[2], e[2], leaving[2];
    k.streamSquares(&x, 1.0, &x, 1.0, sq, rms, false, 1, p, l, e, leaving);
    EXPECT_EQ(sq[0], x * x);
    EXPECT_EQ(rms[0], x * x);
    EXPECT_EQ(leaving[0], 0.5);
    EXPECT_EQ(e[1], 0.0);
    const long double s = static_cast<long double>(x) * x;
    if (s == 0) {
      EXPECT_EQ(e[0], 0.0);
    } else {
      const long double exact = std::pow(s, exponent);
      EXPECT_NEAR(static_cast<double>(e[0] / exact), 1.0, 1e-8);
    }
  }
}

// Running window sums four values at a time against one at a time, for
// windows shorter than a vector, odd ones and long ones, one channel and
// interleaved pairs.
TEST_P(KernelPaths, RunningMaxMatchesPlainWindowSums) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> d(0.0, 1.0);
  const auto& k = ActiveKernels();
  for (const int lag : {1, 2, 3, 5, 8, 1680}) {
    for (const int n : {1, 7, 960}) {
      SCOPED_TRACE(::testing::Message() << "lag " << lag << " n " << n);
      const int headLen = std::min(lag, n);
      std::vector<double> sq(2 * n), head(2 * headLen);
      for (auto& v : sq) v = d(gen);
      for (auto& v : head) v = d(gen);
      // One channel: lane 0 of the pairs.
      std::vector<double> one(n), oneHead(headLen);
      for (int i = 0; i < n; ++i) one[i] = sq[2 * i];
      for (int i = 0; i < headLen; ++i) oneHead[i] = head[2 * i];
      double plainRun[2] = {3.0, 4.0}, plainMax[2] = {0.5, 0.5};
      for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < n; ++i) {
          const double leaving = i < headLen ? head[2 * i + c] : sq[2 * (i - lag) + c];
          plainRun[c] += sq[2 * i + c] - leaving;
          plainMax[c] = std::max(plainMax[c], plainRun[c]);
        }
      }
      double run = 3.0;
      const double max = k.runningMax(one.data(), oneHead.data(), headLen, lag, n, &run, 0.5);
      EXPECT_NEAR(run, plainRun[0], 1e-9);
      EXPECT_NEAR(max, plainMax[0], 1e-9);
      double runs[2] = {3.0, 4.0}, maxes[2] = {0.5, 0.5};
      k.runningMaxPairs(sq.data(), head.data(), 2 * headLen, 2 * lag, 2 * n, runs, maxes);
      for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(runs[c], plainRun[c], 1e-9);
        EXPECT_NEAR(maxes[c], plainMax[c], 1e-9);
      }
    }
  }
}

// Short windows summed afresh against plain sums, for chunks shorter than
// the window and longer than a vector, one channel and interleaved pairs.
TEST_P(KernelPaths, ShortWindowMaxMatchesPlainWindowSums) {
  std::mt19937 gen(6);
  std::uniform_real_distribution<double> d(0.0, 1.0);
  const auto& k = ActiveKernels();
  for (const int lanes : {1, 2}) {
    for (const int window : {1, 2, 3, 4}) {
      for (const int n : {1, 3, 7, 960}) {
        SCOPED_TRACE(::testing::Message()
                     << "lanes " << lanes << " window " << window << " n " << n);
        std::vector<double> all(lanes * (window + n));
        for (auto& v : all) v = d(gen);
        const double* prev = all.data();
        const double* sq = all.data() + lanes * window;
        double plain[2] = {0.5, 0.5};
        for (int c = 0; c < lanes; ++c) {
          for (int i = window; i < window + n; ++i) {
            double sum = 0;
            for (int j = 0; j < window; ++j) sum += all[lanes * (i - j) + c];
            plain[c] = std::max(plain[c], sum);
          }
        }
        double max[2] = {0.5, 0.5};
        k.shortWindowMax(sq, prev, window, lanes, n, max);
        for (int c = 0; c < lanes; ++c) EXPECT_NEAR(max[c], plain[c], 1e-12);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelPaths,
                         ::testing::Values(KernelPath::Portable, KernelPath::Avx2),
                         test::KernelPathName);

}  // namespace
}  // namespace sv
