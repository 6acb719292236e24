// The session's side of the loudest-point search: the operator walks the
// audience area with a microphone and reads its RMS level off the large
// fields while the pink noise (or the show's signal) plays.

#include "app/core/LevelEngine.h"
#include "app/core/MeasurementSession.h"
#include "app/core/NoiseControl.h"
#include "audio/AudioMaster.h"
#include "audio/PinkNoise.h"
#include "calibration/TKalibrierung.h"
#include "engine/TCalcer.h"
#include "engine/TVuThread.h"
#include "engine/TWertCreate.h"
#include "platform/CommandCodes.h"
#include "texts/LangText.h"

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

bool MeasurementSession::StartNoise() {
  if (audio_->IsAudioOutStarted()) return true;
  const AudioSettings& a = audio_->Settings();
  AudioBackend* b = audio_->Backend(a.IOMode);
  const std::vector<AudioDeviceInfo> outputs =
      b && a.IOMode != kModeAsio ? b->OutputDevices() : std::vector<AudioDeviceInfo>{};
  if (!NoiseOutputSet(a, outputs)) {
    const bool de = CurrentLanguage() == kLangGerman;
    const std::string why =
        de ? "Für das rosa Rauschen ist kein Ausgabegerät eingestellt; es kann nicht spielen."
           : "No output device is set for the pink noise, so it cannot play.";
    if (calibrating_ || correcting_) {
      // The set-up would stop the audio under the open wizard.
      parts_.op->Notify(NoticeKind::Warning, Text(21),
                        why + "\r\n\r\n" +
                            (de ? "Wählen Sie nach dem Assistenten unter Einstellungen -> "
                                  "Audiogerät einen Ausgang."
                                : "Choose an output in Settings -> Audio Device after the "
                                  "assistant."));
    } else if (parts_.op->Ask(NoticeKind::Question, Text(21),
                              why + "\r\n\r\n" +
                                  (de ? "Audiogerät jetzt einrichten?"
                                      : "Set up the audio device now?"),
                              AnswerChoice::YesNo, Answer::Yes) == Answer::Yes &&
               parts_.view) {
      // As the information window's button: the audio set-up.
      parts_.view->InfoWindowAction(1);
    }
    return false;
  }
  audio_->startPinkNoise();
  return audio_->IsAudioOutStarted();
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
