#include "engine/IecWeighting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace sv {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kF1 = 20.598997;
constexpr double kF2 = 107.65265;
constexpr double kF3 = 737.86223;
constexpr double kF4 = 12194.217;

using Complex = std::complex<double>;

// The analog curves without their 1-kHz normalisation.
double RawA(double f) {
  const double f2 = f * f;
  return kF4 * kF4 * f2 * f2 /
         ((f2 + kF1 * kF1) * std::sqrt(f2 + kF2 * kF2) * std::sqrt(f2 + kF3 * kF3) *
          (f2 + kF4 * kF4));
}
double RawC(double f) {
  const double f2 = f * f;
  return kF4 * kF4 * f2 / ((f2 + kF1 * kF1) * (f2 + kF4 * kF4));
}

// A section's transfer function at z^-1 = e^{-j omega}.
Complex SectionAt(const IecSection& s, Complex zi) {
  return (1.0 + s.b1 * zi + s.b2 * zi * zi) / (1.0 + s.a1 * zi + s.a2 * zi * zi);
}

Complex Zinv(double hz, std::int32_t rate) {
  return std::polar(1.0, -2.0 * kPi * hz / rate);
}

// The pole of the bilinear transform of s / (s + w), K = 2 fs: the section
// is K / (K + w) (1 - z^-1) / (1 - p z^-1) with p = (K - w) / (K + w).
double HighPassPole(double hz, std::int32_t rate) {
  const double k = 2.0 * rate;
  const double w = 2.0 * kPi * hz;
  return (k - w) / (k + w);
}

// One frequency the low-pass section is fitted at: cos(omega), cos(2 omega)
// for the numerator's power, the level the section must have there, and the
// weight of a deviation (1 / the tolerance it counts against).
struct FitPoint {
  double c1, c2;
  Complex zi;
  double target;  // linear magnitude the section must give
  double weight;
};

struct LowPassFit {
  IecSection section;
  double gain = 1;       // the numerator's factor
  double worst = 1e300;  // largest weighted deviation in dB
};

// The numerator for a given denominator (a1, a2): the power of the
// numerator, r0 + 2 r1 cos(w) + 2 r2 cos(2w), is linear in (r0, r1, r2), so
// a weighted least-squares fit of it to target^2 |D|^2 in relative terms is
// a 3x3 system; the weights then move towards the largest deviations a few
// times (which approaches the smallest largest deviation). The power is then
// factored into a minimum-phase second-order numerator.
LowPassFit FitNumerator(double a1, double a2, const std::vector<FitPoint>& pts) {
  LowPassFit best;
  // A denominator outside the stability triangle is no candidate.
  if (!(std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 + a2)) return best;
  std::vector<double> den2(pts.size()), lsw(pts.size(), 1.0);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Complex d = 1.0 + a1 * pts[i].zi + a2 * pts[i].zi * pts[i].zi;
    den2[i] = std::norm(d);
  }
  for (int iter = 0; iter < 12; ++iter) {
    // Normal equations of sum w (row . r / want - 1)^2.
    double m[3][3] = {}, v[3] = {};
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const double want = pts[i].target * pts[i].target * den2[i];
      const double row[3] = {1.0 / want, 2.0 * pts[i].c1 / want, 2.0 * pts[i].c2 / want};
      const double w = lsw[i] * pts[i].weight * pts[i].weight;
      for (int r = 0; r < 3; ++r) {
        v[r] += w * row[r];
        for (int c = 0; c < 3; ++c) m[r][c] += w * row[r] * row[c];
      }
    }
    // Cramer's rule: the system is small and well scaled.
    auto det3 = [](const double a[3][3]) {
      return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
             a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double det = det3(m);
    if (!(std::fabs(det) > 0)) break;
    double r[3];
    for (int k = 0; k < 3; ++k) {
      double mk[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) mk[i][j] = j == k ? v[i] : m[i][j];
      r[k] = det3(mk) / det;
    }
    // Factor the power: with x = z + 1/z it is r2 x^2 + r1 x + (r0 - 2 r2);
    // each root x gives the zero pair z, 1/z, of which the one inside the
    // unit circle is kept.
    const double qa = r[2], qb = r[1], qc = r[0] - 2.0 * r[2];
    std::array<Complex, 2> x;
    int nx = 0;
    if (std::fabs(qa) > 1e-14 * (std::fabs(qb) + std::fabs(qc))) {
      const Complex disc = std::sqrt(Complex(qb * qb - 4.0 * qa * qc, 0.0));
      x[0] = (-qb + disc) / (2.0 * qa);
      x[1] = (-qb - disc) / (2.0 * qa);
      nx = 2;
    } else if (std::fabs(qb) > 0) {
      x[0] = -qc / qb;
      nx = 1;
    }
    std::array<Complex, 2> q = {Complex(0), Complex(0)};
    for (int k = 0; k < nx; ++k) {
      const Complex s = std::sqrt(x[k] * x[k] - 4.0);
      const Complex z1 = (x[k] + s) / 2.0, z2 = (x[k] - s) / 2.0;
      q[k] = std::abs(z1) <= std::abs(z2) ? z1 : z2;
    }
    const Complex b1c = -(q[0] + q[1]), b2c = q[0] * q[1];
    IecSection sec;
    sec.a1 = a1;
    sec.a2 = a2;
    sec.b1 = b1c.real();
    sec.b2 = b2c.real();
    // The factor that gives the fitted power at DC.
    const double p0 = r[0] + 2.0 * r[1] + 2.0 * r[2];
    const double n0 = std::norm(1.0 + sec.b1 + sec.b2);
    if (!(p0 > 0) || !(n0 > 0)) break;
    const double gain = std::sqrt(p0 / n0);
    // Deviations in dB; the next round weights the large ones more.
    double worst = 0;
    std::vector<double> dev(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const double mag = gain * std::abs(SectionAt(sec, pts[i].zi));
      dev[i] = std::fabs(20.0 * std::log10(mag / pts[i].target)) * pts[i].weight;
      worst = std::max(worst, dev[i]);
    }
    if (worst < best.worst) best = LowPassFit{sec, gain, worst};
    if (!(worst > 0)) break;
    for (std::size_t i = 0; i < pts.size(); ++i) lsw[i] *= 0.5 + dev[i] / worst;
  }
  return best;
}

