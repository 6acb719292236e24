#pragma once

// The rules of the measurement options dialog: its lists (text row ->
// stored value), the translation of old stored Leq windows, the duration
// list that depends on the Leq window, how a stored user preset is shown
// (values no list offers are replaced), the check-box rule of "End
// Measurement directly" and the description panel of a preset.

#include <string>
#include <vector>

#include "data/TSvPreset.h"

namespace sv {

class TSvPresetHandler;

// One entry of a list: the text-table row of its caption and its value.
struct OptionEntry {
  int textRow = 0;
  int value = 0;
  bool operator==(const OptionEntry&) const = default;
};

// The fixed lists of the editor page, in their order.
const std::vector<OptionEntry>& LeqTimeEntries();    // cbLEQTime, 15 entries
const std::vector<OptionEntry>& Leq10Entries();      // cbLeq10
const std::vector<OptionEntry>& FilterEntries();     // cbLEQFilter and cbPeakMode
const std::vector<OptionEntry>& MittelungEntries();  // cbMittelung
const std::vector<OptionEntry>& NksEntries();        // cbNKS

// The position of the entry holding `value`, or -1.
int IndexOfValue(const std::vector<OptionEntry>& entries, int value);

// A stored Leq window as the list knows it: values from -30 to 30 other than
// -2 are old list positions (0 -> 1800, 1 -> 3600, 2 -> -60, 3 -> -300,
// 4 -> -600, 5 -> -1800, others -> -3600); other values stay.
int TranslateLeqTime(int leqTime);
// The list position setLeqTime selects: the translated value's entry, or the
// fifth entry ("30 Minutes, Fixed") when the list has none.
int LeqTimeIndexFor(int leqTime);

// The duration list for a selected Leq window: "Continous" (0) always; for a
// moving window (value < 0) also "One Intervall" (99) and 10, 30, 60 minutes
// while the window's length is below 600, 1800, 3600 seconds.
std::vector<OptionEntry> DurationEntries(int leqWindow);
// The list is enabled only for a moving window.
inline bool DurationEnabled(int leqWindow) {
  return leqWindow < 0;
}
// The value kept after a rebuild: `remembered` when the new list has it, else
// the first entry's (0).
int DurationAfterRebuild(int leqWindow, int remembered);
// getMessZeit: 0 when the list is disabled, else the selected value.
inline int MessZeitResult(int leqWindow, int selected) {
  return DurationEnabled(leqWindow) ? selected : 0;
}

// A limit shown in a whole-number spin box: rounded, halves to the even
// neighbour.
int RoundLimit(double dB);

// How the editor page shows a stored user preset; `preset` carries the
// replacements the page makes for values no list offers (paM2 -> 10,
// paM3 -> 1680, idM1 -> 0, idM3 -> 1, naKoS -> 0); paM1 keeps its value.
struct UserPresetView {
  TSvPreset preset;
  int geM3 = 0, roM3 = 0, geM1 = 0, roM1 = 0;  // the spin boxes
  int leq10Index = 0;
  int leqTimeIndex = 0;
  int mittelungIndex = 0;
  int filterIndex = 0;
  int peakModeIndex = 0;
  int nksIndex = 0;
  bool endDirectEnabled = true;
  bool endDirectChecked = false;
};
UserPresetView ShowUserPreset(const TSvPreset& stored);

// "End Measurement directly": enabled only while "Calibration after
// Measurement" is off, checked only when also endDirect is set.
struct EndDirectState {
  bool enabled = true;
  bool checked = false;
  bool operator==(const EndDirectState&) const = default;
};
EndDirectState EndDirectFor(bool kalNach, bool endDirect);

// The preset drop-down: each file preset (its text in `language`, framed
// "* text *" for user presets) with its id, then "User defined setting" (-2).
struct PresetChoice {
  std::string text;
  int id = 0;
};
std::vector<PresetChoice> PresetChoices(const TSvPresetHandler& handler, int language);
// The position of `presetId` in the choices, or 0.
int PresetChoiceIndex(const std::vector<PresetChoice>& choices, int presetId);

// One text of the description panel: row (from 0), column (false = the
// labels at the left, true = the values in bold at the right), text.
struct DescriptionItem {
  int row = 0;
  bool right = false;
  std::string text;
  bool operator==(const DescriptionItem&) const = default;
};
// The panel's texts for `p` in `language`.
// The summaries (GetInfo) follow the current language.
std::vector<DescriptionItem> DescriptionPanel(const TSvPreset& p, int language,
                                              char decimalSeparator);
// A limit as the panel writes it: fixed-point with `decimals`, then the unit
// of `weighting` without a space ("99.0dB(A)").
std::string PanelLevel(double dB, int decimals, int weighting, char decimalSeparator);

}  // namespace sv
