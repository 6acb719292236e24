#include "app/ui/report/HistoryPrintParts.h"

#include "app/core/RegulationsProtocol.h"
#include "platform/TDateTime.h"

namespace sv {

void AddHistoryPrintParts(PrintAdditions& additions, const TDaten& record,
                          const std::filesystem::path& file, const PrintChoices& choices,
                          const std::string& watchedRules) {
  FillWeightingHeading(additions.log, record, choices.language, file);
  if (!choices.rules) return;
  const ProtocolVerdicts v = JudgeProtocol(file, ProtocolRules(watchedRules));
  if (auto part =
          RegulationsPrintedPart(v, choices.language, FormatSettings::System().decimalSeparator))
    additions.parts.push_back(std::move(*part));
}

}  // namespace sv
