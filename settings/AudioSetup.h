#pragma once

#include <cstddef>
#include <optional>

#include "settings/BasicSettingsRules.h"
#include "settings/IOSelectRules.h"

namespace sv {

class MainCommandPoster;
class MeasurementSession;
class OperatorNotices;
class SettingsStore;
struct ProgramSettings;

// The session side of the audio device dialog and the basic settings
// dialog: what happens before a dialog opens and after it closed. The
// windows only show the dialogs and hand over what the operator chose.

// Copies the audio choice into the program's settings table, so that the
// values saved with the audio set-up and at shutdown are the chosen ones.
void SyncAudioOptions(const AudioSettings& a, ProgramSettings& o);

// Before the device dialog opens: audio stops (the caller closes its
// pop-up windows).
void BeginAudioSetup(MeasurementSession& session);

// After the device dialog closed, with the choice on OK or nothing on
// Cancel (`waveInputCount`: wave-input devices the system has now). Applies
// the choice (or the Cancel fall-back), shows what the rules return, posts
// the meter relayout (code 25), saves the audio settings and starts audio.
// True when a measurement is to start at once (automatic start).
bool FinishAudioSetup(MeasurementSession& session, SettingsStore& store,
                      const std::optional<IOSelectChoice>& choice, std::size_t waveInputCount,
                      OperatorNotices& notices, MainCommandPoster& poster);

// The basic settings dialog as it opens: the current meter assignment and
// number of microphones, both groups usable.
BasicSettingsModel OpenBasicSettings(const ProgramSettings& o);

// OK of the basic settings dialog: the meter assignment (codes 25/0 and
// 16/5), the number of microphones with its question and the restart of the
// input (code 8), the confirmation flag, code 15; the values are saved, and
// so is the set-up record when the question's Yes cleared data in it.
void FinishBasicSettings(MeasurementSession& session, SettingsStore& store,
                         const BasicSettingsModel& result, OperatorNotices& notices,
                         MainCommandPoster& poster);

}  // namespace sv
