#pragma once

// The main window's handlers of the audio device dialog and the basic
// settings dialog: show the dialog modally, then hand the operator's choice
// to the session side (settings/AudioSetup.h).

class QWidget;

namespace sv {

class MainCommandPoster;
class MeasurementSession;
class OperatorNotices;
class SettingsStore;

// Stops audio, shows "Audio Device Setup" on the devices found now, applies
// OK or Cancel, saves and starts audio. True when a measurement is to start
// at once (automatic start).
bool RunAudioSetupDialog(QWidget* parent, MeasurementSession& session, SettingsStore& store,
                         OperatorNotices& notices, MainCommandPoster& poster);

// Shows the basic settings; OK applies them.
void RunBasicSettingsDialog(QWidget* parent, MeasurementSession& session, SettingsStore& store,
                            OperatorNotices& notices, MainCommandPoster& poster);

}  // namespace sv
