#pragma once

#include <cstdint>
#include <vector>

// The signals the tests and the engine benchmark feed in, defined once so
// that every test measures the same thing. Deterministic: the same arguments
// give the same samples, bit for bit, on every run.
namespace sv::test {

// Sample `i` of a sine of `freq` Hz and peak `amp` at `rate` samples per
// second, starting at phase 0. Computed from the index, so a signal written
// in pieces is the same as one written at once.
double SineSample(double freq, double amp, std::int64_t i, double rate = 48000);

// `n` samples of that sine, from sample 0.
std::vector<double> Sine(double freq, double amp, int n, double rate = 48000);

// `n` samples of Gaussian white noise with mean 0 and standard deviation
// `sigma`, from a Mersenne twister seeded with `seed`.
std::vector<double> GaussianNoise(int n, double sigma, unsigned seed);

// `n` samples of pink noise (Paul Kellet's filter on uniform white noise
// seeded with `seed`), about -20 dBFS.
std::vector<double> PinkNoise(int n, unsigned seed);

}  // namespace sv::test
