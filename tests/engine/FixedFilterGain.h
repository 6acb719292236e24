#pragma once

#include <cmath>
#include <vector>

#include "engine/TdBFilter.h"
#include "tests/support/TestSignals.h"

namespace sv::test {

// The fixed filters' steady-state gain in dB at `freq`: a unit sine through
// the filter itself (A or C), its amplitude fitted by least squares after
// two seconds of settling.
inline double FixedFilterGainDb(bool aWeighting, double freq, double rate) {
  TdBFilter f;
  const int settle = static_cast<int>(rate * 2), measure = static_cast<int>(rate);
  std::vector<double> x = Sine(freq, 1.0, settle + measure, rate);
  if (aWeighting) {
    f.DoAFilterDouble(x.data(), static_cast<int>(x.size()));
  } else {
    f.DoCFilterDouble(x.data(), static_cast<int>(x.size()));
  }
  double ss = 0, sc = 0, s2 = 0, c2 = 0, scx = 0;
  for (int i = settle; i < settle + measure; ++i) {
    const double s = std::sin(2 * M_PI * freq * i / rate), c = std::cos(2 * M_PI * freq * i / rate);
    ss += s * x[i];
    sc += c * x[i];
    s2 += s * s;
    c2 += c * c;
    scx += s * c;
  }
  const double det = s2 * c2 - scx * scx;
  const double a = (ss * c2 - sc * scx) / det, b = (sc * s2 - ss * scx) / det;
  return 20 * std::log10(std::hypot(a, b));
}

}  // namespace sv::test
