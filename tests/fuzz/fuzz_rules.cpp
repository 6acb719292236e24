// libFuzzer target for the rules file: any bytes are either rules or a
// refusal naming the file, never a crash; rules that are accepted can be
// chosen, described and judged.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "history/TimeZoneRules.h"
#include "regulations/BuiltInRules.h"
#include "regulations/RegulationJudge.h"
#include "regulations/RulesFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto rules = sv::regulations::ParseRules(text, "fuzz.json");
  if (!rules) {
    if (rules.error().find("fuzz.json") == std::string::npos) __builtin_trap();
    return 0;
  }
  auto chosen = sv::regulations::ChooseRules("all", *rules);
  if (!chosen) __builtin_trap();
  static const auto zone = *sv::history::TimeZoneRules::Load("UTC");
  std::vector<sv::history::HistoryRow> seconds;
  for (int i = 0; i < 90; ++i) {
    sv::history::HistoryRow r;
    r.t = 1780336800 + i;
    r.la = 90 + i % 11;
    r.lcpeak = 120;
    seconds.push_back(r);
  }
  const sv::regulations::RegulationJudge judge(seconds, {}, zone);
  for (const auto& rule : *rules) {
    for (const auto& c : rule.criteria) (void)sv::regulations::DescribeCriterion(c);
    (void)judge.Judge(rule);
  }
  return 0;
}
