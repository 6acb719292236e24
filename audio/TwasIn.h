#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace sv {

class SampleIntake;
class TWasAudio;

// The capture thread of the core-audio path: waits for captured packets of
// the open capture endpoint (at most 400 ms at a time) and hands each one to
// the intake's packet converter, which writes the sample rings. A lost
// endpoint is reported once to the main window and ends the reading; the
// thread itself runs until terminated.
class TwasIn {
 public:
  // `wasKanal`: the measurement microphone is on the left channel of a
  // stereo endpoint.
  TwasIn(TWasAudio& was, SampleIntake& intake, bool wasKanal);
  ~TwasIn();
  TwasIn(const TwasIn&) = delete;
  TwasIn& operator=(const TwasIn&) = delete;

  // Reads the open endpoint's format and starts the thread.
  void Start();
  // Asks the thread to end and waits for it (at most about 400 ms).
  void Terminate();

  // Packets and frames converted so far.
  std::uint64_t Packets() const { return packets_.load(std::memory_order_relaxed); }
  std::uint64_t Frames() const { return frames_.load(std::memory_order_relaxed); }

 private:
  void Run();
  static void OnPacket(void* user, const std::uint8_t* data, std::size_t frames);

  TWasAudio& was_;
  SampleIntake& intake_;
  const bool wasKanal_;
  std::int32_t channels_ = 2;
  std::int32_t bits_ = 0;
  std::atomic<bool> terminated_{false};
  std::atomic<std::uint64_t> packets_{0};
  std::atomic<std::uint64_t> frames_{0};
  std::thread thread_;
};

}  // namespace sv
