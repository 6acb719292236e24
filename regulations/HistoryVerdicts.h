#pragma once

// Judging a run's history as a whole, for `judge`, `report --rules`, the
// protocol viewer and the printout.

#include <filesystem>
#include <vector>

#include "history/HistoryRow.h"
#include "history/HistoryRunInfo.h"
#include "platform/Result.h"
#include "regulations/RegulationJudge.h"

namespace sv::regulations {

// The verdicts of `rules`, in their order, on the seconds of a run (as
// HistoryReader gives them), judged in the run's zone.
std::vector<RuleVerdict> JudgeSeconds(const std::vector<history::HistoryRow>& seconds,
                                      const history::HistoryRunInfo& run,
                                      const std::vector<Rule>& rules);

// The same for the history file `history`; fails naming it and the reason
// when it is missing, foreign or damaged.
Result<std::vector<RuleVerdict>> JudgeHistoryFile(const std::filesystem::path& history,
                                                  const std::vector<Rule>& rules);

}  // namespace sv::regulations
