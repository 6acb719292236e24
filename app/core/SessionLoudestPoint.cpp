// The session's side of the loudest-point search: the operator walks the
// audience area with a microphone and reads its RMS level off the large
// fields while the pink noise (or the show's signal) plays.

#include "app/core/LevelEngine.h"
#include "app/core/MeasurementSession.h"
#include "audio/AudioMaster.h"
#include "audio/PinkNoise.h"
#include "calibration/TKalibrierung.h"
#include "engine/TCalcer.h"
#include "engine/TVuThread.h"
#include "engine/TWertCreate.h"
#include "platform/CommandCodes.h"

namespace sv {

void MeasurementSession::ToggleLoudestPointSearch(bool useReference) {
  // The entries sit in the settings menu, which a run hides: switching the
  // engine's input now would put the other microphone into the record.
  if (MeasurementRunning_.load()) return;
  useRefForLLF_ = useReference;
  isFindPeak_ = !isFindPeak_;
  if (isFindPeak_) {
    engine_->Werte().ResetRMSPeak();
    // The RMS fields take the reference microphone's calibration when the
    // search uses it.
    ValidateCalibration();
    UseSearchInput();
    engine_->Werte().ResetRMSPeak();
    statusMessung_.store(1);
  } else {
    ValidateCalibration(false);
    UseSearchInput();
    // Posted, as the search's own switch-off is: a stop of the noise that
    // arrives after the switch leaves the browsers' state at 2.
    parts_.poster->Post(kCmdPinkNoise, 0);
    statusMessung_.store(2);
  }
  parts_.poster->Post(kCmdEvaluateReadiness, 0);
  parts_.poster->Post(kCmdLiveValues, 8);
  if (parts_.view) {
    parts_.view->MenusChanged();
    // The meter box swaps the lower peak panels for the noise control now,
    // not at its next meter repaint.
    parts_.view->Repaint(ViewPart::MeterLayout);
  }
}

void MeasurementSession::EndLoudestPointSearch() {
  if (isFindPeak_) ToggleLoudestPointSearch(useRefForLLF_);
}

void MeasurementSession::FieldsRightClicked(bool upperFields) {
  if (!isFindPeak_ || (upperFields && MeasurementRunning_.load())) return;
  engine_->Werte().ResetRMSPeak();
  RepaintLive();
}

bool MeasurementSession::IsOutRunning() const {
  return audio_->IsAudioOutStarted();
}

int MeasurementSession::NoiseLevelDb() const {
  return pink_->OutLevelDB();
}

int MeasurementSession::WebActivityState() const {
  if (calibration_ && calibration_->IpEnabled()) return 5;
  return statusMessung_.load();
}

void MeasurementSession::UseSearchInput() {
  vu_->SetUseSecond(UseSecondIn());
  vu_->resetLevelCalc();
  engine_->Configure(MakeEngineSetup(CurrentPreset_, CurrentEngineInputs()));
  engine_->Calcer().ResetCalculation();
}

}  // namespace sv
