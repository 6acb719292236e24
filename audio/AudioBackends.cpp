#include "audio/AudioBackends.h"

#include "audio/TWaveBackend.h"

namespace sv {

std::unique_ptr<AudioBackend> MakeAudioBackend(int mode, const AudioEnvironment& env) {
  switch (mode) {
    case kModeWave:
      return std::make_unique<TWaveBackend>(env);
    default:
      return nullptr;
  }
}

}  // namespace sv
