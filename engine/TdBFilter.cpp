#include "engine/TdBFilter.h"

#include <cmath>

#include "engine/EngineKernels.h"

namespace sv {

TdBFilter::TdBFilter() {
  aConRichtig = std::pow(10.0L, 0.1L);
  aCon = std::pow(10.0L, 0.0625L);
  cCon = std::pow(10.0L, 0.0095L);
  clearFilter();
}

void TdBFilter::clearFilter() {
  for (double& v : nals) v = 0.0;
  for (double& v : altRess) v = 0.0;
  for (double& v : cArray) v = 0.0;
}

void TdBFilter::DoAFilterDouble(double* pIn, int Points) {
  if (Points <= 0) return;
  ActiveKernels().aFilter(nals, altRess, aCon, pIn, Points);
}

void TdBFilter::DoCFilterDouble(double* pIn, int Points) {
  if (Points <= 0) return;
  ActiveKernels().cFilter(cArray, cCon, pIn, Points);
}

void TdBFilter::DoAFilterDouble2(TdBFilter& f1, double* p1, TdBFilter& f2, double* p2, int Points) {
  if (Points <= 0) return;
  ActiveKernels().aFilter2(f1.nals, f1.altRess, p1, f2.nals, f2.altRess, p2, f1.aCon, Points);
}

void TdBFilter::DoCFilterDouble2(TdBFilter& f1, double* p1, TdBFilter& f2, double* p2, int Points) {
  if (Points <= 0) return;
  ActiveKernels().cFilter2(f1.cArray, p1, f2.cArray, p2, f1.cCon, Points);
}

void TdBFilter::DoACFilterDouble(const double* in, double* outA, double* outC, int Points) {
  if (Points <= 0) return;
  ActiveKernels().acFilter(nals, altRess, cArray, aCon, cCon, in, outA, outC, Points);
}

void TdBFilter::DoACFilterDouble2(TdBFilter& f1, const double* in1, double* outA1, double* outC1,
                                  TdBFilter& f2, const double* in2, double* outA2, double* outC2,
                                  int Points) {
  if (Points <= 0) return;
  ActiveKernels().acFilter2(f1.nals, f1.altRess, f1.cArray, in1, outA1, outC1, f2.nals, f2.altRess,
                            f2.cArray, in2, outA2, outC2, f1.aCon, f1.cCon, Points);
}

double TdBFilter::getAValue(double FQ) const {
  const double f2 = FQ * FQ;
  const double den =
      std::sqrt(f2 + 11599.29) * (f2 + 424.36) * (f2 + 1.4884e8) * std::sqrt(f2 + 544496.41);
  if (den == 0.0) return 0.0;
  return f2 * (f2 * 1.4884e8) * aConRichtig / den;
}

double TdBFilter::getCValue(double FQ) const {
  const double f2 = FQ * FQ;
  const double den = (f2 + 424.36) * (f2 + 1.4884e8);
  if (den == 0.0) return 0.0;
  return f2 * 1.4884e8 * cCon / den;
}

}  // namespace sv
