/*
 * Computes sines from the sample index and noise from generators seeded afresh in each call, so no
 * state passes from one call to the next.
 */
#include "tests/support/TestSignals.h"

#include <cmath>
#include <numbers>
#include <random>

namespace sv::test {

double SineSample(double freq, double amp, std::int64_t i, double rate) {
  // At 1000 Hz and 48000 samples per second, sample 12 is a quarter period: sin(pi / 2) = 1, so
  // the result is amp.
  return amp * std::sin(2 * std::numbers::pi * freq * static_cast<double>(i) / rate);
}

std::vector<double> Sine(double freq, double amp, int n, double rate) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = SineSample(freq, amp, i, rate);
  return x;
}

std::vector<double> GaussianNoise(int n, double sigma, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> d(0.0, sigma);
  std::vector<double> v(static_cast<std::size_t>(n));
  for (auto& x : v) x = d(gen);
  return v;
}

std::vector<double> PinkNoise(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> white(-1.0, 1.0);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  std::vector<double> out(static_cast<std::size_t>(n));
  for (auto& v : out) {
    const double w = white(gen);
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    v = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362) * 0.02;
    // Set after the sum on purpose: b6 enters the next sample, a delay of one. Moving it up would
    // change the filter.
    b6 = w * 0.115926;
  }
  return out;
}

}  // namespace sv::test
