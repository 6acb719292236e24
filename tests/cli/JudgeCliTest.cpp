// `sv2019-cli judge` against a plain calculation: histories with known
// seconds (steps, a ramp, a 20-minute excursion across a clock half-hour, a
// gap, a run shorter than its windows, a moving hour over the limit while
// every fixed half-hour is under it, the night the clocks go back) are
// judged by the tool with every built-in rule and a rules file, and each
// criterion's value, bounds, counts and verdict are compared with a
// calculation made here from the definitions alone (the local clock from
// the C library, every window summed afresh). Then the tool's refusals and
// the protocol with the verdicts after it.

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "data/TDaten.h"
#include "data/sqlite/SqliteDb.h"
#include "history/HistoryFile.h"
#include "history/HistoryWriter.h"
#include "regulations/BuiltInRules.h"
#include "regulations/RulesFile.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TempDir.h"

namespace sv {
namespace {

namespace fs = std::filesystem;
using history::HistoryRow;
using regulations::Criterion;
using regulations::Quantity;
using regulations::WindowKind;
using test::Quote;
using test::RunCli;

// 2026-06-01 20:00:00 in Berlin (+02:00).
constexpr std::int64_t kEight = 1780336800;

const char* const kRulesFile = R"([
 {"id": "extra-a", "name": "Extra A", "source": "test",
  "criteria": [
   {"quantity": "LCeq", "window": "fixed", "seconds": 600, "limit": 104, "warning": 101},
   {"quantity": "LZeq", "window": "moving", "seconds": 300, "limit": 106, "warning": 103},
   {"quantity": "LAeq", "window": "fixed", "seconds": 3600, "limit": 98, "warning": 96},
   {"quantity": "LAeq", "window": "moving", "seconds": 60, "limit": 101, "warning": 99},
   {"quantity": "LAeq", "window": "fixed", "seconds": 7200, "limit": 97}]},
 {"id": "extra-b", "name": "Extra B", "source": "test",
  "criteria": [
   {"quantity": "LASmax", "window": "whole", "seconds": 0, "limit": 104, "warning": 100},
   {"quantity": "LAFmax", "window": "whole", "seconds": 0, "limit": 108},
   {"quantity": "LCpeak", "window": "whole", "seconds": 0, "limit": 131, "warning": 128},
   {"quantity": "LZeq", "window": "whole", "seconds": 0, "limit": 103},
   {"quantity": "LCeq", "window": "moving", "seconds": 900, "limit": 104, "warning": 102}]}
])";

// --- the plain calculation --------------------------------------------------

int LocalOffset(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return static_cast<int>(tm.tm_gmtoff);
}

