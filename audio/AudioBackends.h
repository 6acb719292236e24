#pragma once

#include <memory>

#include "audio/AudioBackend.h"

namespace sv {

// The backend of an audio mode (0 wave input on ALSA, 1 ASIO-shaped layer,
// 2 core-audio layer), or nullptr when this build has none for the mode.
// The backends of modes 1 and 2 are added here as they arrive.
std::unique_ptr<AudioBackend> MakeAudioBackend(int mode, const AudioEnvironment& env);

}  // namespace sv
