/*
 * Weights samples by the A and C curves, running the filters through whichever kernels
 * ActiveKernels returns. The object holds the history that the kernels receive by pointer, so
 * blocks of one signal must be passed in order, and clearFilter is due before an unrelated signal.
 * The raw variants leave out gains that the caller must multiply in. The two analytic functions do
 * not touch the state.
 */
#include "engine/TdBFilter.h"

#include <cmath>

#include "engine/EngineKernels.h"

namespace sv {

TdBFilter::TdBFilter() {
  // A gain of g dB is 10^(g/20), so 1.25 dB gives the exponent 0.0625.
  aConRichtig = std::pow(10.0L, 0.1L);
  aCon = std::pow(10.0L, 0.0625L);
  cCon = std::pow(10.0L, 0.0095L);
  // The input gains of the high-pass and the low-pass section.
  cRaw = cCon * (0.998040349847309 * 0.366025407949341);
  clearFilter();
}

void TdBFilter::clearFilter() {
  for (double& v : nals) v = 0.0;
  for (double& v : altRess) v = 0.0;
  for (double& v : cArray) v = 0.0;
  guarded = 0;
}

void TdBFilter::DoAFilterDouble(double* pIn, int Points) {
  if (Points <= 0) return;
  ActiveKernels().aFilter(nals, altRess, aCon, pIn, Points);
}

void TdBFilter::DoCFilterDouble(double* pIn, int Points) {
  if (Points <= 0) return;
  ActiveKernels().cFilter(cArray, cRaw, pIn, Points);
}

void TdBFilter::DoACFilterDouble(const double* in, double* outA, double* outC, int Points) {
  if (Points <= 0) return;
  DoACFilterRaw(in, outA, outC, Points);
  for (int i = 0; i < Points; ++i) outA[i] *= aCon;
  for (int i = 0; i < Points; ++i) outC[i] *= cRaw;
}

void TdBFilter::DoACFilterRaw(const double* in, double* outA, double* outC, int Points) {
  if (Points <= 0) return;
  ActiveKernels().acFilterRaw(FilterState{nals, altRess, cArray, &guarded}, in, outA, outC, Points);
}

// f1 and f2 must be different objects, otherwise both channels would share one history.
void TdBFilter::DoACFilterRaw2(TdBFilter& f1, TdBFilter& f2, const double* in1, const double* in2,
                               double* outA, double* outC, int Frames) {
  if (Frames <= 0) return;
  ActiveKernels().acFilterRaw2(FilterState{f1.nals, f1.altRess, f1.cArray, &f1.guarded},
                               FilterState{f2.nals, f2.altRess, f2.cArray, &f2.guarded}, in1, in2,
                               outA, outC, Frames);
}

double TdBFilter::getAValue(double FQ) const {
  const double f2 = FQ * FQ;
  const double den =
      std::sqrt(f2 + 11599.29) * (f2 + 424.36) * (f2 + 1.4884e8) * std::sqrt(f2 + 544496.41);
  if (den == 0.0) return 0.0;
  // At 1000 Hz this comes to almost exactly 1, or 0 dB; at 0 Hz it is 0.
  return f2 * (f2 * 1.4884e8) * aConRichtig / den;
}

double TdBFilter::getCValue(double FQ) const {
  const double f2 = FQ * FQ;
  const double den = (f2 + 424.36) * (f2 + 1.4884e8);
  if (den == 0.0) return 0.0;
  return f2 * 1.4884e8 * cCon / den;
}

}  // namespace sv
