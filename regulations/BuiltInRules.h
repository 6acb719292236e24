#pragma once

#include <string>
#include <vector>

#include "regulations/Regulation.h"

namespace sv::regulations {

// The rules the program knows, in the order they are listed.
const std::vector<Rule>& BuiltInRules();
// The rule of that id among them, or null.
const Rule* FindBuiltInRule(const std::string& id);
// One line a rule: its id, its criteria and its source, for the help text.
std::string BuiltInRulesHelp();
// A criterion in one line: "LAeq fixed 1800 s 99 dB", "LCpeak 135 dB".
std::string DescribeCriterion(const Criterion& c);

}  // namespace sv::regulations