std::string Iso(std::int64_t t, int off) {
  const std::time_t local = static_cast<std::time_t>(t + off);
  std::tm tm{};
  gmtime_r(&local, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  const int a = std::abs(off);
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", off < 0 ? '-' : '+', a / 3600, a / 60 % 60);
  return std::string(buf) + zone;
}

std::optional<double> Value(const HistoryRow& r, Quantity q) {
  switch (q) {
    case Quantity::LAeq:
      return r.la;
    case Quantity::LCeq:
      return r.lc;
    case Quantity::LZeq:
      return r.lz;
    case Quantity::LCpeak:
      return r.lcpeak;
    case Quantity::LAFmax:
      return r.lafMax;
    case Quantity::LASmax:
      return r.lasMax;
  }
  return std::nullopt;
}

struct Window {
  double value;
  std::int64_t seconds;  // measured seconds in it
  std::int64_t start, end;
  bool partial;
};

struct Expected {
  bool data = false;
  double max = 0;
  std::string start, end;
  bool partial = false;
  std::int64_t windowsOver = 0;
  double minutesOver = 0;
  std::string verdict = "no data";
};

double Mean(long double sum, std::int64_t n) {
  return static_cast<double>(10 * std::log10(sum / static_cast<long double>(n)));
}

std::vector<Window> Windows(const std::vector<std::pair<std::int64_t, double>>& s,
                            const Criterion& c, bool& movingCounts) {
  std::vector<long double> energy;
  for (const auto& [t, v] : s) energy.push_back(std::pow(10.0L, v / 10.0L));
  std::vector<Window> out;
  movingCounts = false;
  if (s.empty()) return out;
  auto whole = [&](bool partial) {
    long double sum = 0;
    for (const long double e : energy) sum += e;
    return Window{Mean(sum, static_cast<std::int64_t>(s.size())),
                  static_cast<std::int64_t>(s.size()), s.front().first, s.back().first + 1,
                  partial};
  };
  if (regulations::IsMaximum(c.quantity)) {
    for (const auto& [t, v] : s) out.push_back({v, 1, t, t + 1, false});
  } else if (c.window == WindowKind::Whole) {
    out.push_back(whole(false));
  } else if (c.window == WindowKind::Fixed) {
    const std::int64_t n = c.seconds;
    std::map<std::pair<std::int64_t, int>, std::size_t> index;
    std::vector<long double> sums;
    std::vector<std::pair<std::int64_t, int>> keys;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const std::int64_t t = s[i].first;
      const int off = LocalOffset(t);
      const std::int64_t local = t + off;
      const std::int64_t k = local >= 0 ? local / n : -((-local + n - 1) / n);
      const auto key = std::make_pair(k, off);
      auto it = index.find(key);
      if (it == index.end()) {
        it = index.emplace(key, out.size()).first;
        out.push_back({0, 0, 0, 0, false});
        sums.push_back(0);
        keys.push_back(key);
      }
      sums[it->second] += energy[i];
      ++out[it->second].seconds;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto [k, off] = keys[i];
      out[i].value = Mean(sums[i], out[i].seconds);
      out[i].partial = out[i].seconds < n;
      std::int64_t start = k * n - off, end = (k + 1) * n - off;
      while (LocalOffset(start) != off) ++start;
      while (LocalOffset(end - 1) != off) --end;
      out[i].start = start;
      out[i].end = end;
    }
  } else {
    const std::int64_t n = c.seconds;
    const std::int64_t t0 = s.front().first;
    // Energy of each second, -1 where none was measured.
    std::vector<long double> at(static_cast<std::size_t>(s.back().first - t0 + 1), -1);
    for (std::size_t i = 0; i < s.size(); ++i)
      at[static_cast<std::size_t>(s[i].first - t0)] = energy[i];
    for (const auto& [t, v] : s) {
      if (t - n + 1 < t0) continue;
      long double sum = 0;
      bool complete = true;
      const long double* w = at.data() + (t - n + 1 - t0);
      for (std::int64_t u = 0; u < n; ++u) {
        if (w[u] < 0) {
          complete = false;
          break;
        }
        sum += w[u];
      }
      if (complete) out.push_back({Mean(sum, n), n, t - n + 1, t + 1, false});
    }
    movingCounts = !out.empty();
    if (out.empty()) out.push_back(whole(true));
  }
  return out;
}

struct WindowsOf {
  std::vector<Window> windows;
  bool movingCounts = false;
};
using WindowCache = std::map<std::tuple<int, int, int>, WindowsOf>;

Expected Plain(const std::vector<HistoryRow>& rows, const Criterion& c, double korrLeq,
               double korrPeak, WindowCache& cache) {
  const auto key =
      std::make_tuple(static_cast<int>(c.quantity), static_cast<int>(c.window), c.seconds);
  auto it = cache.find(key);
  if (it == cache.end()) {
    std::vector<std::pair<std::int64_t, double>> s;
    const double k = c.quantity == Quantity::LCpeak ? korrPeak : korrLeq;
    for (const HistoryRow& r : rows) {
      if (const auto v = Value(r, c.quantity)) s.emplace_back(r.t, *v + k);
    }
    WindowsOf w;
    w.windows = Windows(s, c, w.movingCounts);
    it = cache.emplace(key, std::move(w)).first;
  }
  const std::vector<Window>& w = it->second.windows;
  const bool movingCounts = it->second.movingCounts;
  Expected e;
  if (w.empty()) return e;
  e.data = true;
  auto over = [](double value, double level) { return value > level + 0.05 + 1e-9; };
  double highest = w.front().value;
  std::int64_t overSeconds = 0;
  for (const Window& x : w) {
    highest = std::max(highest, x.value);
    if (over(x.value, c.limit)) {
      ++e.windowsOver;
      overSeconds += movingCounts ? 1 : x.seconds;
    }
  }
  for (const Window& x : w) {
    if (x.value < highest - 1e-6) continue;
    e.max = x.value;
    e.partial = x.partial;
    e.start = Iso(x.start, LocalOffset(x.start));
    e.end = Iso(x.end, LocalOffset(x.end - 1));
    break;
  }
  e.minutesOver = static_cast<double>(overSeconds) / 60.0;
  e.verdict = over(e.max, c.limit)                     ? "exceeded"
              : (c.warning && over(e.max, *c.warning)) ? "warning"
                                                       : "kept";
  return e;
}

