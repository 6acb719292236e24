#include "audio/AudioBackends.h"

namespace sv {

std::unique_ptr<AudioBackend> MakeAudioBackend(int mode, const AudioEnvironment& env) {
  (void)env;
  switch (mode) {
    default:
      return nullptr;
  }
}

}  // namespace sv
