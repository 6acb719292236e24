#pragma once

#include <memory>
#include <string>

#include "audio/AudioBackend.h"
#include "audio/TWasAudio.h"
#include "audio/TwasIn.h"
#include "audio/TwasOut.h"
#include "platform/CommandCodes.h"

namespace sv {

// Audio mode 2: the core-audio path. The input is the capture endpoint
// `wasIn`, whose packets TwasIn converts into the sample rings; the pink
// noise plays on the render endpoint `wasOut` through TwasOut. Every call comes from the main
// thread. The endpoint layer is created and initialised with the backend.
class WasapiBackend final : public AudioBackend {
 public:
  // `server`: the sound server to use; empty = the default.
  explicit WasapiBackend(const AudioEnvironment& env, std::string server = {});
  ~WasapiBackend() override;

  int Mode() const override { return kModeWasapi; }
  std::vector<AudioDeviceInfo> InputDevices() override;
  std::vector<AudioDeviceInfo> OutputDevices() override;
  // Both channels of a stereo endpoint are always there.
  bool AllowsTwoInputs(const AudioSettings&) const override { return true; }
  bool PrepareSettings(AudioSettings& s) override;
  Status StartInput(const AudioSettings& s) override;
  void StopInput(bool reportErrors) override;
  bool IsInputRunning() const override { return inputRunning_; }
  int SampleRate() const override { return sampleRate_; }
  DeviceDescription Describe(const AudioSettings& s, bool running) const override;
  std::string SettingsSummary(const AudioSettings& s, bool measurementRunning,
                              bool outputRunning) const override;
  Status StartOutput(const AudioSettings& s) override;
  void StopOutput() override;
  bool IsOutputRunning() const override { return outputRunning_; }

  // The endpoint layer, for the input-volume checks of the main window and
  // the calibration (GetInVol) and for the device dialog.
  TWasAudio& Was() { return was_; }
  // The volume of the configured render endpoint (`wasOut`) in tenths of a
  // dB, whether or not the noise plays (TWasAudio::GetOutVolOf).
  int OutputVolume(const AudioSettings& s);
  // The capture side while the input runs, else null.
  const TwasIn* CaptureThread() const { return twasIn_.get(); }
  const TwasOut* RenderThread() const { return twasOut_.get(); }

 private:
  std::string Text(int row) const;
  bool EnsureInit(bool preferExclusive);

  AudioEnvironment env_;
  mutable TWasAudio was_;
  std::unique_ptr<TwasIn> twasIn_;
  std::unique_ptr<TwasOut> twasOut_;
  bool inputRunning_ = false;
  bool outputRunning_ = false;
  int sampleRate_ = 48000;
};

}  // namespace sv
