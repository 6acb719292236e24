/*
 * Moves captured packets from the endpoint layer to the sample intake on a thread of its own. Run
 * waits for data and lets ReadCapture call OnPacket, which converts a packet and then updates the
 * counters. Terminate raises the flag and joins, so no conversion runs after it returns.
 */
#include "audio/TwasIn.h"

#include <chrono>

#include "audio/TWasAudio.h"
#include "engine/SampleIntake.h"

namespace sv {

namespace {
constexpr std::chrono::milliseconds kCaptureWait{400};
}

TwasIn::TwasIn(TWasAudio& was, SampleIntake& intake, bool wasKanal)
    : was_(was), intake_(intake), wasKanal_(wasKanal) {}

TwasIn::~TwasIn() {
  Terminate();
}

void TwasIn::Start() {
  if (thread_.joinable()) return;
  // The format is stored before the thread exists, so OnPacket can read it without a lock. The
  // endpoint must already be open.
  const TDevInfo info = was_.GetInInfo();
  channels_ = info.isMono ? 1 : 2;
  bits_ = info.bits;
  terminated_.store(false, std::memory_order_release);
  thread_ = std::thread([this] { Run(); });
}

void TwasIn::Terminate() {
  terminated_.store(true, std::memory_order_release);
  if (thread_.joinable()) thread_.join();
}

void TwasIn::Run() {
  while (!terminated_.load(std::memory_order_acquire)) {
    if (!was_.WaitCapture(kCaptureWait)) continue;
    if (terminated_.load(std::memory_order_acquire)) break;
    if (was_.CaptureLost()) {
      was_.ReportCaptureLost();
      continue;
    }
    was_.ReadCapture(&TwasIn::OnPacket, this);
  }
}

void TwasIn::OnPacket(void* user, const std::uint8_t* data, std::size_t frames) {
  auto* self = static_cast<TwasIn*>(user);
  self->intake_.ConvertWasapiPacket(data, static_cast<std::int32_t>(frames), self->channels_,
                                    self->bits_, self->wasKanal_);
  self->packets_.fetch_add(1, std::memory_order_relaxed);
  self->frames_.fetch_add(frames, std::memory_order_relaxed);
}

}  // namespace sv
