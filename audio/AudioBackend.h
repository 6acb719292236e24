#pragma once

#include <functional>
#include <string>
#include <vector>

#include "audio/AudioSettings.h"
#include "platform/Result.h"

namespace sv {

class MainCommandPoster;
class OperatorNotices;
class PinkNoise;
class RecordRing;
class SampleIntake;
class SampleRings;

// A text-table row in the current language (the application passes
// `GetLangText`).
using TextLookup = std::function<std::string(int row)>;

// One input or output device of an audio mode as the device lists and the
// command-line tool show it.
struct AudioDeviceInfo {
  int number = -1;   // wave device number / ASIO channel number; -1 when not numbered
  std::string id;    // stable identifier (ALSA PCM name, JACK port, Pulse source name)
  std::string name;  // what the operator sees
  int channels = 0;  // 0 when unknown
};

// What the backends share with the master: where to report, how to show
// texts, the noise source they play.
struct AudioEnvironment {
  // The level engine's hand-over: the backends write the rings only through
  // the intake converters (engine/SampleIntake.h) and read ChannelMode().
  SampleRings* rings = nullptr;
  SampleIntake* intake = nullptr;
  OperatorNotices* notices = nullptr;
  MainCommandPoster* poster = nullptr;
  TextLookup text;
  PinkNoise* pink = nullptr;
};

// The description of the running device for the sound-card line and the
// measurement record.
struct DeviceDescription {
  std::string soundLabel;         // the sound-card line (`sound_label`)
  std::string recordSoundCard;    // the record's sound-card text; empty = leave unchanged
  std::string currentDeviceName;  // `CurrentDeviceName`, compared with the calibration
  std::string currentInputName;   // `CurrentInputName`
};

// One audio mode's input path and its pink-noise output. Created and owned
// by AudioMaster; every call comes from the main thread. The intake itself
// runs on the backend's own driver thread and writes the sample rings.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // 0 wave, 1 ASIO, 2 core audio.
  virtual int Mode() const = 0;

  // Devices as found now (enumeration may take a moment; main thread only).
  virtual std::vector<AudioDeviceInfo> InputDevices() = 0;
  virtual std::vector<AudioDeviceInfo> OutputDevices() = 0;

  // Whether the configured device can deliver a second (reference) input.
  virtual bool AllowsTwoInputs(const AudioSettings& s) const = 0;

  // Validates and mends the settings of this mode before a start (for
  // example an out-of-range device number falls back to 0). Returns false
  // when no usable device is configured.
  virtual bool PrepareSettings(AudioSettings& s) = 0;

  // Opens and starts the input with `channelMode` (1 or 3) already set.
  // Failures are shown through the notices by the backend itself (with the
  // step name); the result tells whether audio runs.
  virtual Status StartInput(const AudioSettings& s) = 0;
  // Stops the input; returns only when the driver no longer touches the
  // rings and every buffer is back. Does nothing when not running.
  virtual void StopInput(bool reportErrors) = 0;
  virtual bool IsInputRunning() const = 0;

  // The sample rate the input runs at (the system's sample rate).
  virtual int SampleRate() const = 0;

  // Text for the sound-card line and the record (running or not).
  virtual DeviceDescription Describe(const AudioSettings& s, bool running) const = 0;
  // The mode's lines of the "current audio settings" box (after the record's
  // sound-card text).
  virtual std::string SettingsSummary(const AudioSettings& s, bool measurementRunning,
                                      bool outputRunning) const = 0;

  // Pink noise. When the output is part of the input session (ASIO),
  // OutputRunsWithInput is true: the master stops audio, calls
  // SetOutputRequested and starts audio again instead of StartOutput.
  virtual bool OutputRunsWithInput() const { return false; }
  virtual void SetOutputRequested(bool /*on*/) {}
  virtual Status StartOutput(const AudioSettings& s) = 0;
  virtual void StopOutput() = 0;
  virtual bool IsOutputRunning() const = 0;
};

}  // namespace sv
