#include "app/core/LiveRegulations.h"

#include <fmt/format.h>

#include <cmath>

#include "history/TimeZoneRules.h"
#include "texts/LangText.h"

namespace sv {
namespace {

std::string OneDecimal(double v, char sep) {
  std::string t = fmt::format("{:.1f}", v);
  if (sep != '.')
    for (char& c : t)
      if (c == '.') c = sep;
  return t;
}

std::string Duration(int seconds) {
  if (seconds % 3600 == 0 && seconds >= 7200) return fmt::format("{} h", seconds / 3600);
  if (seconds % 60 == 0) return fmt::format("{} min", seconds / 60);
  return fmt::format("{} s", seconds);
}

}  // namespace

void LiveRegulations::Restart(double korrLeqDb, double korrPeakDb,
                              std::optional<std::int64_t> runEndUnix) {
  calc_.reset();
  if (rules_.empty()) return;
  auto zone = history::TimeZoneRules::Load(history::TimeZoneRules::CurrentZoneName());
  if (!zone) zone = history::TimeZoneRules::Load("UTC");
  calc_.emplace(rules_, korrLeqDb, korrPeakDb, std::move(*zone));
  calc_->SetRunEnd(runEndUnix);
}

void LiveRegulations::Provide(LiveState& s) const {
  if (!calc_) return;
  const int language = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  const std::vector<regulations::Rule>& rules = calc_->Rules();
  for (const regulations::AllowanceRow& a : calc_->Rows()) {
    const regulations::Rule& rule = rules[a.rule];
    const regulations::Criterion& c = rule.criteria[a.criterion];
    LiveRow row;
    row.rule = rule.name.empty() ? rule.id : rule.name;
    row.ruleId = rule.id;
    row.criterion = LiveCriterionLabel(c, language);
    row.unit = LiveQuantityUnit(c.quantity);
    if (a.value) row.value = *a.value;
    row.state = s.reFullScale ? -1 : static_cast<int>(a.state);
    switch (a.allowance.kind) {
      case regulations::Allowance::Kind::Level:
        row.remaining = a.allowance.level;
        break;
      case regulations::Allowance::Kind::CannotKeep:
        break;
      case regulations::Allowance::Kind::Unknown:
        row.allowanceKnown = false;
        break;
    }
    s.rows.push_back(std::move(row));
  }
}

std::string LiveCriterionLabel(const regulations::Criterion& c, int language) {
  const bool german = language == kLangGerman;
  const std::string q = regulations::QuantityName(c.quantity);
  if (regulations::IsMaximum(c.quantity)) return q;
  switch (c.window) {
    case regulations::WindowKind::Fixed:
      return q + " " + Duration(c.seconds);
    case regulations::WindowKind::Moving:
      return q + " " + Duration(c.seconds) + (german ? " gleitend" : " moving");
    case regulations::WindowKind::Whole:
      break;
  }
  return q + (german ? " Messung" : " run");
}

std::string LiveQuantityUnit(regulations::Quantity q) {
  switch (q) {
    case regulations::Quantity::LAeq:
    case regulations::Quantity::LAFmax:
    case regulations::Quantity::LASmax:
      return "dB(A)";
    case regulations::Quantity::LCeq:
    case regulations::Quantity::LCpeak:
      return "dB(C)";
    case regulations::Quantity::LZeq:
      break;
  }
  return "dB";
}

LiveRowTexts FormatLiveRow(const LiveRow& row, char sep) {
  LiveRowTexts t;
  t.value = std::isfinite(row.value) ? OneDecimal(row.value, sep) : "---";
  if (row.allowanceKnown)
    t.remaining = std::isfinite(row.remaining) ? OneDecimal(row.remaining, sep) : "---";
  return t;
}

std::string LiveAllowanceCaption(int language) {
  return language == kLangGerman ? "erlaubt" : "allowed";
}

}  // namespace sv
