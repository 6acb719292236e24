#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "audio/PinkNoise.h"

namespace sv {

class TWasAudio;

// The render thread of the core-audio path: whenever the open render stream
// wants data (or at the latest every 500 ms) it fills all the stream can
// take with pink noise at the current output gain, in the stream's depth,
// the same value on both channels.
class TwasOut {
 public:
  TwasOut(TWasAudio& was, PinkNoise& pink);
  ~TwasOut();
  TwasOut(const TwasOut&) = delete;
  TwasOut& operator=(const TwasOut&) = delete;

  // Reads the render stream's depth, starts the thread and wakes it once.
  void Start();
  // Asks the thread to end and waits for it (at most about 500 ms).
  void Terminate();

  std::uint64_t Frames() const { return frames_.load(std::memory_order_relaxed); }

 private:
  void Run();
  static void OnFill(void* user, std::uint8_t* data, std::size_t frames);

  TWasAudio& was_;
  PinkNoise& pink_;
  OutSampleType type_ = OutSampleType::Int32;
  std::atomic<bool> terminated_{false};
  std::atomic<std::uint64_t> frames_{0};
  std::thread thread_;
};

}  // namespace sv
