#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "audio/AlsaWave.h"
#include "audio/AudioBackend.h"
#include "audio/TAsioDriverList.h"
#include "audio/TWasAudio.h"
#include "platform/Result.h"

namespace sv {

class MainCommandPoster;

// What the audio device dialog lists, read from the backends at the moment
// it asks: wave devices, ASIO drivers and their channels, core-audio
// endpoints. Every call comes from the main thread and may take a moment.
class IODeviceSource {
 public:
  virtual ~IODeviceSource() = default;

  // Wave devices that accept `fmt` in a format query; `number` is the
  // device's index in the whole list, `id` its PCM name.
  virtual std::vector<AudioDeviceInfo> WaveDevices(bool input, const WaveFormat& fmt) = 0;
  // Names of every wave device of that direction (no format query).
  virtual std::vector<std::string> WaveNames(bool input) = 0;
  // The PCM name of the system's default device of that direction, which
  // the lists preselect when no device is stored.
  virtual std::string WaveDefault(bool input) = 0;

  // The usable ASIO drivers, by name.
  virtual std::vector<std::string> AsioDrivers() = 0;
  struct AsioChannels {
    std::vector<std::string> inputs;  // by channel number
    std::vector<std::string> outputs;
  };
  // Creates the driver, initialises it, reads its channels and releases it.
  virtual Result<AsioChannels> AsioChannelsOf(const std::string& driver) = 0;
  // What the driver's control panel shows: the driver's own settings.
  virtual Result<std::string> AsioControlPanel(const std::string& driver) = 0;

  // Core-audio endpoints. False when the layer could not be initialised.
  virtual bool WasInitialised() = 0;
  // Enumerates again (fix48k); errors are the caller's to ignore.
  virtual bool WasRescan(bool preferExclusive) = 0;
  virtual std::vector<TDeviceInfo> WasCaptures() = 0;
  virtual std::vector<TDeviceInfo> WasRenders() = 0;
  virtual std::string WasDefaultCapture() = 0;
  virtual std::string WasDefaultRender() = 0;
};

// The real devices: ALSA PCMs from the device hints, the ASIO-shaped
// drivers of `providers` (the system's JACK servers when empty) and the
// endpoints of the program's core-audio layer `was` (initialised on first
// use with `poster` as its message target).
class SystemIODeviceSource final : public IODeviceSource {
 public:
  SystemIODeviceSource(TWasAudio* was, MainCommandPoster* poster,
                       std::vector<AsioDriverProvider*> providers = {});

  std::vector<AudioDeviceInfo> WaveDevices(bool input, const WaveFormat& fmt) override;
  std::vector<std::string> WaveNames(bool input) override;
  std::string WaveDefault(bool input) override;
  std::vector<std::string> AsioDrivers() override;
  Result<AsioChannels> AsioChannelsOf(const std::string& driver) override;
  Result<std::string> AsioControlPanel(const std::string& driver) override;
  bool WasInitialised() override;
  bool WasRescan(bool preferExclusive) override;
  std::vector<TDeviceInfo> WasCaptures() override;
  std::vector<TDeviceInfo> WasRenders() override;
  std::string WasDefaultCapture() override;
  std::string WasDefaultRender() override;

 private:
  std::vector<AsioDriverProvider*> Providers() const;

  TWasAudio* was_;
  MainCommandPoster* poster_;
  std::vector<AsioDriverProvider*> providers_;
};

}  // namespace sv
