#pragma once

#include "calibration/TKalibrierung.h"

namespace sv {
class TDaten;
}

namespace sv::calibration {

// Writes an accepted calibration into the record: the method, the two
// description lines, the measurement microphone's value as the maximum
// reference, then the value before or after the run (by the wizard's
// position) and, before a run with two microphones and OK, the reference
// microphone's value. Call when the wizard closed with OK or with an
// accepted measurement microphone; returns false (and writes nothing)
// otherwise.
bool StoreCalibration(const TKalibrierung& k, TDaten& record);

// The entry's correction-factor question is asked before a run when the
// record holds correction factors.
bool AsksToResetCorrection(const TKalibrierung& k, const TDaten& record);

}  // namespace sv::calibration
