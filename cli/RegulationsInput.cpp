#include "cli/RegulationsInput.h"

#include <fmt/format.h>

#include <system_error>

#include "cli/MeasurementFileLoad.h"
#include "data/TDaten.h"
#include "history/HistoryFile.h"
#include "history/HistoryReader.h"
#include "regulations/HistoryVerdicts.h"
#include "regulations/RulesFile.h"

namespace sv::cli {

Result<std::vector<regulations::Rule>> ChooseCommandLineRules(const std::string& rules,
                                                              const std::string& rulesFile) {
  std::vector<regulations::Rule> user;
  if (!rulesFile.empty()) {
    auto loaded = regulations::LoadRulesFile(rulesFile);
    if (!loaded) return Result<std::vector<regulations::Rule>>::Fail(loaded.error());
    user = std::move(*loaded);
  }
  return regulations::ChooseRules(rules, user);
}

Result<LoadedHistory> LoadHistoryOf(const std::filesystem::path& file) {
  using R = Result<LoadedHistory>;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    return R::Fail(fmt::format("\"{}\" does not exist or is not a file", file.string()));
  std::filesystem::path historyPath = file;
  if (!history::LooksLikeSqlite(file)) {
    TDaten record;
    if (Status st = LoadMeasurementFile(file, record); !st) return R::Fail(st.error());
    historyPath = history::HistoryPathFor(file);
    if (!std::filesystem::exists(historyPath, ec))
      return R::Fail(fmt::format(
          "the measurement file \"{}\" has no history: \"{}\" does not exist (a history is "
          "written beside the file by every run that records one)",
          file.string(), historyPath.string()));
  }
  auto reader = history::HistoryReader::Open(historyPath);
  if (!reader) return R::Fail(reader.error());
  auto seconds = reader->ReadSeconds();
  if (!seconds) return R::Fail(seconds.error());
  return LoadedHistory{historyPath, reader->Run(), std::move(*seconds)};
}

std::vector<regulations::RuleVerdict> JudgeHistory(const LoadedHistory& h,
                                                   const std::vector<regulations::Rule>& rules) {
  return regulations::JudgeSeconds(h.seconds, h.run, rules);
}

}  // namespace sv::cli
