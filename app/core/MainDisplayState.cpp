#include "app/core/MainDisplayState.h"

#include "app/core/MainDisplayLayout.h"

#include <cmath>

#include "app/core/MeasurementSession.h"
#include "data/TDaten.h"
#include "engine/SampleRings.h"
#include "engine/TWertCreate.h"
#include "app/core/LiveState.h"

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

bool SameMeterLights(const MeterState& a, const MeterState& b) {
  if (a.twoInputs != b.twoInputs || a.refRight != b.refRight) return false;
  const auto lights = [](double peak, double rms) {
    return MeterSegments(LinearToDbfs(peak), LinearToDbfs(rms));
  };
  if (lights(a.peak1, a.rms1) != lights(b.peak1, b.rms1)) return false;
  return !a.twoInputs || lights(a.peak2, a.rms2) == lights(b.peak2, b.rms2);
}

namespace {

// The meters (read now) and the peak panels (from `l`) of `st`.
void ReadMeters(MeasurementSession& s, const LiveLevels& l, double localPeak,
                MainDisplayState& st) {
  const TSvPreset& p = s.CurrentPreset();
  const ProgramSettings& o = s.Settings();
  const bool running = s.MeasurementRunning();
  const int d = p.naKoS < 0 ? 0 : p.naKoS > 2 ? 2 : p.naKoS;
  MeterState& m = st.meters;
  s.GetMeterLevels(m.peak1, m.peak2, m.rms1, m.rms2);
  m.twoInputs = s.Rings().ChannelMode() == kChannelModeTwo;
  // A search on the reference microphone meters that input alone: its
  // level belongs to the bar marked "R".
  if (m.twoInputs && s.UseSecondIn()) {
    m.peak2 = m.peak1;
    m.rms2 = m.rms1;
    m.peak1 = m.rms1 = 0;
  }
  const bool measurementFirst = o.ioMode == 1 ? o.asioInputId < o.asioInputIdV : !o.kanal;
  m.refRight = IsRefRechts(m.twoInputs, o.vuAssign, measurementFirst);

  PeakPanelsState& pk = st.peaks;
  pk.currentPeak = localPeak;
  // Without a valid calibration the panel shows "CAL", not a level.
  pk.peakHeadroom = s.LevelsCalibrated() ? s.PeakHeadroom() : 0.0;
  pk.realPeakWarn = RealThreshold(p.geM3, d);
  pk.realPeakLimit = RealThreshold(p.roM3, d);
  pk.currentCaption = PeakQuantityName(p.idM3, p.paM3) + "(" + GetLangText(60) + ")";
  pk.noiseControl = s.IsFindPeak();
  pk.noise = {s.IsOutRunning(), s.NoiseLevelDb()};
  if (running) {
    pk.intervalPanel = p.paM1 > 0;
    if (pk.intervalPanel) {
      pk.intervalPeakDb = l.blockPeak;
      pk.intervalPeakTime = l.blockPeakTime;
    }
    pk.runPeakTime = l.maxPeakTime;
    pk.runPeakDb = l.maxPeak;
    pk.runPanel = pk.runPeakTime > 0 && std::isfinite(pk.runPeakDb) && pk.runPeakDb > 0;
  }
}

}  // namespace

MainDisplayState ReadMeterState(MeasurementSession& s, const FormatSettings& fs) {
  MainDisplayState st;
  const TSvPreset& p = s.CurrentPreset();
  st.inputs.decimals = p.naKoS < 0 ? 0 : p.naKoS > 2 ? 2 : p.naKoS;
  st.inputs.decimalSeparator = fs.decimalSeparator;
  st.format = fs;
  const LiveState& live = s.Live();
  ReadMeters(s, live.levels, live.localPeak, st);
  return st;
}

MainDisplayState ReadDisplayState(MeasurementSession& s, TDateTime nowLocal,
                                  const FormatSettings& fs) {
  const LiveState& live = s.Live();
  return DisplayStateFrom(s, live.levels, live.localPeak, nowLocal, fs);
}

MainDisplayState DisplayStateFrom(MeasurementSession& s, const LiveLevels& l, double localPeak,
                                  TDateTime nowLocal, const FormatSettings& fs) {
  MainDisplayState st;
  const TSvPreset& p = s.CurrentPreset();
  const ProgramSettings& o = s.Settings();
  const bool running = s.MeasurementRunning();
  // The headless meter shows its values as a run would.
  const bool judged = running || s.LiveAsRunning();
  const int d = p.naKoS < 0 ? 0 : p.naKoS > 2 ? 2 : p.naKoS;

  DisplayInputs& in = st.inputs;
  in.decimals = d;
  in.unit = LevelUnitName(p.idM1);
  in.decimalSeparator = fs.decimalSeparator;
  in.running = judged;
  in.fixedRaster = p.paM1 > 0;
  in.leqFactor = l.leqFactor;
  in.realLeqLimit = RealThreshold(p.roM1, d);
  in.realLeqWarn = RealThreshold(p.geM1, d);
  in.leqWarnInteger = p.geM1;
  in.limitEnergyPercent = std::pow(10.0, p.roM1 / 10.0) / 100.0;
  in.blinkMode = o.blinkmode;
  in.calibrated = s.LevelsCalibrated();
  // While the short window fills it shows the Leq of what it holds.
  const bool filling = l.leqKCount > 0 && l.leqKCount < l.leqKWindow;
  in.leqKFilling = filling;
  in.leqK = ShowableOrNone(filling ? l.leqKHeld : l.leqK);
  in.leq = ShowableOrNone(l.leq);
  in.expected = ShowableOrNone(l.expected);
  in.expectedK = ShowableOrNone(l.expectedK);
  in.leqKMax = ShowableOrNone(l.leqKMax);
  in.leqMax = ShowableOrNone(l.leqMax);
  in.leq120 = ShowableOrNone(l.leq120);
  in.leqFull = ShowableOrNone(l.leqFull);
  in.rmsFast = l.rmsFast;
  in.rmsSlow = l.rmsSlow;
  in.rmsSlowMax = l.rmsPeak;
  in.rmsOffsetDb = s.RmsOffset();
  st.ids = {o.oben, o.mitte, o.untenL, o.untenR};
  st.isFindPeak = s.IsFindPeak();
  st.blanked = s.ShowsNoValues();

  DisplayCaptionInput& ci = st.captions;
  ci.idM1 = p.idM1;
  ci.paM1 = p.paM1;
  ci.idM2 = p.idM2;
  ci.paM2 = p.paM2;
  ci.measuring = judged;
  // Whole seconds of short-term data (the count is of 125-ms values).
  ci.sekFertig = l.leqKCount / 8;
  ci.leqKFilling = filling;
  ci.leqFactor = l.leqFactor;
  ci.leqMaxTime = running ? l.leqMaxTime : 0.0;
  ci.format = fs;

  ReadMeters(s, l, localPeak, st);

  st.clockMode = o.zeitanzeige;
  st.nowLocal = nowLocal;
  st.runStart = running ? s.protDaten().GetStartTime() : 0.0;
  st.durationMin = running ? s.protDaten().GetMessDauer() : s.SetupData().GetMessDauer();
  st.format = fs;
  return st;
}

}  // namespace sv
