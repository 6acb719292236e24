#pragma once

// User rules from a JSON file, and the choice of the rules to judge.
//
// The file is an array of rules:
//   [{"id": "town-x", "name": "...", "source": "...",
//     "criteria": [{"quantity": "LAeq", "window": "moving", "seconds": 900,
//                   "limit": 100, "warning": 97}]}]
// "warning" is optional; "seconds" is 0 for a whole window.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"
#include "regulations/Regulation.h"

namespace sv::regulations {

// Rules files larger than this are refused unread.
inline constexpr std::size_t kMaxRulesFileBytes = 1 << 20;

// Reads the rules in `text`; `fileName` is named in every refusal, with the
// entry and what is wrong: not JSON, not an array, a missing or unknown
// field, an id that is empty, repeated, "all" or that of a built-in rule, an
// unknown quantity or window, a window that is not positive or (fixed) does
// not divide a day, a maximum judged over anything but the whole run, a
// limit that is not a number.
Result<std::vector<Rule>> ParseRules(std::string_view text, const std::string& fileName);
Result<std::vector<Rule>> LoadRulesFile(const std::filesystem::path& file);

// The ids of a list separated by commas, blanks around each taken away (an
// empty entry stays empty).
std::vector<std::string> SplitRuleIds(std::string_view list);

// The rules `choice` names, in its order: "all" (every built-in rule, then
// every rule of `userRules`) or ids separated by commas. Fails naming an id
// that is neither built in nor in `userRules`.
Result<std::vector<Rule>> ChooseRules(std::string_view choice, const std::vector<Rule>& userRules);

}  // namespace sv::regulations
