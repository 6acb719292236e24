#pragma once

namespace sv {

// A and C frequency weighting of one signal, in place, for 48 kHz (the same
// coefficients serve 44.1 kHz). The A and C passes keep separate state, so
// one instance serves one channel for both weightings. A block boundary is
// invisible to the filter: filtering in two blocks equals filtering in one.
// Used by one thread only; allocates nothing.
class TdBFilter {
 public:
  TdBFilter();

  // Back to silence.
  void clearFilter();
  // A-weights / C-weights `Points` samples at `pIn` in place.
  void DoAFilterDouble(double* pIn, int Points);
  void DoCFilterDouble(double* pIn, int Points);
  // A- and C-weights `Points` samples of `in` into `outA` and `outC` in one
  // pass (no aliasing between the three); the same as DoAFilterDouble and
  // DoCFilterDouble on two copies of `in`.
  void DoACFilterDouble(const double* in, double* outA, double* outC, int Points);
  // The same without the output gains: multiply by aGain() and cRawGain()
  // (the level calculation folds them into its squares).
  void DoACFilterRaw(const double* in, double* outA, double* outC, int Points);
  // Two channels in one pass: f1 filters `in1`, f2 `in2` (`Frames` values
  // each); `outA` and `outC` hold interleaved pairs (f1's channel first).
  // Raw outputs as above.
  static void DoACFilterRaw2(TdBFilter& f1, TdBFilter& f2, const double* in1, const double* in2,
                             double* outA, double* outC, int Frames);

  // Analytic linear gains at frequency FQ (Hz), for drawing a response.
  double getAValue(double FQ) const;
  double getCValue(double FQ) const;

  double aGain() const { return aCon; }
  double cGain() const { return cCon; }
  // The factor of the raw C output: cCon times the input gains of both
  // sections, which the state leaves out.
  double cRawGain() const { return cRaw; }

 private:
  friend struct TdBFilterAccess;

  double aCon;         // A output gain, +1.25 dB
  double cCon;         // C output gain, +0.19 dB
  double aConRichtig;  // gain of the analytic A response, +2.0 dB
  double cRaw;         // cCon times the C section input gains
  double nals[11];     // A input history x[n] ... x[n-10]
  double altRess[7];   // A output history y[n-1] ... y[n-6]; last slot spare
  // C state: w[n-2], w[n-1] of the high-pass divided by its input gain,
  // v[n-2], v[n-1] of the low-pass divided by both input gains.
  double cArray[4];
  int guarded = 0;  // see the kernels: the next block runs with the guards
};

}  // namespace sv
