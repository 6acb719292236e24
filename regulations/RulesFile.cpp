#include "regulations/RulesFile.h"

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "regulations/BuiltInRules.h"

namespace sv::regulations {
namespace {

using nlohmann::json;

bool IsIdChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

std::string KnownQuantities() {
  std::string s;
  for (const Quantity q : kAllQuantities) {
    if (!s.empty()) s += ", ";
    s += QuantityName(q);
  }
  return s;
}

// nlohmann's message without its "[json.exception...] " tag.
std::string JsonReason(const std::string& what) {
  const std::size_t close = what.find("] ");
  return close == std::string::npos ? what : what.substr(close + 2);
}

class Refusal {
 public:
  explicit Refusal(const std::string& file) : file_(file) {}
  std::string operator()(const std::string& where, const std::string& what) const {
    if (where.empty()) return fmt::format("rules file \"{}\": {}", file_, what);
    return fmt::format("rules file \"{}\", {}: {}", file_, where, what);
  }

 private:
  std::string file_;
};

std::string CheckKeys(const json& object, std::initializer_list<const char*> allowed) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (const char* a : allowed) known = known || it.key() == a;
    if (!known) return fmt::format("unknown field \"{}\"", it.key());
  }
  return {};
}

Result<double> Level(const json& c, const char* key) {
  const auto it = c.find(key);
  if (it == c.end() || !it->is_number() || !std::isfinite(it->get<double>()))
    return Result<double>::Fail(fmt::format("\"{}\" is not a number of dB", key));
  return it->get<double>();
}

Result<Criterion> ParseCriterion(const json& c) {
  using R = Result<Criterion>;
  if (!c.is_object()) return R::Fail("not an object");
  if (std::string bad = CheckKeys(c, {"quantity", "window", "seconds", "limit", "warning"});
      !bad.empty())
    return R::Fail(bad);
  Criterion out;
  const auto q = c.find("quantity");
  if (q == c.end() || !q->is_string()) return R::Fail("\"quantity\" is missing or not a text");
  const auto quantity = ParseQuantity(q->get<std::string>());
  if (!quantity)
    return R::Fail(fmt::format("unknown quantity \"{}\" (known: {})", q->get<std::string>(),
                               KnownQuantities()));
  out.quantity = *quantity;
  const auto w = c.find("window");
  if (w == c.end() || !w->is_string()) return R::Fail("\"window\" is missing or not a text");
  const auto window = ParseWindow(w->get<std::string>());
  if (!window)
    return R::Fail(
        fmt::format("unknown window \"{}\" (known: fixed, moving, whole)", w->get<std::string>()));
  out.window = *window;
  const auto s = c.find("seconds");
  if (s == c.end() || !s->is_number())
    return R::Fail("\"seconds\" is missing or not a number (0 for a whole window)");
  const double seconds = s->get<double>();
  if (!std::isfinite(seconds) || seconds != std::floor(seconds))
    return R::Fail(fmt::format("the window of {} s is not a whole number of seconds", s->dump()));
  if (out.window == WindowKind::Whole) {
    if (seconds != 0)
      return R::Fail(fmt::format("a whole window has 0 seconds, not {}", s->dump()));
  } else {
    if (seconds <= 0) return R::Fail(fmt::format("the window of {} s is not positive", s->dump()));
    if (seconds > 86400)
      return R::Fail(fmt::format("the window of {} s is longer than a day", s->dump()));
    out.seconds = static_cast<int>(seconds);
    if (out.window == WindowKind::Fixed && 86400 % out.seconds != 0)
      return R::Fail(
          fmt::format("the fixed window of {} s does not divide a day (86,400 s)", out.seconds));
  }
  if (IsMaximum(out.quantity) && out.window != WindowKind::Whole)
    return R::Fail(
        fmt::format("{} is judged second by second over the whole run; its window "
                    "must be \"whole\"",
                    QuantityName(out.quantity)));
  auto limit = Level(c, "limit");
  if (!limit) return R::Fail(limit.error());
  out.limit = *limit;
  if (c.contains("warning")) {
    auto warning = Level(c, "warning");
    if (!warning) return R::Fail(warning.error());
    out.warning = *warning;
  }
  return out;
}

}  // namespace

