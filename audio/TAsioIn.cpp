/*
 * Runs two worker threads of the same shape: each waits on an event it does not own and calls its
 * function after a wake-up. Termination sets the flag first and the event second, so a waiting
 * thread leaves at once instead of after its timeout.
 */
#include "audio/TAsioIn.h"

namespace sv {

TAsioIn::TAsioIn(AutoResetEvent& inputReady, std::function<void()> process)
    : inputReady_(inputReady), process_(std::move(process)) {}

TAsioIn::~TAsioIn() {
  TerminateAndWait();
}

void TAsioIn::Start() {
  if (thread_.joinable()) return;
  terminated_.store(false);
  thread_ = std::thread([this] {
    while (!terminated_.load(std::memory_order_acquire)) {
      // The flag is read again after the wait, because termination uses the same event; otherwise
      // one more process_() would run while the owner shuts down.
      if (inputReady_.Wait(std::chrono::milliseconds(250)) &&
          !terminated_.load(std::memory_order_acquire)) {
        process_();
      }
    }
  });
}

void TAsioIn::TerminateAndWait() {
  terminated_.store(true, std::memory_order_release);
  inputReady_.Set();
  if (thread_.joinable()) thread_.join();
}

OutFill::OutFill(AutoResetEvent& outputConsumed, std::function<void()> refill)
    : outputConsumed_(outputConsumed), refill_(std::move(refill)) {}

OutFill::~OutFill() {
  TerminateAndWait();
}

void OutFill::Start() {
  if (thread_.joinable()) return;
  terminated_.store(false);
  thread_ = std::thread([this] {
    while (!terminated_.load(std::memory_order_acquire)) {
      if (outputConsumed_.Wait(std::chrono::milliseconds(1000)) &&
          !terminated_.load(std::memory_order_acquire)) {
        refill_();
      }
    }
  });
}

void OutFill::TerminateAndWait() {
  terminated_.store(true, std::memory_order_release);
  outputConsumed_.Set();
  if (thread_.joinable()) thread_.join();
}

}  // namespace sv
