#pragma once

#include <string>

#include "data/records/WeightingInfo.h"

namespace sv {

// How the protocols name a run's frequency weighting, in `language` (1
// German, anything else English):
//   "Frequency weighting: IEC 61672-1 class 1, designed for 48 kHz"
//   "Frequenzbewertung: IEC 61672-1 Klasse 1, ausgelegt für 48 kHz"
//   "Frequency weighting: fixed filters, designed for 48 kHz"
//   "Frequenzbewertung: feste Filter, ausgelegt für 48 kHz"
// (the fixed filters have one design, for 48 kHz, also used at 44.1 kHz).
std::string WeightingLine(const WeightingInfo& w, int language);
// The same as a label ("Frequency weighting" / "Frequenzbewertung", no
// colon) and its value, for a layout that sets them apart.
std::string WeightingLabel(int language);
std::string WeightingValue(const WeightingInfo& w, int language);

}  // namespace sv
