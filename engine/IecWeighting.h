#pragma once

#include <complex>
#include <cstdint>
#include <memory>

namespace sv {

// The A and C frequency weightings of IEC 61672-1 class 1, designed for one
// sample rate from the standard's analog prototype: poles at f1 = 20.598997,
// f2 = 107.65265, f3 = 737.86223 and f4 = 12194.217 Hz, normalised to 0 dB
// at 1 kHz. The low poles go through the bilinear transform (well below the
// rate, where it warps nothing that matters); the pair at f4, where the
// bilinear transform would squeeze the response towards the Nyquist
// frequency, is a second-order section fitted in level to what the analog
// curve asks of it (least squares over the audio band, reweighted towards
// the largest deviation). Z is the unweighted signal.
//
// The digital filter of a weighting is
//   gain * HP1(z) * [HP23(z) for A] * LP(z)
// with HP1 = (1 - z^-1)^2 / (1 - p1 z^-1)^2 (shared by A and C),
// HP23 = (1 - z^-1)^2 / ((1 - p2 z^-1)(1 - p3 z^-1)) and
// LP = (1 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct IecSection {
  // Feedback taps: y[n] = ... - a1 y[n-1] - a2 y[n-2].
  double a1 = 0, a2 = 0;
  // Feed-forward taps after the leading 1 (the high-pass sections have the
  // second difference, b1 = -2, b2 = 1).
  double b1 = 0, b2 = 0;
};

struct IecWeightingDesign {
  std::int32_t rate = 0;
  IecSection hp1;    // double pole at f1
  IecSection hp23;   // poles at f2 and f3, A only
  IecSection lpA;    // the fitted pair at f4 for A
  IecSection lpC;    // ... for C
  double gainA = 1;  // output factors giving 0 dB at 1 kHz
  double gainC = 1;

  // The digital response at `hz` (complex gain).
  std::complex<double> ResponseA(double hz) const;
  std::complex<double> ResponseC(double hz) const;
};

// The design for `rate` samples/s (any rate from 8 kHz up; the program uses
// 44,100, 48,000 and 96,000). The same rate gives the same coefficients.
IecWeightingDesign DesignIecWeighting(std::int32_t rate);

// The same, made once per rate and process and then shared (a design takes
// some milliseconds; call it off the real-time paths).
std::shared_ptr<const IecWeightingDesign> IecDesignFor(std::int32_t rate);

// The analog weightings of the standard as linear gains, 1 at 1 kHz.
double IecAnalyticA(double hz);
double IecAnalyticC(double hz);

// The upper end of the band the design holds within 0.1 dB up to 16 kHz and
// 0.3 dB above: 20 kHz or 0.45 times the rate, the lower.
double IecFittedBandTop(std::int32_t rate);

}  // namespace sv