// --- the histories ----------------------------------------------------------

struct Scenario {
  const char* name;
  const char* zone;
  double korrLeq = 0;
  double korrPeak = 0;
  std::vector<HistoryRow> rows;
};

HistoryRow Second(std::int64_t t, double la, bool exponential = true) {
  HistoryRow r;
  r.t = t;
  r.la = la;
  r.lc = la + 4 + static_cast<double>(t % 3);
  r.lz = la + 6;
  r.lcpeak = la + 27 + static_cast<double>(t % 7) * 0.5;
  if (exponential) {
    r.lafMax = la + 3 + static_cast<double>(t % 4);
    r.lasMax = la + 1.5;
  }
  return r;
}

std::vector<Scenario> Scenarios() {
  std::vector<Scenario> out;
  {
    Scenario s{"steps", "Europe/Berlin", -2.5, 1.5, {}};
    const double levels[] = {90, 94, 98, 102, 96, 99.5};
    for (int i = 0; i < 6 * 1500; ++i) s.rows.push_back(Second(kEight - 300 + i, levels[i / 1500]));
    out.push_back(std::move(s));
  }
  {
    Scenario s{"ramp", "Europe/Berlin", 0, 0, {}};
    for (int i = 0; i < 3 * 3600; ++i)
      s.rows.push_back(Second(kEight - 1234 + i, 85 + 23.0 * i / (3 * 3600) + (i % 11) * 0.2));
    out.push_back(std::move(s));
  }
  {
    // 20:20 to 20:40 at 104 over a show at 95: both half-hours over.
    Scenario s{"excursion", "Europe/Berlin", 0, 0, {}};
    for (int i = 0; i < 2 * 3600; ++i) {
      const bool loud = i >= 1200 && i < 2400;
      s.rows.push_back(Second(kEight + i, loud ? 104 : 95));
    }
    out.push_back(std::move(s));
  }
  {
    // An 8-minute gap and a lost second; the level missing in some seconds.
    Scenario s{"gap", "Europe/Berlin", 1, 0, {}};
    for (int i = 0; i < 2 * 3600; ++i) {
      if ((i >= 3000 && i < 3480) || i == 5000) continue;
      HistoryRow r = Second(kEight + 900 + i, 96 + (i % 600 < 120 ? 6 : 0));
      if (i % 977 == 0) r.lc.reset();
      s.rows.push_back(r);
    }
    out.push_back(std::move(s));
  }
  {
    // 12 minutes: shorter than every moving window but the minute, without
    // the exponential levels.
    Scenario s{"short", "Europe/Berlin", 0, 0, {}};
    for (int i = 0; i < 720; ++i) s.rows.push_back(Second(kEight + 300 + i, 101 - (i % 5), false));
    out.push_back(std::move(s));
  }
  {
    // 20:15-20:30 and 21:00-21:15 at 101.5, 20:30-21:00 at 98.5, quiet around:
    // every fixed half-hour stays under 99, the hour from 20:15 is above 100.
    Scenario s{"hour-over-half-hours-under", "Europe/Berlin", 0, 0, {}};
    for (int i = 0; i < 3 * 3600; ++i) {
      const std::int64_t t = kEight - 1800 + i;
      const std::int64_t m = (t - kEight) / 60;
      const double la = (m >= 15 && m < 30) || (m >= 60 && m < 75) ? 101.5
                        : (m >= 30 && m < 60)                      ? 98.5
                                                                   : 70;
      s.rows.push_back(Second(t, la));
    }
    out.push_back(std::move(s));
  }
  {
    // 2026-10-25 00:00 to 04:30 Berlin time: 02:00 to 03:00 twice.
    Scenario s{"clocks-back", "Europe/Berlin", 0, 0, {}};
    const std::int64_t midnight = 1792879200;  // 00:00 CEST
    const std::int64_t change = 1792890000;    // 03:00 CEST = 02:00 CET
    for (int i = 0; i < 5 * 3600 + 1800; ++i) {
      const std::int64_t t = midnight + i;
      const bool loud = t >= change && t < change + 1800;  // the second 02:00-02:30
      s.rows.push_back(Second(t, loud ? 101 : 92 + (i / 900) % 4 * 2));
    }
    out.push_back(std::move(s));
  }
  {
    // A zone of its own: an Indian show, half-hour offset.
    Scenario s{"kolkata", "Asia/Kolkata", 0, 0, {}};
    for (int i = 0; i < 2 * 3600; ++i)
      s.rows.push_back(Second(kEight + 1000 + i, 97 + 4 * std::sin(i / 500.0)));
    out.push_back(std::move(s));
  }
  return out;
}