// Nelder-Mead over the denominator (a1, a2), from the matched double pole
// e^{-w4/fs}; each candidate gets its own fitted numerator.
LowPassFit FitLowPass(std::int32_t rate, const std::vector<FitPoint>& pts) {
  const double p = std::exp(-2.0 * kPi * kF4 / rate);
  using P = std::array<double, 2>;
  std::array<P, 3> x = {P{-2.0 * p, p * p}, P{-2.0 * p + 0.05, p * p}, P{-2.0 * p, p * p + 0.05}};
  std::array<LowPassFit, 3> f;
  for (int i = 0; i < 3; ++i) f[i] = FitNumerator(x[i][0], x[i][1], pts);
  for (int iter = 0; iter < 200; ++iter) {
    std::array<int, 3> o = {0, 1, 2};
    std::sort(o.begin(), o.end(), [&](int a, int b) { return f[a].worst < f[b].worst; });
    const P best = x[o[0]], mid = x[o[1]], worst = x[o[2]];
    const P c = {(best[0] + mid[0]) / 2, (best[1] + mid[1]) / 2};
    auto along = [&](double t) {
      return P{c[0] + t * (worst[0] - c[0]), c[1] + t * (worst[1] - c[1])};
    };
    const P r = along(-1.0);
    const LowPassFit fr = FitNumerator(r[0], r[1], pts);
    if (fr.worst < f[o[0]].worst) {
      const P e = along(-2.0);
      const LowPassFit fe = FitNumerator(e[0], e[1], pts);
      if (fe.worst < fr.worst) {
        x[o[2]] = e;
        f[o[2]] = fe;
      } else {
        x[o[2]] = r;
        f[o[2]] = fr;
      }
    } else if (fr.worst < f[o[1]].worst) {
      x[o[2]] = r;
      f[o[2]] = fr;
    } else {
      const P k = along(0.5);
      const LowPassFit fk = FitNumerator(k[0], k[1], pts);
      if (fk.worst < f[o[2]].worst) {
        x[o[2]] = k;
        f[o[2]] = fk;
      } else {
        for (int i : {o[1], o[2]}) {
          x[i] = P{(x[i][0] + best[0]) / 2, (x[i][1] + best[1]) / 2};
          f[i] = FitNumerator(x[i][0], x[i][1], pts);
        }
      }
    }
    const double spread =
        std::max(std::fabs(x[o[2]][0] - x[o[0]][0]), std::fabs(x[o[2]][1] - x[o[0]][1]));
    if (spread < 1e-12) break;
  }
  int b = 0;
  for (int i = 1; i < 3; ++i)
    if (f[i].worst < f[b].worst) b = i;
  return f[b];
}

