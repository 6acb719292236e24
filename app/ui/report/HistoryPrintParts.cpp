#include "app/ui/report/HistoryPrintParts.h"

#include "app/core/RegulationsProtocol.h"
#include "platform/TDateTime.h"

namespace sv {

PrintAdditions HistoryPrintAdditions(const TDaten& record, const std::filesystem::path& file,
                                     const PrintChoices& choices, const std::string& watchedRules) {
  PrintAdditions a;
  FillWeightingHeading(a.log, record, choices.language, file);
  if (choices.rules) {
    const ProtocolVerdicts v = JudgeProtocol(file, ProtocolRules(watchedRules));
    if (auto part =
            RegulationsPrintedPart(v, choices.language, FormatSettings::System().decimalSeparator))
      a.parts.push_back(std::move(*part));
  }
  return a;
}

}  // namespace sv