void WriteHistory(const fs::path& p, const Scenario& s) {
  history::HistoryRunInfo info;
  info.timezone = s.zone;
  info.start = "2026-06-01T20:00:00+02:00";
  info.korrLeqDb = s.korrLeq;
  info.korrPeakDb = s.korrPeak;
  info.measurementFile = p.stem().string() + ".svm";
  auto w = history::HistoryWriter::Create(p, info);
  ASSERT_TRUE(w) << w.error();
  for (const HistoryRow& r : s.rows) (*w)->Append(r);
  ASSERT_TRUE((*w)->Close());
}

class JudgeCli : public test::GermanLocaleTest {
 protected:
  void SetUp() override {
    test::GermanLocaleTest::SetUp();
    if (test::CliPath().empty())
      GTEST_SKIP() << "SV_BUILD_DIR is not set or sv2019-cli is not built";
    std::ofstream(dir / "rules.json") << kRulesFile;
  }
  test::TempDir dir;
};

TEST_F(JudgeCli, AgreesWithAPlainCalculation) {
  auto user = regulations::ParseRules(kRulesFile, "rules.json");
  ASSERT_TRUE(user) << user.error();
  std::vector<regulations::Rule> rules = regulations::BuiltInRules();
  rules.insert(rules.end(), user->begin(), user->end());

  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    const fs::path p = dir / (std::string(s.name) + ".sqlite");
    WriteHistory(p, s);
    const auto r = RunCli("judge " + Quote(p.string()) + " --rules all --rules-file " +
                          Quote((dir / "rules.json").string()) + " --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto doc = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(doc.begin().key(), "file");
    EXPECT_EQ(doc["file"], p.string());
    ASSERT_EQ(doc["rules"].size(), rules.size());

    test::ScopedTimeZone tz(s.zone);
    WindowCache cache;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const auto& jr = doc["rules"][i];
      SCOPED_TRACE(rules[i].id);
      ASSERT_EQ(jr["id"], rules[i].id);
      std::string worst = "no data";
      auto rank = [](const std::string& v) {
        return v == "exceeded" ? 3 : v == "warning" ? 2 : v == "kept" ? 1 : 0;
      };
      ASSERT_EQ(jr["criteria"].size(), rules[i].criteria.size());
      for (std::size_t k = 0; k < rules[i].criteria.size(); ++k) {
        const Criterion& c = rules[i].criteria[k];
        const auto& jc = jr["criteria"][k];
        SCOPED_TRACE(regulations::DescribeCriterion(c));
        const Expected e = Plain(s.rows, c, s.korrLeq, s.korrPeak, cache);
        if (rank(e.verdict) > rank(worst)) worst = e.verdict;
        EXPECT_EQ(jc["quantity"], regulations::QuantityName(c.quantity));
        EXPECT_EQ(jc["window"], regulations::WindowName(c.window));
        EXPECT_EQ(jc["seconds"], c.seconds);
        EXPECT_EQ(jc["limit"], c.limit);
        EXPECT_EQ(jc["verdict"], e.verdict);
        std::vector<std::string> names;
        for (auto it = jc.begin(); it != jc.end(); ++it) names.push_back(it.key());
        if (!e.data) {
          EXPECT_EQ(names, (std::vector<std::string>{"quantity", "window", "seconds", "limit",
                                                     "verdict"}));
          continue;
        }
        EXPECT_EQ(names, (std::vector<std::string>{"quantity", "window", "seconds", "limit", "max",
                                                   "max_start", "max_end", "partial",
                                                   "windows_over", "minutes_over", "verdict"}));
        EXPECT_NEAR(jc["max"].get<double>(), e.max, 1e-6);
        EXPECT_EQ(jc["max_start"], e.start);
        EXPECT_EQ(jc["max_end"], e.end);
        EXPECT_EQ(jc["partial"], e.partial);
        EXPECT_EQ(jc["windows_over"], e.windowsOver);
        EXPECT_NEAR(jc["minutes_over"].get<double>(), e.minutesOver, 1e-9);
      }
      EXPECT_EQ(jr["verdict"], worst);
    }

    // What each history was made to show.
    auto verdict = [&](const char* id) {
      for (const auto& jr : doc["rules"]) {
        if (jr["id"] == id) return jr;
      }
      return nlohmann::ordered_json();
    };
    const std::string name = s.name;
    if (name == "excursion") {
      const auto din = verdict("din-15905-5")["criteria"][0];
      EXPECT_EQ(din["windows_over"], 2);
      EXPECT_DOUBLE_EQ(din["minutes_over"].get<double>(), 60.0);
    } else if (name == "hour-over-half-hours-under") {
      EXPECT_EQ(verdict("din-15905-5")["criteria"][0]["verdict"], "kept");
      EXPECT_EQ(verdict("ch-v-nissg-100")["criteria"][0]["verdict"], "exceeded");
      EXPECT_EQ(verdict("ch-v-nissg-100")["criteria"][0]["max_start"], "2026-06-01T20:15:00+02:00");
    } else if (name == "short") {
      EXPECT_EQ(verdict("who-2022")["criteria"][0]["partial"], true);
      EXPECT_EQ(verdict("din-15905-5")["criteria"][0]["partial"], true);
      EXPECT_EQ(verdict("ch-v-nissg-93")["criteria"][1]["verdict"], "no data");
    } else if (name == "gap") {
      EXPECT_EQ(verdict("din-15905-5")["criteria"][0]["partial"], true);
    } else if (name == "clocks-back") {
      const auto din = verdict("din-15905-5")["criteria"][0];
      EXPECT_EQ(din["max_start"], "2026-10-25T02:00:00+01:00");
      EXPECT_EQ(din["max_end"], "2026-10-25T02:30:00+01:00");
      EXPECT_EQ(din["windows_over"], 1);
    }
  }
}

