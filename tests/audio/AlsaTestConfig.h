#pragma once

#include <chrono>
#include <cstddef>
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
//  - "svfifo16" / "svfifo32": `file` PCMs reading a named pipe that the
//    test fills (FifoFeed): the device delivers exactly what was fed and
//    then waits, so a test knows how many buffers arrive;
//  - "sv96": "svfifo32" as a device that runs at 96 kHz only;
//  - "svstuck": the same on a pipe nobody fills: a driver that never
//    returns its buffers;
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

// The writing end of the named pipe behind "svfifo16", "svfifo32" or
// "svstuck". Data written before the device starts is read in whole
// buffers (the pipe holds 1 MiB, so all of it fits at once). Closing it
// ends the input: the device then reads nothing but stale frames.
class FifoFeed {
 public:
  explicit FifoFeed(const std::string& pcm);
  ~FifoFeed();
  FifoFeed(const FifoFeed&) = delete;
  FifoFeed& operator=(const FifoFeed&) = delete;
  bool ok() const { return fd_ >= 0; }
  // Writes everything at once; false when the pipe cannot hold it.
  bool Write(const void* data, std::size_t bytes);
  void Close();
  // Waits until a thread of this process is blocked reading the pipe.
  bool WaitForBlockedReader(std::chrono::milliseconds timeout) const;

 private:
  std::string path_;
  int fd_ = -1;
};

// The wave device number of an ALSA PCM in the input or output list, or -1.
int WaveNumberOf(const std::string& pcm, bool input);

}  // namespace sv::test
