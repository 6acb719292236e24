#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "calibration/CalibrationRecord.h"
#include "calibration/TKalibrierung.h"
#include "calibration/TaKorr.h"
#include "data/TDaten.h"

namespace sv::test {

// A steady 1 kHz tone of `level` dB re full scale at the measurement
// microphone (`levelRef` at the reference), as both wizards read it; no
// mixer, no noise output.
class SteadyTone final : public calibration::CalibrationInputs,
                         public calibration::CorrectionInputs {
 public:
  double level = -26.0, levelRef = -26.0;
  TDateTime now = 0;
  double Peak(int) override { return Amp(level) * std::sqrt(2.0); }
  double RmsSlow(int) override { return Amp(level); }
  double CalLeqEnergy(int) override { return std::pow(10.0, level / (3.0 / std::log10(2.0))); }
  std::optional<int> CaptureVolume() override { return std::nullopt; }
  TDateTime Now() override { return now; }
  bool EngineAvailable() override { return true; }
  void StartGetKorr() override {}
  void GetKorrVal(double& a, double& c, double& f) override { a = c = f = Amp(level); }
  void StopGetKorr(double& a, double& c, double& f) override { a = c = f = Amp(level); }
  void GetKorrVgl(double& a, double& c, double& f) override { a = c = f = Amp(levelRef); }
  double RmsSlow(bool second) override { return Amp(second ? levelRef : level); }
  double KalDiv() override { return 0; }
  std::optional<int> OutVolume() override { return std::nullopt; }
  std::optional<int> InVolume() override { return std::nullopt; }
  bool IsOutRunning() override { return false; }
  void PinkNoise(bool) override {}
  void NoiseLevel(int) override {}

 private:
  static double Amp(double db) { return std::pow(10.0, db / 20); }
};

// A whole calibration of the measurement microphone on the tone, before
// (`kalPos` 1) or after (2) the run, applied and stored into `d`.
inline void CalibrateOnTone(TDaten& d, SteadyTone& tone, int kalPos) {
  calibration::TKalibrierung k(tone);
  calibration::KalSetup s;
  s.kalPos = kalPos;
  s.lastM = d.GetCalValVor();
  s.calText = {"Calibrator CX-1", "Serial 4711"};
  k.SetMode(s);
  while (k.Page() != calibration::KalPage::Preparation) k.RightButton();
  k.ControlKal(1);
  for (int i = 0; i < 5; ++i) k.Tick();
  k.ControlKal(5);
  for (int i = 0; i < calibration::TKalibrierung::kMeasureTicks; ++i) k.Tick();
  while (k.Page() != calibration::KalPage::Closed) k.RightButton();
  ASSERT_TRUE(calibration::StoreCalibration(k, d));
}

}  // namespace sv::test
