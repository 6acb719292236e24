#pragma once

// What confirming the program options does to the session. The remote
// outputs (web server, Art-Net) take the new values through ProgramRemote,
// which the window drives.

namespace sv {

class MeasurementSession;
class TIpHandling;
struct ProgramOptionsValues;

// The values into the program's settings, the address states into the
// list, the drawing interval into the set-up record, the event recording's
// times (from its next file on) and its switch (for the run in progress
// too); the meters start afresh and the preset and settings are applied.
void ApplyProgramOptions(MeasurementSession& session, TIpHandling& ips,
                         const ProgramOptionsValues& v);

// Writes what the dialog changed: the option values and those the program
// otherwise writes only when it ends (kept with the layout), so that a
// crash afterwards loses none of the confirmed choices.
void SaveProgramOptions(MeasurementSession& session);

}  // namespace sv
