#pragma once

#include <string>

#include "audio/AudioBackend.h"
#include "platform/OperatorNotices.h"

namespace sv {

class TDaten;

// The fields of the basic settings dialog and the state of its two groups:
// the number of microphones (`mAnzahl`, 1 or 2) and the meter assignment
// (`vuMode`: 2 left meter measurement, 1 left meter reference, 3 by input
// channel).
class BasicSettingsModel {
 public:
  // Accepts only 1 or 2 (anything else changes nothing). The meter group is
  // enabled only for 2; the microphone group follows `userSelectEnabled`.
  void SetMikroanzahl(int neueMikroAnzahl, bool userSelectEnabled);
  int GetMikroanzahl() const { return mAnzahl; }
  // Stores any value; only 1, 2 and 3 select an item.
  void setVuAssign(int neuesVuAssign) { vuMode = neuesVuAssign; }
  int GetVuAssign() const { return vuMode; }

  // Clicks on the microphone items (0 one, 1 two) and the meter items.
  void ClickMicItem(int item);
  void ClickVuItem(int item);

  int MicItem() const { return mAnzahl == 2 ? 1 : 0; }
  // Item 0 for 2, 1 for 1, 2 for 3; -1 selects nothing.
  int VuItem() const;
  bool MicGroupEnabled() const { return micEnabled_; }
  bool VuGroupEnabled() const { return vuEnabled_; }

 private:
  int mAnzahl = 1;
  int vuMode = 2;
  bool micEnabled_ = true;
  bool vuEnabled_ = false;
};

// What OK of the basic settings dialog starts from.
struct BasicSettingsChange {
  int oldVuAssign = 2;
  bool oldTwoMics = false;
  bool confirmedBefore = false;  // "GrundEinstellung"
  int newVuAssign = 2;
  int newCount = 1;
};

// What the main window does afterwards.
struct BasicSettingsOutcome {
  bool vuChanged = false;  // store vuAssign, post codes 25 (0) and 16 (5)
  int vuAssign = 2;
  bool storeCount = false;    // store the count and post code 8
  bool useTwoMics = false;    // the resulting count
  int channelModeArg = 1;     // 3 for two microphones, 1 for one
  bool setupCleared = false;  // calibration or correction data cleared in the set-up record
};

// OK: a changed count asks (caption row 187, text row 186 towards two
// microphones, row 188 towards one) when the configuration had been
// confirmed before; Yes clears in the set-up record the calibration times
// and kind and the correction kind and time (to two), or only the
// correction kind and time (to one); No keeps the old count. The count is
// stored when it changed or the configuration had never been confirmed.
BasicSettingsOutcome ApplyBasicSettings(const BasicSettingsChange& in, OperatorNotices& notices,
                                        TDaten& setup, const TextLookup& text);

}  // namespace sv
