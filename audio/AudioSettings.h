#pragma once

#include <cstdint>
#include <string>

namespace sv {

class SettingsStore;

// The settings registry key of the program.
inline constexpr const char* kAudioSettingsKey = "Software\\Orvant Soft\\Sonvera2019";

// Audio modes (`IOMode`).
inline constexpr int kModeWave = 0;
inline constexpr int kModeAsio = 1;
inline constexpr int kModeWasapi = 2;

// The audio choices the main window keeps, as the audio set-up stores them.
// Every backend reads the fields of its own mode when it starts.
struct AudioSettings {
  int IOMode = kModeWave;
  // Classic wave input/output.
  std::int64_t waveID = -1;     // index in the wave-input list; negative = none
  std::int32_t waveOutID = -1;  // index in the wave-output list; negative = no noise
  bool HighRes = true;          // 32-bit samples instead of 16-bit
  bool isExt = true;            // extensible wave format (`SoundEXT`)
  bool Kanal = false;           // measurement microphone on the left channel
  // ASIO.
  std::string ASIODeviceName;
  std::int32_t ASIOInputID = 0;
  std::int32_t ASIOInputIDV = 0;
  std::int32_t ASIOOutputID = 0;
  // Core audio.
  bool WasKanal = false;
  std::string wasIn;
  std::string wasOut;
  bool wasExclusive = true;
  // Arrangement chosen by the user.
  bool bUseTwoMics = false;
  // Event recording.
  bool recRecordP = false;
  std::int32_t recVor = 1;
  std::int32_t recNach = 4;
  std::int32_t recMax = 60;

  // Reads every value from the store; missing values keep their defaults.
  void Load(const SettingsStore& store);
  // Writes the values the audio set-up owns.
  void Save(SettingsStore& store) const;
};

// The wave device number is valid when its high part is not negative and it
// is below the number of devices.
bool IsValidWaveId(std::int64_t waveID, std::size_t deviceCount);

}  // namespace sv
