#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "audio/AlsaWave.h"
#include "audio/AudioBackend.h"

namespace sv {

// Frames per wave buffer: input (at 48 kHz; at 96 kHz twice as many) and
// output.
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
  // 48,000, or 96,000 from a device that runs at 96 kHz only.
  int SampleRate() const override { return inRate_; }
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

  // How long a stop waits for the driver to hand its buffers back. A device
  // that keeps them longer is lost: the stop gives it up and posts code 17.
  void SetBuffersBackTimeout(std::chrono::milliseconds t) { buffersBackTimeout_ = t; }
  // Streams given up because their driver never returned the buffers
  // (process-wide; their threads may still be stuck in the device).
  static int AbandonedStreams();

  // A stream with the buffers and flags its driver thread touches. Kept on
  // the heap so that a stream whose driver never comes back can be given up
  // whole, without leaving its thread pointing into this object.
  struct StreamSet {
    std::unique_ptr<AlsaWaveStream> stream;
    WaveHeader hdr[2];
    std::atomic<bool> stopping{true};
    std::atomic<bool> lostPosted{false};
  };

 private:
  bool Check(int code, const char* step, bool report);
  // Waits, without running the caller's event loop, until the driver has
  // returned both buffers; false when it did not within the timeout.
  bool WaitUntilBack(const StreamSet& set) const;
  // Gives up a stream whose driver kept its buffers and reports the device
  // as lost.
  void Abandon(std::unique_ptr<StreamSet>& set);
  std::string Text(int row) const;

  AudioEnvironment env_;
  std::unique_ptr<StreamSet> in_;
  std::unique_ptr<StreamSet> out_;
  std::chrono::milliseconds buffersBackTimeout_{2000};
  bool outHighRes_ = false;
  bool inRunning_ = false;
  int inRate_ = 48000;
  bool outRunning_ = false;
  std::string WaveDeviceName_;
  std::string outDeviceName_;
};

}  // namespace sv
