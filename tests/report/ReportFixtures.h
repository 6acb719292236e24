#pragma once

#include "data/TDaten.h"

namespace sv::test {

TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms = 0);

// A DIN 15905-5 run of three 30-minute blocks, correction factors by
// comparing two measurements, calibration before and after, two events.
void FillDinRecord(TDaten& d);
// A run with a moving window, no correction factors, calibrated only before.
void FillMovingRecord(TDaten& d);

}  // namespace sv::test