// The fit's frequencies: log-spaced over the band, weighted by the
// tolerance each part of it counts against; up to near the Nyquist
// frequency with a small weight, which keeps the section tame there.
std::vector<FitPoint> FitPoints(std::int32_t rate, double (*raw)(double),
                                Complex (*highPass)(const IecWeightingDesign&, Complex),
                                const IecWeightingDesign& d) {
  std::vector<FitPoint> pts;
  const double top = IecFittedBandTop(rate);
  const double last = 0.49 * rate;
  constexpr int kPoints = 240;
  for (int i = 0; i < kPoints; ++i) {
    const double f = 1000.0 * std::pow(last / 1000.0, i / (kPoints - 1.0));
    FitPoint p;
    p.zi = Zinv(f, rate);
    p.c1 = std::cos(2.0 * kPi * f / rate);
    p.c2 = std::cos(4.0 * kPi * f / rate);
    p.target = raw(f) / std::abs(highPass(d, p.zi));
    p.weight = f <= 16000.0 ? 1.0 / 0.1 : f <= top ? 1.0 / 0.3 : 1.0 / 20.0;
    pts.push_back(p);
  }
  // Below 1 kHz the section is all but flat; a few points keep it so.
  for (double f : {10.0, 31.5, 100.0, 315.0}) {
    FitPoint p;
    p.zi = Zinv(f, rate);
    p.c1 = std::cos(2.0 * kPi * f / rate);
    p.c2 = std::cos(4.0 * kPi * f / rate);
    p.target = raw(f) / std::abs(highPass(d, p.zi));
    p.weight = 1.0 / 0.1;
    pts.push_back(p);
  }
  return pts;
}

Complex HighPassA(const IecWeightingDesign& d, Complex zi) {
  return SectionAt(d.hp1, zi) * SectionAt(d.hp23, zi);
}
Complex HighPassC(const IecWeightingDesign& d, Complex zi) {
  return SectionAt(d.hp1, zi);
}

}  // namespace

double IecFittedBandTop(std::int32_t rate) {
  return std::min(20000.0, 0.45 * rate);
}

double IecAnalyticA(double hz) {
  return RawA(hz) / RawA(1000.0);
}

double IecAnalyticC(double hz) {
  return RawC(hz) / RawC(1000.0);
}

std::complex<double> IecWeightingDesign::ResponseA(double hz) const {
  const Complex zi = Zinv(hz, rate);
  return gainA * SectionAt(hp1, zi) * SectionAt(hp23, zi) * SectionAt(lpA, zi);
}

std::complex<double> IecWeightingDesign::ResponseC(double hz) const {
  const Complex zi = Zinv(hz, rate);
  return gainC * SectionAt(hp1, zi) * SectionAt(lpC, zi);
}

IecWeightingDesign DesignIecWeighting(std::int32_t rate) {
  IecWeightingDesign d;
  d.rate = rate;
  // High-pass sections: the bilinear transform of s / (s + w) per pole.
  // (Their gains K / (K + w) are constant factors, which the normalisation
  // at 1 kHz takes care of.)
  const double p1 = HighPassPole(kF1, rate), p2 = HighPassPole(kF2, rate),
               p3 = HighPassPole(kF3, rate);
  d.hp1 = IecSection{-2.0 * p1, p1 * p1, -2.0, 1.0};
  d.hp23 = IecSection{-(p2 + p3), p2 * p3, -2.0, 1.0};
  // The pair at f4: what is left of each analog curve after the digital
  // high-pass sections, fitted.
  const LowPassFit fa = FitLowPass(rate, FitPoints(rate, RawA, HighPassA, d));
  const LowPassFit fc = FitLowPass(rate, FitPoints(rate, RawC, HighPassC, d));
  d.lpA = fa.section;
  d.lpC = fc.section;
  // 0 dB at 1 kHz.
  d.gainA = 1.0 / std::abs(d.ResponseA(1000.0));
  d.gainC = 1.0 / std::abs(d.ResponseC(1000.0));
  return d;
}

std::shared_ptr<const IecWeightingDesign> IecDesignFor(std::int32_t rate) {
  static std::mutex mutex;
  static std::map<std::int32_t, std::shared_ptr<const IecWeightingDesign>> designs;
  std::lock_guard lock(mutex);
  auto& d = designs[rate];
  if (!d) d = std::make_shared<const IecWeightingDesign>(DesignIecWeighting(rate));
  return d;
}

}  // namespace sv
