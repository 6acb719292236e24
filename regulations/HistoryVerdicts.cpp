#include "regulations/HistoryVerdicts.h"

#include <fmt/format.h>

#include <system_error>

#include "history/HistoryReader.h"
#include "history/TimeZoneRules.h"

namespace sv::regulations {

std::vector<RuleVerdict> JudgeSeconds(const std::vector<history::HistoryRow>& seconds,
                                      const history::HistoryRunInfo& run,
                                      const std::vector<Rule>& rules) {
  // The reader has checked that the zone loads.
  auto zone = history::TimeZoneRules::Load(run.timezone);
  if (!zone) zone = history::TimeZoneRules::Load("UTC");
  const RegulationJudge judge(seconds, run, *zone);
  std::vector<RuleVerdict> out;
  out.reserve(rules.size());
  for (const Rule& r : rules) out.push_back(judge.Judge(r));
  return out;
}

Result<std::vector<RuleVerdict>> JudgeHistoryFile(const std::filesystem::path& history,
                                                  const std::vector<Rule>& rules) {
  using R = Result<std::vector<RuleVerdict>>;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(history, ec))
    return R::Fail(fmt::format("the history \"{}\" does not exist", history.string()));
  auto reader = history::HistoryReader::Open(history);
  if (!reader) return R::Fail(reader.error());
  auto seconds = reader->ReadSeconds();
  if (!seconds) return R::Fail(seconds.error());
  return JudgeSeconds(*seconds, reader->Run(), rules);
}

}  // namespace sv::regulations
