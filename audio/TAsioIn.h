#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "audio/AutoResetEvent.h"

namespace sv {

// The ASIO input thread: processes the half-buffers the driver leaves to the
// host (`directProcess` false). It waits for the input-ready event at most
// 250 ms at a time and runs `process` once per wake-up.
class TAsioIn {
 public:
  TAsioIn(AutoResetEvent& inputReady, std::function<void()> process);
  ~TAsioIn();
  TAsioIn(const TAsioIn&) = delete;
  TAsioIn& operator=(const TAsioIn&) = delete;

  void Start();
  // Ends the loop and waits for the thread.
  void TerminateAndWait();

 private:
  AutoResetEvent& inputReady_;
  std::function<void()> process_;
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

// The ASIO pink-noise fill thread: after each half-buffer the host sets the
// output-consumed event; the thread then refills the block the driver has
// just taken. It waits at most 1,000 ms at a time.
class OutFill {
 public:
  OutFill(AutoResetEvent& outputConsumed, std::function<void()> refill);
  ~OutFill();
  OutFill(const OutFill&) = delete;
  OutFill& operator=(const OutFill&) = delete;

  void Start();
  // Ends the loop, wakes the thread through the event and waits for it.
  void TerminateAndWait();

 private:
  AutoResetEvent& outputConsumed_;
  std::function<void()> refill_;
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

}  // namespace sv
