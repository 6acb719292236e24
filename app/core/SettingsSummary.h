#pragma once

// The texts of the "Current Settings" and about windows, and "Reset All
// Settings". The main window shows the texts in an information window.

#include <string>

#include "app/core/ProgramSettings.h"
#include "data/TSvPreset.h"
#include "platform/OperatorNotices.h"
#include "platform/TDateTime.h"

namespace sv {

class TDaten;

// What the summary reads from the persistent set-up record (SetupData).
struct SetupSummaryValues {
  TDateTime calTime = 0;        // the current calibration time (GetCalTimeAktuell)
  TDateTime refMicCalDate = 0;  // the reference microphone's calibration (GetVMicCalDate)
  std::string calCopiedFrom;    // GetCopyKalFrom; empty when not copied
  TDateTime korrTime = 0;       // the correction factors' time (GetKorrTime)
  std::string korrCopiedFrom;   // GetCopyKorFrom; empty when not copied
};
SetupSummaryValues ReadSetupSummaryValues(TDaten& setupData);

// The devices named in the calibration line; the main window knows them.
struct SummaryDevices {
  std::string waveCalDevice;  // name of the wave input device "KalIOID"
  std::string asioChannel;    // name of the current ASIO input channel
};

// Window texts: the header, the text, the button.
struct InfoTexts {
  std::string header;
  std::string text;
  std::string button;
};

// The "Current Settings" window: the preset's name, each monitored quantity
// (status 1) with limit and warning threshold, the calibration, the
// correction factors and the event audio recording. Numbers with the
// decimal separator of `format`, times in its date-time format. Lines are
// separated by CR LF.
InfoTexts CurrentSettingsTexts(const TSvPreset& preset, const SetupSummaryValues& setup,
                               const ProgramSettings& settings, const SummaryDevices& devices,
                               const FormatSettings& format, int language);

// The about window: "Sonvera 2019 <version>", the notices, "NEXT".
InfoTexts AboutTexts(const std::string& version, int language);

// The welcome window: "Sonvera Pro, Version <version>", the welcome text,
// "Next".
InfoTexts WelcomeTexts(const std::string& version, int language);

// Returns the device, layout and graph settings to their defaults, in
// memory (they are written at shutdown). Calibration and correction data,
// options and the placement stay. The caller also sets the sample rings'
// channel mode to 0; the audio input is not restarted.
void ResetSettingsToDefaults(ProgramSettings& s);

// Asks (Yes/No, titled "Reset All Settings") and resets on Yes. Returns
// whether the settings were reset; No changes nothing. The audio set-up's
// values are stored in `store` (when given) at once, as a confirmed audio
// set-up stores them: the shutdown writes only the layout and the options,
// and the next start would otherwise read the old device back.
bool ResetAllSettings(ProgramSettings& s, OperatorNotices& notices, int language,
                      SettingsStore* store = nullptr);

}  // namespace sv
