#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sv::test {

// Known stereo signals in raw files and the ALSA PCMs that capture them,
// written once per test process into a private asoundrc (ALSA_CONFIG_PATH
// keeps the standard PCMs):
//  - "svfile16" / "svfile32": `file` PCMs reading the raw file as fast as
//    they are read (bit-exact, no real-time pacing);
//  - "svfile_rt": the 32-bit file paced in real time by the private
//    PulseAudio's null-sink monitor (only with SV_TEST_PULSE);
//  - "svout": a playback PCM that writes what it plays into OutFile().
struct AlsaTestConfig {
  // Frames in each file; the first 2048 frames carry a marker level that
  // the discarded first buffer must keep away from the rings.
  static constexpr int kFrames = 48000 * 6;
  static constexpr int kMarkerFrames = 2048;
  static constexpr double kMarker = 0.9;
  static constexpr double kLeftAmp = 0.5;    // 1 kHz
  static constexpr double kRightAmp = 0.25;  // 750 Hz

  std::string dir;
  std::vector<std::int16_t> raw16;  // interleaved L R
  std::vector<std::int32_t> raw32;
  std::string OutFile() const { return dir + "/out.raw"; }
};

// Creates the files and the configuration on first use.
const AlsaTestConfig& AlsaConfig();

// The wave device number of an ALSA PCM in the input or output list, or -1.
int WaveNumberOf(const std::string& pcm, bool input);

}  // namespace sv::test
