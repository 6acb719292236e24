#pragma once

#include <filesystem>
#include <string>

#include "app/ui/report/TProtocolPrint.h"

namespace sv {

class TDaten;

// What a printout of `file` takes from the run's weighting and its history,
// added to `additions` (whatever other parts put there stays): the weighting
// and the sample rate of the heading and, with `choices.rules`, the page of
// the regulations' verdicts judged from the history beside the file (the
// rules `watchedRules` names, else DIN 15905-5).
void AddHistoryPrintParts(PrintAdditions& additions, const TDaten& record,
                          const std::filesystem::path& file, const PrintChoices& choices,
                          const std::string& watchedRules);

}  // namespace sv
