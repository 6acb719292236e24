// The judge's rules where a plain reading could go either way: the 0.05 dB
// margin, the correction factors, clock windows on the run's own zone
// (also across the night the clocks go back), gaps, partial windows and how
// a rule's verdict follows from its criteria.

#include "regulations/RegulationJudge.h"

#include <gtest/gtest.h>

#include <cmath>

#include "regulations/BuiltInRules.h"

namespace sv::regulations {
namespace {

using history::HistoryRow;

// 2026-06-01 20:00:00 in Berlin (CEST, +02:00).
constexpr std::int64_t kEight = 1780336800;

history::HistoryRunInfo BerlinRun(double korrLeq = 0, double korrPeak = 0) {
  history::HistoryRunInfo r;
  r.timezone = "Europe/Berlin";
  r.korrLeqDb = korrLeq;
  r.korrPeakDb = korrPeak;
  return r;
}

history::TimeZoneRules Zone(const char* name = "Europe/Berlin") {
  return *history::TimeZoneRules::Load(name);
}

std::vector<HistoryRow> Constant(std::int64_t from, int seconds, double la) {
  std::vector<HistoryRow> rows;
  for (int i = 0; i < seconds; ++i) {
    HistoryRow r;
    r.t = from + i;
    r.la = la;
    r.lcpeak = la + 30;
    rows.push_back(r);
  }
  return rows;
}

Criterion Leq(WindowKind w, int seconds, double limit, std::optional<double> warning = {}) {
  return Criterion{Quantity::LAeq, w, seconds, limit, warning};
}

TEST(RegulationJudge, AValueIsOverOnlyBeyondTheShownDecimal) {
  struct Case {
    double level;
    Verdict verdict;
  } cases[] = {{97.0, Verdict::Kept},           {97.05, Verdict::Kept},
               {97.06, Verdict::Warning},       {99.05, Verdict::Warning},
               {99.0500001, Verdict::Exceeded}, {99.06, Verdict::Exceeded}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const RegulationJudge judge(Constant(kEight, 1800, c.level), BerlinRun(), Zone());
    for (const WindowKind w : {WindowKind::Fixed, WindowKind::Moving, WindowKind::Whole}) {
      const CriterionVerdict v = judge.Judge(Leq(w, w == WindowKind::Whole ? 0 : 900, 99, 97));
      EXPECT_EQ(v.verdict, c.verdict) << WindowName(w);
      EXPECT_NEAR(v.max, c.level, 1e-9);
    }
  }
}

TEST(RegulationJudge, TheCorrectionFactorsAreAddedFirst) {
  auto rows = Constant(kEight, 600, 97);
  const RegulationJudge judge(rows, BerlinRun(2.5, -3), Zone());
  const auto leq = judge.Judge(Leq(WindowKind::Whole, 0, 99));
  EXPECT_NEAR(leq.max, 99.5, 1e-9);
  EXPECT_EQ(leq.verdict, Verdict::Exceeded);
  const auto peak = judge.Judge(Criterion{Quantity::LCpeak, WindowKind::Whole, 0, 135, {}});
  EXPECT_NEAR(peak.max, 124, 1e-9);  // 127 - 3
  EXPECT_EQ(peak.verdict, Verdict::Kept);
}

TEST(RegulationJudge, FixedWindowsFollowTheRunsZoneNotTheProcesss) {
  // 20:10 to 21:20 Berlin time: windows 20:00, 20:30 (whole), 21:00.
  auto rows = Constant(kEight + 600, 70 * 60, 90);
  for (auto& r : rows) {
    if (r.t >= kEight + 1800 && r.t < kEight + 3600) r.la = 100;
  }
  for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
    SCOPED_TRACE(zone);
    history::HistoryRunInfo run = BerlinRun();
    run.timezone = zone;
    const RegulationJudge judge(rows, run, Zone(zone));
    const auto v = judge.Judge(Leq(WindowKind::Fixed, 1800, 99));
    EXPECT_EQ(v.windowsOver, 1);
    EXPECT_NEAR(v.max, 100, 1e-9);
    EXPECT_FALSE(v.partial);
    EXPECT_NEAR(v.minutesOver, 30, 1e-12);
    if (std::string(zone) == "Europe/Berlin") {
      EXPECT_EQ(v.maxStartText, "2026-06-01T20:30:00+02:00");
      EXPECT_EQ(v.maxEndText, "2026-06-01T21:00:00+02:00");
    } else {
      EXPECT_EQ(v.maxStartText, "2026-06-01T14:30:00-04:00");
      EXPECT_EQ(v.maxEndText, "2026-06-01T15:00:00-04:00");
    }
  }
}

TEST(RegulationJudge, TheRepeatedHourMakesWindowsOfItsOwn) {
  // 2026-10-25: Berlin goes from 03:00 CEST back to 02:00 CET at 01:00 UTC.
  const std::int64_t change = 1792890000;
  auto rows = Constant(change - 3600, 7200, 90);
  // Loud in the first 02:00-02:30 (CEST), quiet in the second one (CET).
  for (auto& r : rows) {
    if (r.t >= change - 3600 && r.t < change - 1800) r.la = 101;
  }
  const RegulationJudge judge(rows, BerlinRun(), Zone());
  const auto v = judge.Judge(Leq(WindowKind::Fixed, 1800, 99));
  EXPECT_EQ(v.windowsOver, 1);
  EXPECT_NEAR(v.max, 101, 1e-9);
  EXPECT_EQ(v.maxStartText, "2026-10-25T02:00:00+02:00");
  EXPECT_EQ(v.maxEndText, "2026-10-25T02:30:00+02:00");
  EXPECT_FALSE(v.partial);
  // A window of two hours is cut where the offset changes.
  const auto two = judge.Judge(Leq(WindowKind::Fixed, 7200, 99));
  EXPECT_EQ(two.maxStartText, "2026-10-25T02:00:00+02:00");
  EXPECT_EQ(two.maxEndText, "2026-10-25T03:00:00+02:00");
  EXPECT_TRUE(two.partial);
}

TEST(RegulationJudge, MovingWindowsNeedAllTheirSeconds) {
  // 20 min, a gap of 5 min, 20 min: no 15-minute window spans the gap.
  auto rows = Constant(kEight, 1200, 95);
  auto after = Constant(kEight + 1500, 1200, 96);
  rows.insert(rows.end(), after.begin(), after.end());
  const RegulationJudge judge(rows, BerlinRun(), Zone());
  const auto v = judge.Judge(Leq(WindowKind::Moving, 900, 95.5));
  EXPECT_NEAR(v.max, 96, 1e-9);
  EXPECT_EQ(v.windowsOver, 301);  // the windows ending in each of the last 301 seconds
  EXPECT_NEAR(v.minutesOver, 301 / 60.0, 1e-12);
  EXPECT_EQ(v.maxStartText, "2026-06-01T20:25:00+02:00");
  EXPECT_EQ(v.maxEndText, "2026-06-01T20:40:00+02:00");
  // A level missing in a second breaks a window like a missing second.
  auto holes = Constant(kEight, 1200, 95);
  holes[600].la.reset();
  const RegulationJudge holed(holes, BerlinRun(), Zone());
  const auto h = holed.Judge(Leq(WindowKind::Moving, 900, 99));
  EXPECT_EQ(h.verdict, Verdict::Kept);
  EXPECT_TRUE(h.partial);  // no window of 900 whole seconds: judged once
  EXPECT_EQ(h.maxStartText, "2026-06-01T20:00:00+02:00");
  EXPECT_EQ(h.maxEndText, "2026-06-01T20:20:00+02:00");
}

TEST(RegulationJudge, NoDataAndTheWorstCriterionDecide) {
  auto rows = Constant(kEight, 600, 100);
  const RegulationJudge judge(rows, BerlinRun(), Zone());
  Rule rule{"r",
            "R",
            "S",
            {Leq(WindowKind::Whole, 0, 101, 99),
             Criterion{Quantity::LAFmax, WindowKind::Whole, 0, 110, {}},
             Criterion{Quantity::LZeq, WindowKind::Fixed, 900, 110, {}}}};
  const RuleVerdict v = judge.Judge(rule);
  EXPECT_EQ(v.verdict, Verdict::Warning);
  EXPECT_EQ(v.criteria[1].verdict, Verdict::NoData);
  EXPECT_EQ(v.criteria[2].verdict, Verdict::NoData);
  rule.criteria.erase(rule.criteria.begin());
  EXPECT_EQ(judge.Judge(rule).verdict, Verdict::NoData);
  const RegulationJudge empty({}, BerlinRun(), Zone());
  for (const Rule& r : BuiltInRules()) EXPECT_EQ(empty.Judge(r).verdict, Verdict::NoData);
}

TEST(RegulationJudge, MaximaAreJudgedSecondBySecond) {
  auto rows = Constant(kEight, 300, 90);
  rows[100].lcpeak = 136;
  rows[101].lcpeak = 137;
  rows[250].lcpeak = 137;  // as high, later: the first is named
  const RegulationJudge judge(rows, BerlinRun(), Zone());
  const auto v = judge.Judge(Criterion{Quantity::LCpeak, WindowKind::Whole, 0, 135, {}});
  EXPECT_EQ(v.verdict, Verdict::Exceeded);
  EXPECT_NEAR(v.max, 137, 1e-12);
  EXPECT_EQ(v.windowsOver, 3);
  EXPECT_NEAR(v.minutesOver, 0.05, 1e-12);
  EXPECT_EQ(v.maxStartText, "2026-06-01T20:01:41+02:00");
  EXPECT_EQ(v.maxEndText, "2026-06-01T20:01:42+02:00");
}

}  // namespace
}  // namespace sv::regulations
