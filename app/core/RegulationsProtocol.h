#pragma once

// The regulations in the protocol: the viewer's "Regulations" page and the
// printout's verdict page, judged from the history beside the measurement
// file, and what the printout's heading takes from the record's weighting.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "regulations/RegulationJudge.h"
#include "report/PrintedLog.h"

namespace sv {

class TDaten;

struct ProtocolVerdicts {
  std::filesystem::path history;  // where the history was looked for
  bool found = false;             // a history is beside the file
  std::string problem;            // why it was not judged; empty when it was
  std::vector<regulations::RuleVerdict> verdicts;
};

// The rules a protocol judges: the built-in rules the program option
// "Regulations watched" names, else DIN 15905-5.
std::vector<regulations::Rule> ProtocolRules(const std::string& watchedRules);

// Judges the history beside `measurementFile` (HistoryPathFor) by `rules`.
ProtocolVerdicts JudgeProtocol(const std::filesystem::path& measurementFile,
                               const std::vector<regulations::Rule>& rules);

// "Regulations" / "Regelwerke": the viewer's page and the attachment's name.
std::string RegulationsTitle(int language);
// The viewer's page: what was judged from where, then per rule its verdict
// and its criteria (as `report --rules` appends them), or why nothing could
// be judged. Levels with `decimalSeparator`.
std::vector<std::string> RegulationsPageLines(const ProtocolVerdicts& v, int language,
                                              char decimalSeparator);
// The printout's verdict page; nothing without a history.
std::optional<PrintedPart> RegulationsPrintedPart(const ProtocolVerdicts& v, int language,
                                                  char decimalSeparator);

// The printed heading's weighting and sample rate from the record: the IEC
// design by name and the rate it was designed for. The fixed filters keep the
// record's own wording (the weightings of the Leq and the peak, designed for
// 48 kHz); their rate is the one the history beside `measurementFile`
// recorded, else the sound-card line's.
void FillWeightingHeading(PrintedLogInputs& inputs, const TDaten& record, int language,
                          const std::filesystem::path& measurementFile = {});

}  // namespace sv