// --- refusals ---------------------------------------------------------------

TEST_F(JudgeCli, NamesWhatItCannotJudge) {
  Scenario s{"ok", "Europe/Berlin", 0, 0, {}};
  for (int i = 0; i < 600; ++i) s.rows.push_back(Second(kEight + i, 95));
  const fs::path good = dir / "good.sqlite";
  WriteHistory(good, s);
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::ofstream(dir / "notes.txt") << "not a history";
  std::ofstream(dir / "truncated.sqlite", std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  fs::copy_file(good, dir / "v2.sqlite");
  {
    auto db = sqlite::Database::Open((dir / "v2.sqlite").string(), sqlite::OpenMode::ReadWrite);
    ASSERT_TRUE(db->Exec("UPDATE run SET value='sv2019-history 2' WHERE key='format'"));
  }
  TDaten record;
  record.SetVeranstaltung("no history");
  ASSERT_TRUE(record.SaveToFile(dir / "Lonely.svm"));

  struct Case {
    std::string file;
    const char* reason;
  } cases[] = {
      {(dir / "missing.svm").string(), "does not exist"},
      {(dir / "notes.txt").string(), "not a usable measurement file"},
      {(dir / "truncated.sqlite").string(), "damaged"},
      {(dir / "v2.sqlite").string(), "sv2019-history 2"},
      {(dir / "Lonely.svm").string(), "has no history"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto r = RunCli("judge " + Quote(c.file));
    EXPECT_FALSE(r.crashed) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

TEST_F(JudgeCli, RefusesBadRulesAndOptionsWithExitCode2) {
  Scenario s{"ok", "Europe/Berlin", 0, 0, {}};
  for (int i = 0; i < 60; ++i) s.rows.push_back(Second(kEight + i, 95));
  const fs::path good = dir / "good.sqlite";
  WriteHistory(good, s);
  std::ofstream(dir / "unknown.json")
      << R"([{"id": "x", "name": "X", "source": "s", "criteria": [{"quantity": "LAmax", "window": "whole", "seconds": 0, "limit": 99}]}])";
  std::ofstream(dir / "negative.json")
      << R"([{"id": "y", "name": "Y", "source": "s", "criteria": [{"quantity": "LAeq", "window": "moving", "seconds": -900, "limit": 99}]}])";
  struct Case {
    std::string args;
    const char* named;
  } cases[] = {
      {"--rules-file " + Quote((dir / "unknown.json").string()) + " --rules all",
       "unknown quantity \"LAmax\""},
      {"--rules-file " + Quote((dir / "negative.json").string()), "not positive"},
      {"--rules-file " + Quote((dir / "none.json").string()), "none.json"},
      {"--rules who-2021", "unknown rule \"who-2021\""},
      {"--lang fr", "--lang"},
      {"--frobnicate", "frobnicate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = RunCli("judge " + Quote(good.string()) + " " + c.args);
    EXPECT_FALSE(r.crashed) << r.err;
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
  const auto unknown = RunCli("judge " + Quote(good.string()) + " --rules-file " +
                              Quote((dir / "unknown.json").string()));
  EXPECT_NE(unknown.err.find("unknown.json"), std::string::npos) << unknown.err;
  EXPECT_NE(unknown.err.find("entry 1 (\"x\"), criterion 1"), std::string::npos) << unknown.err;
  EXPECT_EQ(RunCli("judge").exitCode, 2);
}

// --- the text, and the protocol with the verdicts after it -----------------

TEST_F(JudgeCli, PrintsTheVerdictsInGermanAndEnglish) {
  Scenario s{"loud", "Europe/Berlin", 0, 0, {}};
  for (int i = 0; i < 1800; ++i) s.rows.push_back(Second(kEight + i, 99.5));
  TDaten record;
  ASSERT_TRUE(record.SaveToFile(dir / "Show.svm"));
  WriteHistory(history::HistoryPathFor(dir / "Show.svm"), s);
  const std::string file = Quote((dir / "Show.svm").string());
  const auto de = RunCli("judge " + file + " --lang de");
  ASSERT_EQ(de.exitCode, 0) << de.err;
  EXPECT_NE(de.out.find("Regel din-15905-5, DIN 15905-5 (Germany): überschritten"),
            std::string::npos)
      << de.out;
  EXPECT_NE(de.out.find("LAeq, feste Fenster 1800 s, Grenzwert 99,0 dB: überschritten; höchster "
                        "Wert 99,5 dB (2026-06-01T20:00:00+02:00 bis 2026-06-01T20:30:00+02:00); "
                        "Fenster über dem Grenzwert: 1, Minuten darüber: 30,0"),
            std::string::npos)
      << de.out;
  const auto en = RunCli("judge " + file + " --lang en --rules din-15905-5,who-2022");
  ASSERT_EQ(en.exitCode, 0) << en.err;
  EXPECT_NE(en.out.find("Rule who-2022, WHO safe listening: kept"), std::string::npos) << en.out;
  EXPECT_NE(en.out.find("LCpeak, each second, limit 135.0 dB: kept; highest 129.5 dB"),
            std::string::npos)
      << en.out;
  EXPECT_NE(en.out.find("seconds over the limit: 0, minutes over it: 0.0"), std::string::npos)
      << en.out;
}

// --json carries the calibration's verdict from the measurement file: the
// drift after minus before, judged against 0.5 dB; null for a history
// without its measurement file.
TEST_F(JudgeCli, JsonCarriesTheCalibrationVerdict) {
  Scenario s{"cal", "Europe/Berlin", 0, 0, {}};
  for (int i = 0; i < 600; ++i) s.rows.push_back(Second(kEight + i, 95));
  const struct {
    const char* name;
    std::optional<double> drift;  // none: no calibration after the run
    const char* verdict;
  } cases[] = {{"plus04", 0.4, "passed"},   {"plus054", 0.54, "passed"},
               {"plus056", 0.56, "void"},  {"minus12", -1.2, "void"},
               {"nocheck", std::nullopt, "no check after"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDaten record;
    record.SetCalValVor(114.0);
    record.SetCalTimeVor(EncodeDate(2026, 6, 1) + EncodeTime(19, 0, 0));
    if (c.drift) {
      record.SetCalValNach(114.0 + *c.drift);
      record.SetCalTimeNach(EncodeDate(2026, 6, 1) + EncodeTime(23, 0, 0));
    }
    const fs::path svm = dir / (std::string(c.name) + ".svm");
    ASSERT_TRUE(record.SaveToFile(svm));
    WriteHistory(history::HistoryPathFor(svm), s);
    for (const fs::path& given : {svm, history::HistoryPathFor(svm)}) {
      const auto r = RunCli("judge " + Quote(given.string()) + " --json --lang en");
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const auto doc = nlohmann::ordered_json::parse(r.out);
      const auto& cal = doc["calibration"];
      ASSERT_TRUE(cal.is_object()) << r.out;
      EXPECT_EQ(cal["verdict"], c.verdict);
      if (c.drift)
        EXPECT_NEAR(cal["drift_db"].get<double>(), *c.drift, 1e-9);
      else
        EXPECT_TRUE(cal["drift_db"].is_null());
      EXPECT_FALSE(cal["sentence"].get<std::string>().empty());
    }
  }
  const fs::path alone = dir / "alone.sqlite";
  WriteHistory(alone, s);
  const auto r = RunCli("judge " + Quote(alone.string()) + " --json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(nlohmann::ordered_json::parse(r.out)["calibration"].is_null()) << r.out;
}

TEST_F(JudgeCli, TheProtocolStaysAsItIsWithTheVerdictsAfterIt) {
  TDaten record;
  record.SetVeranstaltung("Open Air");
  for (int i = 1; i <= 5; ++i) {
    TSaveIT5 v;
    v.id = i;
    v.TimeStamp = EncodeDate(2026, 6, 1) + EncodeTime(20, i, 0);
    v.Leq = 95;
    v.LeqK = 96;
    v.Peak = 125;
    record.AddWert(v);
  }
  ASSERT_TRUE(record.SaveToFile(dir / "Show.svm"));
  const std::string file = Quote((dir / "Show.svm").string());
  for (const char* lang : {"de", "en"}) {
    SCOPED_TRACE(lang);
    const auto plain = RunCli(std::string("report ") + file + " --lang " + lang);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const auto noHistory =
        RunCli(std::string("report ") + file + " --lang " + lang + " --rules all");
    EXPECT_EQ(noHistory.exitCode, 1);
    EXPECT_NE(noHistory.err.find("has no history"), std::string::npos) << noHistory.err;
  }
  Scenario s{"show", "Europe/Berlin", 0, 0, {}};
  for (int i = 0; i < 600; ++i) s.rows.push_back(Second(kEight + i, 95));
  WriteHistory(history::HistoryPathFor(dir / "Show.svm"), s);
  for (const char* lang : {"de", "en"}) {
    SCOPED_TRACE(lang);
    const auto plain = RunCli(std::string("report ") + file + " --lang " + lang);
    const auto ruled = RunCli(std::string("report ") + file + " --lang " + lang +
                              " --rules din-15905-5,it-dpcm-215");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(ruled.exitCode, 0) << ruled.err;
    ASSERT_GT(ruled.out.size(), plain.out.size());
    EXPECT_EQ(ruled.out.substr(0, plain.out.size()), plain.out)
        << "the protocol above is unchanged";
    const std::string tail = ruled.out.substr(plain.out.size());
    const bool german = std::string(lang) == "de";
    EXPECT_EQ(
        tail.rfind(german ? "\nVorschriften\nRegel din-15905-5" : "\nRegulations\nRule din-15905-5",
                   0),
        0u)
        << tail;
    EXPECT_NE(tail.find(german ? "Regel it-dpcm-215" : "Rule it-dpcm-215"), std::string::npos);
  }
}

}  // namespace
}  // namespace sv
