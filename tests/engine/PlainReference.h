/*
 * Filters one channel, a sample per call; the two methods keep separate histories in the object,
 * so they may run in either order, but each signal needs its samples in sequence and a fresh
 * instance to start from silence.
 */
#pragma once

#include <cmath>

namespace sv::test {

// The filters written out sample by sample, shifting histories and summing
// in extended precision: the reference the fast kernels must match.
struct PlainFilter {
  long double nals[11] = {};
  double altRess[7] = {};
  double cArray[4] = {};
  static constexpr long double b[11] = {
      0.01147155239724L,  -0.0248548824653166L, 0.0323052801494283L, -0.0555571372813964L,
      0.233784933167266L, 0.392882400411297L,   -0.633249911806281L, -0.479494344932334L,
      0.322061493940389L, 0.197659563091056L,   0.00299879461389451L};
  static constexpr long double c[6] = {0.925699454182466L,  0.992471193943543L,
                                       -0.837650096562845L, -0.22307303912603L,
                                       0.158404327757755L,  -0.0184103295763937L};
  double A(double x, double aCon) {
    for (int k = 10; k > 0; --k) nals[k] = nals[k - 1];
    nals[0] = x;
    long double sum = 0;
    for (int k = 0; k < 11; ++k) sum += b[k] * nals[k];
    for (int k = 0; k < 6; ++k) sum += c[k] * altRess[k];
    const double y = static_cast<double>(sum);
    for (int k = 5; k > 0; --k) altRess[k] = altRess[k - 1];
    // Feedback keeps the output before the gain, and tiny values go in as zero while the caller
    // still gets them: y = 5e-11 returns 5e-11 * aCon but stores 0.
    altRess[0] = std::fabs(y) <= 1e-10 ? 0.0 : y;
    return y * aCon;
  }
  double C(double x, double cCon) {
    const double w =
        0.998040349847309 * x + 1.99608069969462 * cArray[1] - 0.996080699694618 * cArray[0];
    // Needs both old values, so the shift comes after; w, slot 1 and slot 0 run newest to oldest.
    const double h = w - 2 * cArray[1] + cArray[0];
    cArray[0] = cArray[1];
    cArray[1] = w;
    const double u = 0.366025407949341 * h;
    const double v = u - 0.732050815898682 * cArray[3] + 0.267949184101318 * cArray[2];
    const double out = v + 2 * cArray[3] + cArray[2];
    cArray[2] = std::fabs(cArray[3]) <= 1e-10 ? 0.0 : cArray[3];
    cArray[3] = v;
    return out * cCon;
  }
};

}  // namespace sv::test
