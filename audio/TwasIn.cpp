#include "audio/TwasIn.h"

#include "audio/TWasAudio.h"
#include "engine/SampleIntake.h"

namespace sv {

TwasIn::TwasIn(TWasAudio& was, SampleIntake& intake, bool wasKanal)
    : was_(was), intake_(intake), wasKanal_(wasKanal) {}

TwasIn::~TwasIn() {
  Terminate();
}

void TwasIn::Start() {
  if (attached_) return;
  const TDevInfo info = was_.GetInInfo();
  channels_ = info.isMono ? 1 : 2;
  bits_ = info.bits;
  attached_ = true;
  was_.AttachCapture(&TwasIn::OnPacket, this);
}

void TwasIn::Terminate() {
  if (!attached_) return;
  was_.DetachCapture();
  attached_ = false;
}

void TwasIn::OnPacket(void* user, const std::uint8_t* data, std::size_t frames) {
  auto* self = static_cast<TwasIn*>(user);
  self->intake_.ConvertWasapiPacket(data, static_cast<std::int32_t>(frames), self->channels_,
                                    self->bits_, self->wasKanal_);
  self->packets_.fetch_add(1, std::memory_order_relaxed);
  self->frames_.fetch_add(frames, std::memory_order_relaxed);
}

}  // namespace sv
