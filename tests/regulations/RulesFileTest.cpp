// User rules files: what a good one gives, and every kind of bad one named
// with the file, the entry and what is wrong.

#include "regulations/RulesFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "regulations/BuiltInRules.h"
#include "tests/support/TempDir.h"

namespace sv::regulations {
namespace {

TEST(RulesFile, ReadsRulesWithTheirCriteria) {
  const char* text = R"([
    {"id": "town-x", "name": "Town X", "source": "Ordinance 12/2024",
     "criteria": [{"quantity": "LAeq", "window": "moving", "seconds": 900, "limit": 100,
                   "warning": 97.5},
                  {"quantity": "LCpeak", "window": "whole", "seconds": 0, "limit": 137}]},
    {"id": "rider_2", "name": "Rider", "source": "",
     "criteria": [{"quantity": "LZeq", "window": "fixed", "seconds": 600, "limit": 110.5}]}
  ])";
  auto rules = ParseRules(text, "rules.json");
  ASSERT_TRUE(rules) << rules.error();
  ASSERT_EQ(rules->size(), 2u);
  const Rule& a = (*rules)[0];
  EXPECT_EQ(a.id, "town-x");
  EXPECT_EQ(a.name, "Town X");
  EXPECT_EQ(a.source, "Ordinance 12/2024");
  ASSERT_EQ(a.criteria.size(), 2u);
  EXPECT_EQ(a.criteria[0].quantity, Quantity::LAeq);
  EXPECT_EQ(a.criteria[0].window, WindowKind::Moving);
  EXPECT_EQ(a.criteria[0].seconds, 900);
  EXPECT_EQ(a.criteria[0].limit, 100);
  EXPECT_EQ(a.criteria[0].warning, 97.5);
  EXPECT_EQ(a.criteria[1].quantity, Quantity::LCpeak);
  EXPECT_FALSE(a.criteria[1].warning);
  EXPECT_EQ((*rules)[1].criteria[0].window, WindowKind::Fixed);
  EXPECT_EQ((*rules)[1].criteria[0].limit, 110.5);
}

TEST(RulesFile, RefusesWithTheEntryAndWhatIsWrong) {
  auto rule = [](const std::string& criterion) {
    return R"([{"id": "ok", "name": "n", "source": "s", "criteria": [{"quantity": "LAeq", "window": "whole", "seconds": 0, "limit": 99}]},
               {"id": "x", "name": "n", "source": "s", "criteria": [)" +
           criterion + "]}]";
  };
  struct Case {
    std::string text;
    const char* where;
    const char* what;
  } cases[] = {
      {"", "", "not valid JSON"},
      {"[{\"id\": \"a\",", "", "not valid JSON"},
      {"{\"id\": \"a\"}", "", "not a JSON array"},
      {"[42]", "entry 1", "not an object"},
      {R"([{"name": "n", "source": "s", "criteria": []}])", "entry 1", "\"id\" is missing"},
      {R"([{"id": "", "name": "n", "source": "s", "criteria": []}])", "entry 1", "1 to 64"},
      {R"([{"id": "a b", "name": "n", "source": "s", "criteria": []}])", "entry 1", "only letters"},
      {R"([{"id": "all", "name": "n", "source": "s", "criteria": []}])", "entry 1 (\"all\")",
       "not an id"},
      {R"([{"id": "din-15905-5", "name": "n", "source": "s", "criteria": [{"quantity": "LAeq", "window": "whole", "seconds": 0, "limit": 99}]}])",
       "entry 1 (\"din-15905-5\")", "built-in rule"},
      {R"([{"id": "a", "name": "n", "source": "s", "criteria": [{"quantity": "LAeq", "window": "whole", "seconds": 0, "limit": 99}]},
           {"id": "a", "name": "n", "source": "s", "criteria": [{"quantity": "LAeq", "window": "whole", "seconds": 0, "limit": 99}]}])",
       "entry 2 (\"a\")", "earlier rule"},
      {R"([{"id": "a", "source": "s", "criteria": []}])", "entry 1 (\"a\")", "\"name\" is missing"},
      {R"([{"id": "a", "name": "n", "source": "s", "criteria": [], "colour": 1}])",
       "entry 1 (\"a\")", "unknown field \"colour\""},
      {R"([{"id": "a", "name": "n", "source": "s", "criteria": []}])", "entry 1 (\"a\")",
       "non-empty array"},
      {rule(R"({"quantity": "LAx", "window": "fixed", "seconds": 1800, "limit": 99})"),
       "entry 2 (\"x\"), criterion 1", "unknown quantity \"LAx\""},
      {rule(R"({"quantity": "LAeq", "window": "fixed", "seconds": -1800, "limit": 99})"),
       "entry 2 (\"x\"), criterion 1", "not positive"},
      {rule(R"({"quantity": "LAeq", "window": "moving", "seconds": 0, "limit": 99})"),
       "entry 2 (\"x\"), criterion 1", "not positive"},
      {rule(R"({"quantity": "LAeq", "window": "fixed", "seconds": 1700, "limit": 99})"),
       "entry 2 (\"x\"), criterion 1", "does not divide a day"},
      {rule(R"({"quantity": "LAeq", "window": "fixed", "seconds": 90.5, "limit": 99})"),
       "entry 2 (\"x\"), criterion 1", "not a whole number"},
      {rule(R"({"quantity": "LAeq", "window": "moving", "seconds": 172800, "limit": 99})"),
       "entry 2 (\"x\"), criterion 1", "longer than a day"},
      {rule(R"({"quantity": "LAeq", "window": "whole", "seconds": 60, "limit": 99})"),
       "entry 2 (\"x\"), criterion 1", "0 seconds"},
      {rule(R"({"quantity": "LAeq", "window": "hourly", "seconds": 60, "limit": 99})"),
       "entry 2 (\"x\"), criterion 1", "unknown window \"hourly\""},
      {rule(R"({"quantity": "LCpeak", "window": "fixed", "seconds": 60, "limit": 135})"),
       "entry 2 (\"x\"), criterion 1", "must be \"whole\""},
      {rule(R"({"quantity": "LAeq", "window": "whole", "seconds": 0, "limit": "99"})"),
       "entry 2 (\"x\"), criterion 1", "\"limit\" is not a number"},
      {rule(R"({"quantity": "LAeq", "window": "whole", "seconds": 0, "limit": 1e999})"), "",
       "number overflow"},
      {rule(
           R"({"quantity": "LAeq", "window": "whole", "seconds": 0, "limit": 99, "warning": null})"),
       "entry 2 (\"x\"), criterion 1", "\"warning\" is not a number"},
      {rule(R"({"quantity": "LAeq", "window": "whole", "limit": 99})"),
       "entry 2 (\"x\"), criterion 1", "\"seconds\" is missing"},
      {rule(R"({"quantity": "LAeq", "window": "whole", "seconds": 0, "limit": 99, "limt": 98})"),
       "entry 2 (\"x\"), criterion 1", "unknown field \"limt\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto rules = ParseRules(c.text, "/etc/sv/rules.json");
    ASSERT_FALSE(rules);
    const std::string& e = rules.error();
    EXPECT_EQ(e.rfind("rules file \"/etc/sv/rules.json\"", 0), 0u) << e;
    EXPECT_NE(e.find(c.where), std::string::npos) << e;
    EXPECT_NE(e.find(c.what), std::string::npos) << e;
  }
}

