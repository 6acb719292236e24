#include "app/core/RegulationsProtocol.h"

#include <fmt/format.h>

#include <system_error>

#include "data/TDaten.h"
#include "history/HistoryFile.h"
#include "history/HistoryReader.h"
#include "regulations/BuiltInRules.h"
#include "regulations/HistoryVerdicts.h"
#include "regulations/RulesFile.h"
#include "regulations/VerdictReport.h"
#include "report/WeightingText.h"
#include "texts/LangText.h"

namespace sv {
namespace {

bool German(int language) {
  return language == kLangGerman;
}

}  // namespace

std::vector<regulations::Rule> ProtocolRules(const std::string& watchedRules) {
  std::vector<regulations::Rule> out;
  for (const std::string& id : regulations::SplitRuleIds(watchedRules)) {
    const regulations::Rule* r = regulations::FindBuiltInRule(id);
    bool twice = false;
    for (const auto& have : out) twice = twice || (r && have.id == r->id);
    if (r && !twice) out.push_back(*r);
  }
  if (out.empty()) out.push_back(*regulations::FindBuiltInRule("din-15905-5"));
  return out;
}

ProtocolVerdicts JudgeProtocol(const std::filesystem::path& measurementFile,
                               const std::vector<regulations::Rule>& rules) {
  ProtocolVerdicts v;
  v.history = history::HistoryPathFor(measurementFile);
  std::error_code ec;
  v.found = !measurementFile.empty() && std::filesystem::is_regular_file(v.history, ec);
  if (!v.found) return v;
  auto judged = regulations::JudgeHistoryFile(v.history, rules);
  if (!judged) {
    v.problem = judged.error();
    return v;
  }
  v.verdicts = std::move(*judged);
  return v;
}

std::string RegulationsTitle(int language) {
  return German(language) ? "Regelwerke" : "Regulations";
}

std::vector<std::string> RegulationsPageLines(const ProtocolVerdicts& v, int language,
                                              char decimalSeparator) {
  const bool de = German(language);
  std::vector<std::string> lines;
  if (!v.found) {
    lines.push_back(de ? "Zu dieser Messung gibt es keinen Verlauf, nach dem sie beurteilt werden "
                         "könnte."
                       : "This measurement has no history to judge it by.");
    lines.push_back(fmt::format(fmt::runtime(de ? "Gesucht: \"{}\"" : "Looked for: \"{}\""),
                                v.history.string()));
    return lines;
  }
  if (!v.problem.empty()) {
    lines.push_back(de ? "Der Verlauf dieser Messung kann nicht gelesen werden:"
                       : "The history of this measurement cannot be read:");
    lines.push_back(v.problem);
    return lines;
  }
  lines.push_back(fmt::format(
      fmt::runtime(de ? "Beurteilt nach dem Verlauf \"{}\" (Sekunde für Sekunde, mit den "
                        "Korrekturfaktoren der Messung)"
                      : "Judged from the history \"{}\" (second by second, with the run's "
                        "correction factors)"),
      v.history.string()));
  lines.emplace_back();
  for (std::string& l : regulations::VerdictLines(v.verdicts, de, decimalSeparator))
    lines.push_back(std::move(l));
  return lines;
}

std::optional<PrintedPart> RegulationsPrintedPart(const ProtocolVerdicts& v, int language,
                                                  char decimalSeparator) {
  if (!v.found) return std::nullopt;
  const bool de = German(language);
  PrintedPart part;
  part.name = RegulationsTitle(language);
  part.title = de ? "Beurteilung nach Regelwerken" : "Verdicts of the regulations";
  if (!v.problem.empty()) {
    PrintedSection& s = part.sections.emplace_back();
    s.items.push_back({PrintedItem::Kind::Sentence, {}, v.problem});
    return part;
  }
  {
    PrintedSection& s = part.sections.emplace_back();
    s.items.push_back({PrintedItem::Kind::Sentence,
                       {},
                       de ? "Beurteilt nach dem sekundengenauen Verlauf der Messung, mit ihren "
                            "Korrekturfaktoren."
                          : "Judged from the run's second-by-second history, with its "
                            "correction factors."});
  }
  for (const regulations::RuleVerdict& r : v.verdicts) {
    const std::vector<std::string> lines = regulations::VerdictLines({r}, de, decimalSeparator);
    PrintedSection& s = part.sections.emplace_back();
    s.title = lines.empty() ? r.id : lines.front();
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::string text = lines[i];
      while (!text.empty() && text.front() == ' ') text.erase(text.begin());
      s.items.push_back({PrintedItem::Kind::Sentence, {}, std::move(text)});
    }
    s.items.push_back({PrintedItem::Kind::Pair, de ? "Quelle" : "Source", r.source});
  }
  return part;
}

void FillWeightingHeading(PrintedLogInputs& inputs, const TDaten& record, int language,
                          const std::filesystem::path& measurementFile) {
  const WeightingInfo w = record.GetWeighting();
  if (w.kind == FrequencyWeighting::Iec) {
    inputs.weighting = WeightingValue(w, language);
    inputs.sampleRate = w.rate;
    return;
  }
  if (measurementFile.empty()) return;
  std::error_code ec;
  const std::filesystem::path h = history::HistoryPathFor(measurementFile);
  if (!std::filesystem::is_regular_file(h, ec)) return;
  if (auto reader = history::HistoryReader::Open(h)) inputs.sampleRate = reader->Run().sampleRate;
}

}  // namespace sv
