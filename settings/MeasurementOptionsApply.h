#pragma once

// What opening and closing the measurement options dialog does to the
// session: the state the dialog opens with, and OK or Cancel.

#include "app/core/MeasurementSession.h"
#include "data/TSvPreset.h"

namespace sv {

class OperatorNotices;

// Taken when the dialog opens: the user preset as it was (restored on
// Cancel) and the check boxes' states.
struct MeasurementOptionsOpening {
  TSvPreset userCopy;
  bool checkKalStart = true;  // the copy's kalAb
  bool checkMax = true;       // the setting "CheckMax"
  bool calStop = true;        // the copy's kalNach
  bool endDirectChecked = false;
  bool endDirectEnabled = true;
  int messDauer = 0;  // the set-up record's free duration
  int presetId = -2;  // "LastPresetId"
};
MeasurementOptionsOpening BeginMeasurementOptions(MeasurementSession& session);

// What the dialog gives back on OK.
struct MeasurementOptionsResult {
  int messZeit = 0;     // getMessZeit
  int nksPosition = 0;  // the position selected in cbNKS
  bool checkCal = true, checkMax = true, calStop = true;
  int presetId = -2;  // GetPresetId
};

// OK: the free duration and decimals into the set-up record, the check
// settings, the set-up record saved, the chosen preset made current and
// applied, the settings written. Cancel (`result` empty): the user preset as
// it was at opening. Both: the presets kept in the settings and the display
// copy of the set-up record refreshed.
// A set-up record that cannot be saved is shown through `notices`.
void FinishMeasurementOptions(MeasurementSession& session, const MeasurementOptionsOpening& opening,
                              const MeasurementOptionsResult* result, OperatorNotices& notices);

}  // namespace sv