TEST(RulesFile, RefusesAFileItCannotRead) {
  test::TempDir dir;
  auto missing = LoadRulesFile(dir / "none.json");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("none.json"), std::string::npos);
  const auto big = dir / "big.json";
  std::ofstream(big) << "[" << std::string(kMaxRulesFileBytes, ' ') << "]";
  auto tooBig = LoadRulesFile(big);
  ASSERT_FALSE(tooBig);
  EXPECT_NE(tooBig.error().find("more than a rules file may"), std::string::npos);
}

TEST(ChooseRules, NamesAllOrAList) {
  auto user = ParseRules(
      R"([{"id": "town-x", "name": "n", "source": "s", "criteria": [{"quantity": "LAeq", "window": "whole", "seconds": 0, "limit": 99}]}])",
      "f");
  ASSERT_TRUE(user);
  auto all = ChooseRules("all", *user);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), BuiltInRules().size() + 1);
  EXPECT_EQ(all->back().id, "town-x");

  auto some = ChooseRules("who-2022, town-x,who-2022", *user);
  ASSERT_TRUE(some) << some.error();
  ASSERT_EQ(some->size(), 2u);
  EXPECT_EQ((*some)[0].id, "who-2022");
  EXPECT_EQ((*some)[1].id, "town-x");

  for (const char* bad : {"who-2023", "din-15905-5,,who-2022", "", "town-y"}) {
    SCOPED_TRACE(bad);
    auto r = ChooseRules(bad, *user);
    ASSERT_FALSE(r);
  }
  EXPECT_NE(ChooseRules("who-2023", *user).error().find("unknown rule \"who-2023\""),
            std::string::npos);
}

TEST(BuiltInRules, IdsAndLevelsAsPublished) {
  struct Want {
    const char* id;
    const char* criteria;
  } want[] = {
      {"din-15905-5", "LAeq fixed 1800 s 99 dB, LCpeak 135 dB"},
      {"ch-v-nissg-93", "LAeq moving 3600 s 93 dB, LAFmax 125 dB"},
      {"ch-v-nissg-96", "LAeq moving 3600 s 96 dB, LAFmax 125 dB"},
      {"ch-v-nissg-100", "LAeq moving 3600 s 100 dB, LAFmax 125 dB"},
      {"at-wien", "LAeq fixed 1800 s 100 dB, LCeq fixed 1800 s 118 dB"},
      {"fr-2017-1244", "LAeq moving 900 s 102 dB, LCeq moving 900 s 118 dB"},
      {"nl-2019", "LAeq moving 900 s 103 dB"},
      {"who-2022", "LAeq moving 900 s 100 dB"},
      {"uk-purple-guide", "LAeq whole 107 dB, LCpeak 140 dB"},
      {"it-dpcm-215", "LAeq whole 95 dB, LASmax 102 dB"},
      {"se-fohmfs-2014-15", "LAeq whole 100 dB, LAFmax 115 dB"},
  };
  ASSERT_EQ(BuiltInRules().size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const Rule& r = BuiltInRules()[i];
    EXPECT_EQ(r.id, want[i].id);
    std::string criteria;
    for (const Criterion& c : r.criteria)
      criteria += (criteria.empty() ? "" : ", ") + DescribeCriterion(c);
    EXPECT_EQ(criteria, want[i].criteria) << r.id;
    EXPECT_FALSE(r.source.empty()) << r.id;
    EXPECT_NE(BuiltInRulesHelp().find(r.source), std::string::npos);
  }
}

}  // namespace
}  // namespace sv::regulations
