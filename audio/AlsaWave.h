#pragma once

#include <alsa/asoundlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sv {

// The classic wave format of input and output: always stereo.
struct WaveFormat {
  bool extensible = true;  // format tag 0xFFFE, extension 22, mask 3, PCM
  std::uint16_t channels = 2;
  std::uint32_t samplesPerSec = 48000;
  std::uint16_t bitsPerSample = 16;
  std::uint16_t blockAlign = 4;
  std::uint32_t avgBytesPerSec = 192000;
  std::uint16_t validBits = 16;
  std::uint32_t channelMask = 3;
};

// Stereo 48 kHz (or `rate`), 32 bit when `highRes`, else 16 bit; plain or
// extensible.
WaveFormat MakeWaveFormat(bool highRes, bool extensible, std::uint32_t rate = 48000);

// One wave device: the ALSA PCM name and its description.
struct WaveDevice {
  std::string name;
  std::string description;
};

// The wave-input or wave-output devices: every PCM the ALSA device hints
// name for that direction, in hint order. The wave device number is the
// index in this list.
std::vector<WaveDevice> ListWaveDevices(bool input);

// Whether the device opens with this format (the format query).
bool WaveDeviceAccepts(const std::string& pcmName, bool input, const WaveFormat& fmt);
// The same without rate conversion: whether the device itself runs at the
// format's rate.
bool WaveDeviceRunsAt(const std::string& pcmName, bool input, const WaveFormat& fmt);
// The rate wave input opens `pcmName` at: 48 kHz when the device runs at it
// itself, else 96 kHz when it runs at that, else 48 kHz converted by ALSA.
std::uint32_t WaveInputRate(const std::string& pcmName, const WaveFormat& fmt);

// The system's text for a wave error code (negative errno of ALSA).
std::string WaveErrorText(int code);

// A buffer handed to the wave driver: data block, recorded byte count and
// the caller's tag, with the flags the driver sets.
struct WaveHeader {
  std::vector<unsigned char> data;
  std::uint32_t bytesRecorded = 0;
  std::uint32_t user = 0;
  std::atomic<bool> prepared{false};
  std::atomic<bool> inQueue{false};
  std::atomic<bool> done{false};
};

// A wave-API-shaped stream on an ALSA PCM: buffers are queued, the driver
// thread fills (input) or plays (output) them in order and returns each one
// through the callback with `done` set. Every call returns 0 or a negative
// error code for WaveErrorText. Over- and underruns are recovered inside
// the driver (counted in Xruns); an unrecoverable device error returns all
// buffers and calls the lost handler once.
class AlsaWaveStream {
 public:
  using BufferDone = std::function<void(WaveHeader&)>;
  using DeviceLost = std::function<void(int code)>;

  explicit AlsaWaveStream(bool input);
  ~AlsaWaveStream();
  AlsaWaveStream(const AlsaWaveStream&) = delete;
  AlsaWaveStream& operator=(const AlsaWaveStream&) = delete;

  // Opens the PCM with the format and a period of `periodFrames` (two
  // periods in the device buffer). `done` runs on the driver thread.
  int Open(const std::string& pcmName, const WaveFormat& fmt, std::uint32_t periodFrames,
           BufferDone done, DeviceLost lost);
  int Prepare(WaveHeader& h);
  int Unprepare(WaveHeader& h);
  // Queues a prepared buffer. From the main thread before Start, or from
  // the done callback; never allocates or blocks.
  int AddBuffer(WaveHeader& h);
  // Starts recording into (input) or playing (output) the queued buffers.
  // An output starts only here, once all its first buffers are queued: the
  // queue has one producer at a time, and a running driver thread is the
  // producer from then on.
  int Start();
  // Stops the stream and returns every queued buffer (input: with what it
  // holds so far). Returns at once; the buffers come back on the driver
  // thread.
  int Reset();
  // Input: stops recording (buffers stay queued). Output: no-op.
  int Stop();
  // Closes the device; fails while buffers are queued.
  int Close();
  // For a driver thread that never came back: tells it to leave as soon as
  // it wakes and lets it go. The stream, its buffers and whatever the
  // callbacks reach must then stay alive for the rest of the process.
  void GiveUp();

  bool IsOpen() const { return pcm_ != nullptr; }
  // A running stream that moves no data for this long counts as lost (the
  // first data may take longer: servers start idle devices slowly). Set
  // before Start.
  void SetStallTimeouts(std::chrono::milliseconds firstData, std::chrono::milliseconds stall) {
    firstDataTimeout_ = firstData;
    stallTimeout_ = stall;
  }
  std::uint64_t Xruns() const { return xruns_.load(std::memory_order_relaxed); }

 private:
  static constexpr std::size_t kQueueSlots = 8;

  void Run();
  bool ProcessFront();
  // Wakes the driver thread from another thread (never from inside it).
  void Wake();
  // Sleeps on the wake condition until `until`, a reset or the end.
  void SleepUntil(std::chrono::steady_clock::time_point until);
  // Holds back a device that moves data faster than its clock could: the
  // ALSA "null" device (and anything else without a clock behind it) takes
  // and gives any amount at once, so reading it unpaced spins a core.
  void Pace(std::uint32_t frames);
  void RestartPacing();
  void ReturnAll();
  int Recover(int err);
  void Lost(int err);

  const bool input_;
  snd_pcm_t* pcm_ = nullptr;
  WaveFormat fmt_;
  BufferDone done_;
  DeviceLost lost_;

  // Single-producer queue of buffers (main thread while the stream is idle,
  // the driver thread inside the done callback).
  std::array<WaveHeader*, kQueueSlots> queue_{};
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
  std::uint32_t filled_ = 0;  // bytes of the front buffer already done

  std::atomic<bool> running_{false};
  std::atomic<bool> resetRequested_{false};
  std::atomic<bool> quit_{false};
  std::atomic<bool> lost_flag_{false};
  std::atomic<std::uint64_t> xruns_{0};
  std::chrono::milliseconds firstDataTimeout_{6000};
  std::chrono::milliseconds stallTimeout_{3000};
  // Driver thread only (set by Start/AddBuffer before the thread runs).
  std::chrono::steady_clock::time_point stallDeadline_{};
  // Pacing (driver thread only): frames moved since `paceStart_`, and
  // whether the device has shown itself to run without a clock.
  std::chrono::steady_clock::time_point paceStart_{};
  std::uint64_t paced_ = 0;
  bool unclocked_ = false;
  // Consecutive waits that said "ready" at once and then gave nothing.
  int emptyReady_ = 0;
  // The driver thread's id, for AddBuffer to tell whether it runs on it.
  std::atomic<std::thread::id> driverId_{};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace sv
