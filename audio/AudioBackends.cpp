/*
 * Maps an audio mode number to a newly built backend owned by the caller; an unknown number yields
 * nullptr, which the caller has to check.
 */
#include "audio/AudioBackends.h"

#include "audio/AsioHost.h"
#include "audio/TWaveBackend.h"
#include "audio/WasapiBackend.h"

namespace sv {

std::unique_ptr<AudioBackend> MakeAudioBackend(int mode, const AudioEnvironment& env) {
  switch (mode) {
    case kModeWave:
      return std::make_unique<TWaveBackend>(env);
    case kModeAsio:
      return std::make_unique<AsioHost>(env);
    case kModeWasapi:
      return std::make_unique<WasapiBackend>(env);
    default:
      return nullptr;
  }
}

}  // namespace sv
