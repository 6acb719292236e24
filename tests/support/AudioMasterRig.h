#pragma once

// The audio side of a main window on the real devices: an AudioMaster with
// its rings, notices and command queue. Header only, for the tests that link
// the audio library.

#include <string>

#include "audio/AudioMaster.h"
#include "audio/PinkNoise.h"
#include "engine/SampleIntake.h"
#include "engine/SampleRings.h"
#include "platform/MainCommand.h"
#include "platform/OperatorNotices.h"
#include "platform/SettingsStore.h"

namespace sv::test {

struct AudioMasterRig {
  MemorySettingsStore store;
  SampleRings rings;
  SampleIntake intake{rings, nullptr};
  RecordRing recordRing;
  ScriptedNotices notices;
  QueuedCommandPoster poster;
  PinkNoise pink{11};
  AudioMaster master{Parts()};

  // The first notice shown, for a failure message.
  std::string FirstNotice() const {
    const auto log = notices.Log();
    return log.empty() ? std::string() : log[0].text;
  }

 private:
  AudioMaster::Parts Parts() {
    AudioMaster::Parts p;
    p.store = &store;
    p.rings = &rings;
    p.intake = &intake;
    p.recordRing = &recordRing;
    p.notices = &notices;
    p.poster = &poster;
    p.pink = &pink;
    p.text = [](int row) { return "<" + std::to_string(row) + ">"; };
    return p;
  }
};

}  // namespace sv::test