Result<std::vector<Rule>> ParseRules(std::string_view text, const std::string& fileName) {
  using R = Result<std::vector<Rule>>;
  const Refusal refuse(fileName);
  json doc;
  try {
    doc = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    return R::Fail(refuse("", "not valid JSON (" + JsonReason(e.what()) + ")"));
  }
  if (!doc.is_array()) return R::Fail(refuse("", "not a JSON array of rules"));
  std::vector<Rule> rules;
  std::set<std::string> ids;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const json& e = doc[i];
    std::string where = fmt::format("entry {}", i + 1);
    if (!e.is_object()) return R::Fail(refuse(where, "not an object"));
    Rule rule;
    const auto id = e.find("id");
    if (id == e.end() || !id->is_string())
      return R::Fail(refuse(where, "\"id\" is missing or not a text"));
    rule.id = id->get<std::string>();
    if (rule.id.empty() || rule.id.size() > 64)
      return R::Fail(refuse(where, "the id must have 1 to 64 characters"));
    for (const char c : rule.id) {
      if (!IsIdChar(c))
        return R::Fail(refuse(where, fmt::format("the id \"{}\" may hold only letters, digits, "
                                                 "'-', '_' and '.'",
                                                 rule.id)));
    }
    where += fmt::format(" (\"{}\")", rule.id);
    if (std::string bad = CheckKeys(e, {"id", "name", "source", "criteria"}); !bad.empty())
      return R::Fail(refuse(where, bad));
    if (rule.id == "all") return R::Fail(refuse(where, "\"all\" is not an id a rule can have"));
    if (FindBuiltInRule(rule.id) != nullptr)
      return R::Fail(refuse(where, "the id is that of a built-in rule"));
    if (!ids.insert(rule.id).second)
      return R::Fail(refuse(where, "the id is given to an earlier rule of the file"));
    for (auto [key, target] : {std::pair{"name", &rule.name}, std::pair{"source", &rule.source}}) {
      const auto it = e.find(key);
      if (it == e.end() || !it->is_string())
        return R::Fail(refuse(where, fmt::format("\"{}\" is missing or not a text", key)));
      *target = it->get<std::string>();
    }
    const auto criteria = e.find("criteria");
    if (criteria == e.end() || !criteria->is_array() || criteria->empty())
      return R::Fail(refuse(where, "\"criteria\" is missing or not a non-empty array"));
    for (std::size_t k = 0; k < criteria->size(); ++k) {
      auto c = ParseCriterion((*criteria)[k]);
      if (!c) return R::Fail(refuse(where + fmt::format(", criterion {}", k + 1), c.error()));
      rule.criteria.push_back(*c);
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

Result<std::vector<Rule>> LoadRulesFile(const std::filesystem::path& file) {
  using R = Result<std::vector<Rule>>;
  const Refusal refuse(file.string());
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    return R::Fail(refuse("", "it does not exist or is not a file"));
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return R::Fail(refuse("", ec.message()));
  if (size > kMaxRulesFileBytes)
    return R::Fail(refuse("", fmt::format("it holds {} bytes, more than a rules file may ({})",
                                          size, kMaxRulesFileBytes)));
  std::ifstream in(file, std::ios::binary);
  if (!in) return R::Fail(refuse("", "it cannot be read"));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseRules(text, file.string());
}

std::vector<std::string> SplitRuleIds(std::string_view list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view id = list.substr(start, end - start);
    while (!id.empty() && id.front() == ' ') id.remove_prefix(1);
    while (!id.empty() && id.back() == ' ') id.remove_suffix(1);
    out.emplace_back(id);
    start = end + 1;
  }
  return out;
}

Result<std::vector<Rule>> ChooseRules(std::string_view choice, const std::vector<Rule>& userRules) {
  using R = Result<std::vector<Rule>>;
  std::vector<Rule> out;
  if (choice == "all") {
    out = BuiltInRules();
    out.insert(out.end(), userRules.begin(), userRules.end());
    return out;
  }
  std::set<std::string> taken;
  for (const std::string& key : SplitRuleIds(choice)) {
    if (key.empty()) return R::Fail(fmt::format("--rules \"{}\" names an empty rule", choice));
    const Rule* found = FindBuiltInRule(key);
    for (const Rule& u : userRules) {
      if (found == nullptr && u.id == key) found = &u;
    }
    if (found == nullptr) {
      std::string known;
      for (const Rule& r : BuiltInRules()) known += (known.empty() ? "" : ", ") + r.id;
      for (const Rule& r : userRules) known += ", " + r.id;
      return R::Fail(fmt::format("unknown rule \"{}\" (known: all, {})", key, known));
    }
    if (taken.insert(key).second) out.push_back(*found);
  }
  return out;
}

}  // namespace sv::regulations
