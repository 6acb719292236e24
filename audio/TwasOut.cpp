/*
 * Feeds pink noise to the render stream from a thread of its own. Run waits for a kick or the
 * timeout, then WriteRender calls OnFill for the frames it wants. Start takes the sample type from
 * the open stream, so the stream must be initialised first.
 */
#include "audio/TwasOut.h"

#include <chrono>

#include "audio/TWasAudio.h"

namespace sv {

namespace {
constexpr std::chrono::milliseconds kRenderWait{500};
}

TwasOut::TwasOut(TWasAudio& was, PinkNoise& pink) : was_(was), pink_(pink) {}

TwasOut::~TwasOut() {
  Terminate();
}

void TwasOut::Start() {
  if (thread_.joinable()) return;
  switch (was_.GetOutInfo().bits) {
    case 16:
      type_ = OutSampleType::Int16;
      break;
    case 24:
      type_ = OutSampleType::Int24;
      break;
    default:
      type_ = OutSampleType::Int32;
      break;
  }
  terminated_.store(false, std::memory_order_release);
  thread_ = std::thread([this] { Run(); });
  was_.KickRender();
}

void TwasOut::Terminate() {
  terminated_.store(true, std::memory_order_release);
  // The flag is raised before the kick, so the woken thread sees it and leaves the loop without
  // another fill.
  was_.KickRender();
  if (thread_.joinable()) thread_.join();
}

void TwasOut::Run() {
  while (!terminated_.load(std::memory_order_acquire)) {
    was_.WaitRender(kRenderWait);
    if (terminated_.load(std::memory_order_acquire)) break;
    const long frames = was_.WriteRender(&TwasOut::OnFill, this);
    if (frames > 0)
      frames_.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
  }
}

void TwasOut::OnFill(void* user, std::uint8_t* data, std::size_t frames) {
  auto* self = static_cast<TwasOut*>(user);
  self->pink_.FillBlock(self->type_, data, static_cast<std::int32_t>(frames), 2);
}

}  // namespace sv
