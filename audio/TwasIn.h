#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace sv {

class SampleIntake;
class TWasAudio;

// The capture side of the core-audio path: hands each captured packet of
// the open capture endpoint to the intake's packet converter, which writes
// the sample rings. It has no thread of its own: the packets are converted
// on the server connection's event thread as they arrive, so a fragment
// wakes one thread, not two. A lost endpoint is reported once to the main
// window and ends the reading.
class TwasIn {
 public:
  // `wasKanal`: the measurement microphone is on the left channel of a
  // stereo endpoint.
  TwasIn(TWasAudio& was, SampleIntake& intake, bool wasKanal);
  ~TwasIn();
  TwasIn(const TwasIn&) = delete;
  TwasIn& operator=(const TwasIn&) = delete;

  // Reads the open endpoint's format and starts taking its packets.
  void Start();
  // Stops taking packets; none is converted after it returns.
  void Terminate();

  // Packets and frames converted so far.
  std::uint64_t Packets() const { return packets_.load(std::memory_order_relaxed); }
  std::uint64_t Frames() const { return frames_.load(std::memory_order_relaxed); }

 private:
  static void OnPacket(void* user, const std::uint8_t* data, std::size_t frames);

  TWasAudio& was_;
  SampleIntake& intake_;
  const bool wasKanal_;
  std::int32_t channels_ = 2;
  std::int32_t bits_ = 0;
  bool attached_ = false;
  std::atomic<std::uint64_t> packets_{0};
  std::atomic<std::uint64_t> frames_{0};
};

}  // namespace sv
