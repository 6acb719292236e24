// The loudest-point search: the operator carries the microphone through the
// audience area (with the built-in noise or the show's signal) and reads its
// slow and fast levels and their held maximum large on the display.

#include "app/core/MeasurementSession.h"
#include "calibration/TKalibrierung.h"
#include "engine/TCalcer.h"
#include "engine/TVuThread.h"
#include "engine/TWertCreate.h"
#include "platform/CommandCodes.h"

namespace sv {

void MeasurementSession::ToggleLoudestPointSearch(bool reference) {
  // The entries sit in the settings menu, which a run hides.
  if (MeasurementRunning_.load()) return;
  useRefForLLF_ = reference;
  SetLoudestPointSearch(!isFindPeak_);
}

void MeasurementSession::EndLoudestPointSearch() {
  if (isFindPeak_) SetLoudestPointSearch(false);
}

void MeasurementSession::SetLoudestPointSearch(bool on) {
  isFindPeak_ = on;
  // The engine and the meters measure the chosen input only.
  vu_->SetUseSecond(UseSecondIn());
  engine_->Configure(MakeEngineSetup(CurrentPreset_, CurrentEngineInputs()));
  engine_->Calcer().ResetCalculation();
  if (on) {
    engine_->Werte().ResetRMSPeak();
    ValidateCalibration(false);
    engine_->Werte().ResetRMSPeak();
    statusMessung_.store(1);
  } else {
    ValidateCalibration(false);
    parts_.poster->Post(kCmdPinkNoise, 0);
    statusMessung_.store(2);
  }
  parts_.poster->Post(kCmdEvaluateReadiness, 0);
  parts_.poster->Post(kCmdLiveValues, 8);
  if (parts_.view) parts_.view->MenusChanged();
}

int MeasurementSession::WebActivityState() const {
  if (calibration_ && calibration_->IpEnabled()) return 5;
  return statusMessung_.load();
}

}  // namespace sv
