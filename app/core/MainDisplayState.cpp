#include "app/core/MainDisplayState.h"

#include "app/core/MainDisplayLayout.h"

#include <cmath>

#include "app/core/MeasurementSession.h"
#include "data/TDaten.h"
#include "engine/SampleRings.h"
#include "engine/TWertCreate.h"

namespace sv {
namespace {

double ShowableOrNone(double v) {
  return std::isfinite(v) && v > 0 ? v : DisplayInputs::kNone;
}

}  // namespace

double RealThreshold(double stored, int decimals) {
  static constexpr double kHalfUnit[3] = {0.5, 0.05, 0.005};
  return stored + kHalfUnit[decimals < 0 ? 0 : decimals > 2 ? 2 : decimals];
}

MainDisplayState ReadDisplayState(MeasurementSession& s, TDateTime nowLocal,
                                  const FormatSettings& fs) {
  MainDisplayState st;
  const TSvPreset& p = s.CurrentPreset();
  const ProgramSettings& o = s.Settings();
  const bool running = s.MeasurementRunning();
  const int d = p.naKoS < 0 ? 0 : p.naKoS > 2 ? 2 : p.naKoS;
  const MeasurementSession::LiveValues live = s.GetLiveValues();
  TWertCreate& w = s.Werte();

  DisplayInputs& in = st.inputs;
  in.decimals = d;
  in.unit = LevelUnitName(p.idM1);
  in.decimalSeparator = fs.decimalSeparator;
  in.running = running;
  in.fixedRaster = p.paM1 > 0;
  in.leqFactor = live.LeqFactor;
  in.realLeqLimit = RealThreshold(p.roM1, d);
  in.realLeqWarn = RealThreshold(p.geM1, d);
  in.leqWarnInteger = p.geM1;
  in.limitEnergyPercent = std::pow(10.0, p.roM1 / 10.0) / 100.0;
  in.blinkMode = o.blinkmode;
  in.leqK = ShowableOrNone(live.localLeqK);
  in.leq = ShowableOrNone(live.leqD);
  in.expected = ShowableOrNone(w.GetErwartungLeq());
  in.expectedK = ShowableOrNone(w.GetErwartungLeqK());
  in.leqKMax = ShowableOrNone(w.GetMaxLeqK());
  in.leqMax = ShowableOrNone(w.GetMaxLeq());
  in.leq120 = ShowableOrNone(live.leq120D);
  in.leqFull = ShowableOrNone(live.leqFullD);
  double rmsS = 0, rmsF = 0;
  w.GetRMS(rmsS, rmsF);
  in.rmsFast = rmsF;
  in.rmsSlow = rmsS;
  in.rmsSlowMax = w.GetRMSPeak();
  in.rmsOffsetDb = s.RmsOffset();
  st.ids = {o.oben, o.mitte, o.untenL, o.untenR};
  st.isFindPeak = s.IsFindPeak();

  DisplayCaptionInput& ci = st.captions;
  ci.idM1 = p.idM1;
  ci.paM1 = p.paM1;
  ci.idM2 = p.idM2;
  ci.paM2 = p.paM2;
  ci.measuring = running;
  ci.sekFertig = live.SekFertig;
  ci.leqFactor = live.LeqFactor;
  ci.leqMaxTime = running ? w.GetMaxLeqTime() : 0.0;
  ci.format = fs;

  MeterState& m = st.meters;
  s.GetMeterLevels(m.peak1, m.peak2, m.rms1, m.rms2);
  m.twoInputs = s.Rings().ChannelMode() == kChannelModeTwo;
  const bool measurementFirst = o.ioMode == 1 ? o.asioInputId < o.asioInputIdV : !o.kanal;
  m.refRight = IsRefRechts(m.twoInputs, o.vuAssign, measurementFirst);

  PeakPanelsState& pk = st.peaks;
  pk.currentPeak = live.localPeak;
  pk.peakHeadroom = s.PeakHeadroom();
  pk.realPeakWarn = RealThreshold(p.geM3, d);
  pk.realPeakLimit = RealThreshold(p.roM3, d);
  pk.currentCaption = PeakQuantityName(p.idM3, p.paM3) + "(" + GetLangText(60) + ")";
  if (running) {
    pk.intervalPanel = p.paM1 > 0;
    if (pk.intervalPanel) {
      pk.intervalPeakDb = w.GetCurrentBlockPeak();
      pk.intervalPeakTime = w.GetCurrentBlockPeakTime();
    }
    pk.runPeakTime = w.GetMaxPeakTime();
    pk.runPeakDb = w.GetMaxPeak();
    pk.runPanel = pk.runPeakTime > 0 && std::isfinite(pk.runPeakDb) && pk.runPeakDb > 0;
  }

  st.clockMode = o.zeitanzeige;
  st.nowLocal = nowLocal;
  st.runStart = running ? s.protDaten().GetStartTime() : 0.0;
  st.durationMin = running ? s.protDaten().GetMessDauer() : s.SetupData().GetMessDauer();
  st.format = fs;
  return st;
}

}  // namespace sv
