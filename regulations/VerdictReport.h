#pragma once

// The verdicts as the judge prints them: the JSON document and the lines of
// text (German or English) that `judge` prints and the protocol appends.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "regulations/RegulationJudge.h"

namespace sv::regulations {

// {"file": file, "rules": [{"id", "verdict", "criteria": [...]}]}, the keys
// in this order. A criterion without data has only quantity, window,
// seconds, limit and verdict.
nlohmann::ordered_json VerdictsJson(const std::string& file,
                                    const std::vector<RuleVerdict>& verdicts);

// Per rule a line with its id, name and verdict, then a line per criterion:
// the highest window value with its window, the windows over the limit and
// the minutes over it. Levels with one decimal and `decimalSeparator`.
std::vector<std::string> VerdictLines(const std::vector<RuleVerdict>& verdicts, bool german,
                                      char decimalSeparator);

// "eingehalten", "Warnung", "überschritten", "keine Daten" / the JSON words.
std::string VerdictWord(Verdict v, bool german);

}  // namespace sv::regulations
