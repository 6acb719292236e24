#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/SampleRings.h"
#include "platform/MainCommand.h"
#include "tests/support/TempDir.h"

namespace sv::test {

// Runs a shell command; the exit status and what it printed.
struct CommandOutput {
  int status = -1;
  std::string out;
};
CommandOutput RunCommand(const std::string& command);

// A null sink of its own on the test server, so that parallel tests never
// hear each other. Removed again when the object goes.
class PrivateSink {
 public:
  explicit PrivateSink(int channels = 2, int rate = 48000, const std::string& server = {});
  ~PrivateSink();
  bool ok() const { return module_ >= 0; }
  const std::string& name() const { return name_; }
  std::string monitor() const { return name_ + ".monitor"; }
  // Removes the sink now (its monitor source vanishes with it).
  void Remove();

 private:
  std::string Pactl() const;
  std::string name_;
  std::string server_;
  int module_ = -1;
};

// Plays a 1 kHz sine into a sink until stopped: left channel at amplitude
// `left`, right channel at `right` (full scale 1.0), 32-bit, 48 kHz.
class TonePlayer {
 public:
  TonePlayer(const std::string& sink, double left, double right);
  ~TonePlayer();
  bool failed() const { return failed_.load(); }

 private:
  void Run(std::string sink);
  double left_, right_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

// Reads the sample rings as a reader of their protocol does.
class RingReader {
 public:
  explicit RingReader(const SampleRings& rings)
      : rings_(rings), lastReadPos_(rings.SnapshotWriteIndex()) {}
  // Appends what arrived since the last call to `meas` (and `ref`).
  std::int32_t Take(std::vector<double>& meas, std::vector<double>* ref = nullptr);

 private:
  const SampleRings& rings_;
  std::int32_t lastReadPos_;
};

// Waits until the measurement ring carries a sample louder than `threshold`,
// skips `skip` samples after it, then returns the next `count` measurement
// (and reference) samples. Empty on timeout.
struct Captured {
  std::vector<double> meas;
  std::vector<double> ref;
};
std::optional<Captured> CaptureAfterSignal(const SampleRings& rings, double threshold,
                                           std::size_t skip, std::size_t count,
                                           std::chrono::milliseconds timeout);

// Like CaptureAfterSignal for the 1 kHz sine of TonePlayer at 48 kHz: a
// window with a gap (the player starved on a loaded machine) is taken again,
// up to `attempts` times. `used` tells how many windows it took.
std::optional<Captured> CaptureSine(const SampleRings& rings, std::size_t skip, std::size_t count,
                                    std::chrono::milliseconds timeout, int attempts = 3,
                                    int* used = nullptr);
// True when every sample equals the one a 1 kHz period (48 samples) before.
bool SinePeriodic(const std::vector<double>& x);

double Rms(const double* x, std::size_t n);
inline double Rms(const std::vector<double>& x) {
  return Rms(x.data(), x.size());
}
double Db(double ratio);

// Waits for a command with this code and argument, skipping others.
std::optional<MainCommand> WaitForCommand(QueuedCommandPoster& poster, int code,
                                          std::intptr_t argument,
                                          std::chrono::milliseconds timeout);

// A second PulseAudio server of the test's own (with a null sink "svkill"),
// started in a temporary folder and killed on demand.
class OwnPulseServer {
 public:
  OwnPulseServer();
  ~OwnPulseServer();
  bool ok() const { return ready_; }
  const std::string& server() const { return server_; }
  // SIGKILL, and reaps the process.
  void Kill();

 private:
  TempDir dir_;
  std::string server_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace sv::test
