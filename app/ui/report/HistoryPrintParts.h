#pragma once

#include <filesystem>
#include <string>

#include "app/ui/report/TProtocolPrint.h"

namespace sv {

class TDaten;

// What a printout of `file` adds to the record's own protocol: the weighting
// and the sample rate of its heading and, with `choices.rules`, the page of
// the regulations' verdicts judged from the history beside the file (the
// rules `watchedRules` names, else DIN 15905-5).
PrintAdditions HistoryPrintAdditions(const TDaten& record, const std::filesystem::path& file,
                                     const PrintChoices& choices, const std::string& watchedRules);

}  // namespace sv
