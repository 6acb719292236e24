#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "audio/AlsaWave.h"
#include "audio/AudioBackend.h"

namespace sv {

// Frames per wave buffer: input and output.
inline constexpr std::uint32_t kWaveInFrames = 2048;
inline constexpr std::uint32_t kWaveOutFrames = 4096;

// Audio mode 0: classic wave input and output on ALSA PCM devices. The
// wave device number is the index in the device list; the ALSA name of the
// device that was opened is kept for display and the calibration check.
class TWaveBackend final : public AudioBackend {
 public:
  explicit TWaveBackend(const AudioEnvironment& env);
  ~TWaveBackend() override;

  int Mode() const override { return kModeWave; }
  std::vector<AudioDeviceInfo> InputDevices() override;
  std::vector<AudioDeviceInfo> OutputDevices() override;
  bool AllowsTwoInputs(const AudioSettings&) const override { return true; }
  bool PrepareSettings(AudioSettings& s) override;
  Status StartInput(const AudioSettings& s) override;
  void StopInput(bool reportErrors) override;
  bool IsInputRunning() const override { return inRunning_; }
  int SampleRate() const override { return 48000; }
  DeviceDescription Describe(const AudioSettings& s, bool running) const override;
  std::string SettingsSummary(const AudioSettings& s, bool measurementRunning,
                              bool outputRunning) const override;
  Status StartOutput(const AudioSettings& s) override;
  void StopOutput() override;
  bool IsOutputRunning() const override { return outRunning_; }

  // `WaveDeviceName`: the opened input's ALSA name, or row 3 when none.
  const std::string& WaveDeviceName() const { return WaveDeviceName_; }
  // Over- and underruns recovered since the streams were opened.
  std::uint64_t InputXruns() const;
  std::uint64_t OutputXruns() const;
  // Input buffers still held by the driver.
  int BuffersQueued() const;

 private:
  bool Check(int code, const char* step, bool report);
  void WaitUntilBack(WaveHeader& a, WaveHeader& b);
  void CloseIn(bool report);
  void InBufferDone(WaveHeader& h);
  void OutBufferDone(WaveHeader& h);
  std::string Text(int row) const;

  AudioEnvironment env_;
  std::unique_ptr<AlsaWaveStream> in_;
  std::unique_ptr<AlsaWaveStream> out_;
  WaveHeader inHdr_[2];
  WaveHeader outHdr_[2];
  bool outHighRes_ = false;
  std::atomic<bool> inStopping_{true};
  std::atomic<bool> outStopping_{true};
  std::atomic<bool> lostPosted_{false};
  bool inRunning_ = false;
  bool outRunning_ = false;
  std::string WaveDeviceName_;
  std::string outDeviceName_;
};

}  // namespace sv
