#pragma once

// What `judge` and `report --rules` share: the rules chosen on the command
// line and the history of the file named.

#include <filesystem>
#include <string>
#include <vector>

#include "history/HistoryRow.h"
#include "history/HistoryRunInfo.h"
#include "platform/Result.h"
#include "regulations/RegulationJudge.h"

namespace sv::cli {

// The rules of `--rules` (all, or ids separated by commas) among the
// built-in ones and those of `--rules-file` (may be empty). A failure names
// the file, the entry and what is wrong: the tool ends with exit code 2.
Result<std::vector<regulations::Rule>> ChooseCommandLineRules(const std::string& rules,
                                                              const std::string& rulesFile);

struct LoadedHistory {
  std::filesystem::path path;
  history::HistoryRunInfo run;
  std::vector<history::HistoryRow> seconds;
};

// `file` is a history or a measurement file with its history beside it
// (the same path with ".sqlite"). A missing, foreign or damaged file, or a
// measurement file without a history, fails naming it and the reason: the
// tool ends with exit code 1.
Result<LoadedHistory> LoadHistoryOf(const std::filesystem::path& file);

// The verdicts of `rules` on the history.
std::vector<regulations::RuleVerdict> JudgeHistory(const LoadedHistory& h,
                                                   const std::vector<regulations::Rule>& rules);

}  // namespace sv::cli
