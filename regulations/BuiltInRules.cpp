#include "regulations/BuiltInRules.h"

#include <fmt/format.h>

namespace sv::regulations {
namespace {

Criterion Leq(Quantity q, WindowKind w, int seconds, double limit) {
  return Criterion{q, w, seconds, limit, std::nullopt};
}

Criterion Max(Quantity q, double limit) {
  return Criterion{q, WindowKind::Whole, 0, limit, std::nullopt};
}

std::vector<Rule> MakeRules() {
  using Q = Quantity;
  using W = WindowKind;
  std::vector<Rule> r;
  r.push_back({"din-15905-5",
               "DIN 15905-5 (Germany)",
               "DIN 15905-5:2007-11, event technology - sound: avoiding hearing damage of the "
               "audience",
               {Leq(Q::LAeq, W::Fixed, 1800, 99), Max(Q::LCpeak, 135)}});
  for (const int tier : {93, 96, 100}) {
    r.push_back({fmt::format("ch-v-nissg-{}", tier),
                 fmt::format("V-NISSG (Switzerland), {} dB(A) tier", tier),
                 "Swiss ordinance on protection against non-ionising radiation and sound "
                 "(V-NISSG, SR 814.711), 2019",
                 {Leq(Q::LAeq, W::Moving, 3600, tier), Max(Q::LAFmax, 125)}});
  }
  r.push_back({"at-wien",
               "Vienna (Austria)",
               "City of Vienna, conditions for events with amplified sound",
               {Leq(Q::LAeq, W::Fixed, 1800, 100), Leq(Q::LCeq, W::Fixed, 1800, 118)}});
  r.push_back({"fr-2017-1244",
               "France, amplified sound",
               "Decree no. 2017-1244 of 7 August 2017 (France), places with amplified sound",
               {Leq(Q::LAeq, W::Moving, 900, 102), Leq(Q::LCeq, W::Moving, 900, 118)}});
  r.push_back({"nl-2019",
               "Netherlands, music sector covenant",
               "Convenant Preventie Gehoorschade Muziekbranche (Netherlands), 2019",
               {Leq(Q::LAeq, W::Moving, 900, 103)}});
  r.push_back({"who-2022",
               "WHO safe listening",
               "WHO Global Standard for Safe Listening Venues and Events, 2022",
               {Leq(Q::LAeq, W::Moving, 900, 100)}});
  r.push_back({"uk-purple-guide",
               "The Purple Guide (UK)",
               "The Purple Guide to Health, Safety and Welfare at Music and Other Events, noise "
               "chapter (audience)",
               {Leq(Q::LAeq, W::Whole, 0, 107), Max(Q::LCpeak, 140)}});
  r.push_back({"it-dpcm-215",
               "Italy, DPCM 215/1999",
               "DPCM 16 April 1999, no. 215 (Italy), venues for entertainment and dancing",
               {Leq(Q::LAeq, W::Whole, 0, 95), Max(Q::LASmax, 102)}});
  r.push_back({"se-fohmfs-2014-15",
               "Sweden, FoHMFS 2014:15",
               "Public Health Agency of Sweden, general advice on high sound levels "
               "(FoHMFS 2014:15)",
               {Leq(Q::LAeq, W::Whole, 0, 100), Max(Q::LAFmax, 115)}});
  return r;
}

}  // namespace

const std::vector<Rule>& BuiltInRules() {
  static const std::vector<Rule> rules = MakeRules();
  return rules;
}

const Rule* FindBuiltInRule(const std::string& id) {
  for (const Rule& r : BuiltInRules()) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

std::string DescribeCriterion(const Criterion& c) {
  std::string s = QuantityName(c.quantity);
  if (!IsMaximum(c.quantity)) {
    s += c.window == WindowKind::Whole ? " whole"
                                       : fmt::format(" {} {} s", WindowName(c.window), c.seconds);
  }
  s += fmt::format(" {} dB", c.limit);
  if (c.warning) s += fmt::format(" (warning {} dB)", *c.warning);
  return s;
}

std::string BuiltInRulesHelp() {
  std::string out;
  for (const Rule& r : BuiltInRules()) {
    std::string criteria;
    for (const Criterion& c : r.criteria) {
      if (!criteria.empty()) criteria += ", ";
      criteria += DescribeCriterion(c);
    }
    out += fmt::format("  {}: {}; {}\n", r.id, criteria, r.source);
  }
  return out;
}

}  // namespace sv::regulations
