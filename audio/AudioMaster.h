#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "audio/AudioBackend.h"
#include "audio/AudioSettings.h"
#include "platform/OperatorNotices.h"

namespace sv {

class RecordRing;
class SampleIntake;
class SampleRings;
class SettingsStore;
class TRecordIt;
enum class AsioResetAction;

// The audio side of the main window: starts and stops the input of the
// current audio mode, switches between one and two microphones, plays the
// pink noise, keeps the device description and runs the recorder of limit
// violations. Every call comes from the main thread; the drivers reach the
// main window only through posted commands.
class AudioMaster {
 public:
  struct Parts {
    SettingsStore* store = nullptr;
    SampleRings* rings = nullptr;
    SampleIntake* intake = nullptr;
    RecordRing* recordRing = nullptr;
    OperatorNotices* notices = nullptr;
    MainCommandPoster* poster = nullptr;
    PinkNoise* pink = nullptr;
    TextLookup text;  // `GetLangText` when empty
    // The reset requests of the display thread and the calculation thread.
    std::function<void()> resetLevelCalc;
    std::function<void()> ResetCalculation;
  };

  // Creates the backends of every mode this build has (MakeAudioBackend).
  explicit AudioMaster(Parts parts);
  ~AudioMaster();
  AudioMaster(const AudioMaster&) = delete;
  AudioMaster& operator=(const AudioMaster&) = delete;

  // Replaces the backend of a mode (tests, scriptable drivers).
  void SetBackend(int mode, std::unique_ptr<AudioBackend> backend);
  AudioBackend* Backend(int mode) const;
  const AudioEnvironment& Environment() const { return env_; }

  AudioSettings& Settings() { return settings_; }
  const AudioSettings& Settings() const { return settings_; }
  void LoadSettings();
  void SaveSettings();

  // Start-up: when the crash marker `IOStart` is still set, the last start
  // never finished; the audio selection goes back to mode 0 without a
  // device. Returns true when it did.
  bool ApplyCrashMarker();

  // Starts the input of the current mode; `IsAudioStarted` tells the truth
  // afterwards.
  void StartAudio();
  // Stops whatever runs (input, its noise output, the recorder).
  void StopAudio(bool reportErrors);
  // 1 or 3; two microphones only where the mode's device allows them.
  void SetChannelMode(int mode);

  bool IsAudioStarted() const { return IsAudioStarted_; }
  bool IsAudioOutStarted() const;
  int IOMode() const { return settings_.IOMode; }
  // The system's sample rate (the running input's rate).
  int SampleRate() const { return sampleRate_; }

  // The sound-card line.
  const std::string& sound_label() const { return sound_label_; }
  // Rebuilds `sound_label` and returns the whole description (code 31).
  DeviceDescription UpdateDeviceDescription();
  // The description as last built (at the last start or stop).
  const DeviceDescription& Description() const { return description_; }
  // The "current audio settings" box text, after the record's sound card.
  std::string AudioSettingsSummary(const std::string& recordSoundCard,
                                   bool measurementRunning) const;

  // The device-lost question (code 17 with 2). The caller has already
  // stopped a running measurement (`measurementStopped`); `runNote` says
  // where it was saved. Yes: open the device dialog; No: end the program.
  Answer AskDeviceLost(bool measurementStopped, const std::string& runNote = {});

  // The ASIO driver's reset request (message 0x80B2): restart, or the
  // device-lost code 17 with 2 has been posted. The restart begins the level
  // calculation afresh, so a measurement run must be ended first as for a
  // lost device (stop mode 2, saved): its levels would otherwise silently
  // start again from nothing.
  AsioResetAction HandleAsioResetRequest();

  // Pink noise (codes 18 and 19).
  void startPinkNoise();
  void stopAudioOut();
  void SetLevel(double DB);

  // Recorder of limit violations.
  enum class RecordStart { Started, ReTriggered, NoDiskSpace, CannotCreate, Failed };
  struct RecordRequest {
    std::string fileName;   // from RecordFileName
    std::string eventName;  // of the measurement record (UTF-8)
    int trackId = 0;        // `recId`
  };
  // Starts a recording or re-triggers the running one.
  RecordStart StartRecording(const RecordRequest& r);
  // Re-triggers a running recording (return from over the limit).
  void ReTriggerRecording();
  bool IsRecording() const;
  // Code 74: the recorder has written its file.
  void RecorderEnded();
  void StopRecording();

 private:
  std::string Text(int row) const;
  void Post(int code, std::intptr_t arg);

  Parts parts_;
  AudioEnvironment env_;
  AudioSettings settings_;
  std::array<std::unique_ptr<AudioBackend>, 3> backends_;
  bool IsAudioStarted_ = false;
  int startedMode_ = -1;
  int sampleRate_ = 48000;
  std::string sound_label_;
  DeviceDescription description_;
  std::unique_ptr<TRecordIt> hRec_;
};

}  // namespace sv
