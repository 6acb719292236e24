#include "regulations/VerdictReport.h"

#include <fmt/format.h>

namespace sv::regulations {
namespace {

const char* Pick(bool german, const char* de, const char* en) {
  return german ? de : en;
}

std::string Decimal(double v, int decimals, char separator) {
  std::string s = fmt::format("{:.{}f}", v, decimals);
  if (s == "-0.0" || s == "-0") s.erase(0, 1);
  for (char& c : s) {
    if (c == '.') c = separator;
  }
  return s;
}

std::string WindowText(const Criterion& c, bool german) {
  if (IsMaximum(c.quantity)) return german ? "je Sekunde" : "each second";
  switch (c.window) {
    case WindowKind::Fixed:
      return fmt::format(fmt::runtime(Pick(german, "feste Fenster {} s", "fixed windows {} s")),
                         c.seconds);
    case WindowKind::Moving:
      return fmt::format(
          fmt::runtime(Pick(german, "gleitendes Fenster {} s", "moving window {} s")), c.seconds);
    case WindowKind::Whole:
      break;
  }
  return german ? "ganze Messung" : "whole run";
}

}  // namespace

std::string VerdictWord(Verdict v, bool german) {
  if (!german) return VerdictName(v);
  switch (v) {
    case Verdict::Kept:
      return "eingehalten";
    case Verdict::Warning:
      return "Warnung";
    case Verdict::Exceeded:
      return "überschritten";
    case Verdict::NoData:
      return "keine Daten";
  }
  return "?";
}

nlohmann::ordered_json VerdictsJson(const std::string& file,
                                    const std::vector<RuleVerdict>& verdicts) {
  nlohmann::ordered_json rules = nlohmann::ordered_json::array();
  for (const RuleVerdict& r : verdicts) {
    nlohmann::ordered_json criteria = nlohmann::ordered_json::array();
    for (const CriterionVerdict& v : r.criteria) {
      nlohmann::ordered_json c;
      c["quantity"] = QuantityName(v.criterion.quantity);
      c["window"] = WindowName(v.criterion.window);
      c["seconds"] = v.criterion.seconds;
      c["limit"] = v.criterion.limit;
      if (v.verdict != Verdict::NoData) {
        c["max"] = v.max;
        c["max_start"] = v.maxStartText;
        c["max_end"] = v.maxEndText;
        c["partial"] = v.partial;
        c["windows_over"] = v.windowsOver;
        c["minutes_over"] = v.minutesOver;
      }
      c["verdict"] = VerdictName(v.verdict);
      criteria.push_back(std::move(c));
    }
    nlohmann::ordered_json rule;
    rule["id"] = r.id;
    rule["verdict"] = VerdictName(r.verdict);
    rule["criteria"] = std::move(criteria);
    rules.push_back(std::move(rule));
  }
  nlohmann::ordered_json doc;
  doc["file"] = file;
  doc["rules"] = std::move(rules);
  return doc;
}

std::vector<std::string> VerdictLines(const std::vector<RuleVerdict>& verdicts, bool german,
                                      char sep) {
  std::vector<std::string> out;
  for (const RuleVerdict& r : verdicts) {
    out.push_back(fmt::format(fmt::runtime(Pick(german, "Regel {}, {}: {}", "Rule {}, {}: {}")),
                              r.id, r.name, VerdictWord(r.verdict, german)));
    for (const CriterionVerdict& v : r.criteria) {
      const Criterion& c = v.criterion;
      std::string line = fmt::format(
          fmt::runtime(Pick(german, "  {}, {}, Grenzwert {} dB: {}", "  {}, {}, limit {} dB: {}")),
          QuantityName(c.quantity), WindowText(c, german), Decimal(c.limit, 1, sep),
          VerdictWord(v.verdict, german));
      if (v.verdict == Verdict::NoData) {
        out.push_back(std::move(line));
        continue;
      }
      line += fmt::format(fmt::runtime(Pick(german, "; höchster Wert {} dB ({} bis {}{})",
                                            "; highest {} dB ({} to {}{})")),
                          Decimal(v.max, 1, sep), v.maxStartText, v.maxEndText,
                          v.partial ? Pick(german, ", unvollständig", ", partial") : "");
      const char* counted = nullptr;
      if (IsMaximum(c.quantity)) {
        counted = Pick(german, "Sekunden über dem Grenzwert", "seconds over the limit");
      } else if (c.window == WindowKind::Moving && !v.partial) {
        counted = Pick(german, "Fensterenden über dem Grenzwert", "window ends over the limit");
      } else {
        counted = Pick(german, "Fenster über dem Grenzwert", "windows over the limit");
      }
      line += fmt::format(fmt::runtime(Pick(german, "; {}: {}, Minuten darüber: {}",
                                            "; {}: {}, minutes over it: {}")),
                          counted, v.windowsOver, Decimal(v.minutesOver, 1, sep));
      out.push_back(std::move(line));
    }
  }
  return out;
}

}  // namespace sv::regulations
