// The live allowances, checked by doing what they say: holding the allowed
// level must end the window at the limit (or keep every moving window under
// it), a little more must not.

#include "regulations/AllowanceCalculator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "regulations/BuiltInRules.h"
#include "regulations/RegulationJudge.h"

namespace sv::regulations {
namespace {

using history::HistoryRow;

constexpr std::int64_t kEight = 1780336800;  // 2026-06-01 20:00:00 +02:00

history::TimeZoneRules Berlin() {
  return *history::TimeZoneRules::Load("Europe/Berlin");
}

history::HistoryRunInfo BerlinRun() {
  history::HistoryRunInfo r;
  r.timezone = "Europe/Berlin";
  return r;
}

HistoryRow Second(std::int64_t t, double la) {
  HistoryRow r;
  r.t = t;
  r.la = la;
  r.lcpeak = la + 30;
  return r;
}

struct Fed {
  AllowanceCalculator calc;
  std::vector<HistoryRow> rows;
  void Feed(std::int64_t from, int seconds, double la) {
    for (int i = 0; i < seconds; ++i) {
      rows.push_back(Second(from + i, la));
      calc.Feed(rows.back());
    }
  }
  const AllowanceRow& Row(std::size_t i = 0) const { return calc.Rows()[i]; }
  CriterionVerdict Judged(const Criterion& c) const {
    return RegulationJudge(rows, BerlinRun(), Berlin()).Judge(c);
  }
};

Fed Make(Criterion c) {
  return Fed{AllowanceCalculator({{"r", "R", "S", {c}}}, 0, 0, Berlin()), {}};
}

TEST(AllowanceCalculator, AFixedWindowsAllowanceEndsItAtTheLimit) {
  const Criterion c{Quantity::LAeq, WindowKind::Fixed, 1800, 99, 97};
  Fed f = Make(c);
  f.Feed(kEight, 600, 101);
  ASSERT_TRUE(f.Row().value);
  EXPECT_NEAR(*f.Row().value, 101, 1e-9);
  EXPECT_EQ(f.Row().state, LiveState::Over);
  ASSERT_EQ(f.Row().allowance.kind, Allowance::Kind::Level);
  const double x = f.Row().allowance.level;
  EXPECT_LT(x, 99);
  f.Feed(kEight + 600, 1199, x);
  EXPECT_NEAR(*f.Row().value, 99, 0.01);
  EXPECT_NEAR(f.Row().allowance.level, x, 0.01) << "a level held as allowed keeps its allowance";
  f.Feed(kEight + 1799, 1, x);
  EXPECT_NEAR(f.Judged(c).max, 99, 0.01);
  // The next window has nothing measured yet: the limit itself may be held.
  EXPECT_FALSE(f.Row().value);
  EXPECT_EQ(f.Row().allowance.kind, Allowance::Kind::Level);
  EXPECT_DOUBLE_EQ(f.Row().allowance.level, 99);
  EXPECT_EQ(f.Row().state, LiveState::Normal);
}

TEST(AllowanceCalculator, AFixedWindowBeyondSavingShowsNoAllowance) {
  Fed f = Make({Quantity::LAeq, WindowKind::Fixed, 1800, 99, {}});
  f.Feed(kEight, 1200, 110);
  EXPECT_EQ(f.Row().allowance.kind, Allowance::Kind::CannotKeep);
  f.Feed(kEight + 1200, 10, 40);
  EXPECT_EQ(f.Row().allowance.kind, Allowance::Kind::CannotKeep);
}

TEST(AllowanceCalculator, AMovingWindowsAllowanceKeepsTheNextMinute) {
  const Criterion c{Quantity::LAeq, WindowKind::Moving, 900, 100, {}};
  for (const double burst : {0.0, 8.0}) {
    SCOPED_TRACE(burst);
    Fed f = Make(c);
    f.Feed(kEight, 880, 99);
    f.Feed(kEight + 880, 20, 99 + burst);  // a loud end weighs on the coming seconds
    ASSERT_EQ(f.Row().allowance.kind, Allowance::Kind::Level);
    const double x = f.Row().allowance.level;
    Fed more = f;
    f.Feed(kEight + 900, 60, x);
    const CriterionVerdict held = f.Judged(c);
    EXPECT_NE(held.verdict, Verdict::Exceeded);
    EXPECT_LE(held.max, 100 + 1e-6);
    EXPECT_NEAR(held.max, burst == 0 ? 100 : held.max, 0.01);
    more.Feed(kEight + 900, 60, x + 0.5);
    EXPECT_GT(more.Judged(c).max, 100.001) << "a little more than allowed goes over";
  }
}

TEST(AllowanceCalculator, AWholeWindowEndsWithThePlannedEndOfTheRun) {
  const Criterion c{Quantity::LAeq, WindowKind::Whole, 0, 99, {}};
  Fed f = Make(c);
  f.Feed(kEight, 1200, 100);
  EXPECT_EQ(f.Row().allowance.kind, Allowance::Kind::Unknown);
  f.calc.SetRunEnd(kEight + 3600);
  f.Feed(kEight + 1200, 1, 100);
  ASSERT_EQ(f.Row().allowance.kind, Allowance::Kind::Level);
  const double x = f.Row().allowance.level;
  f.Feed(kEight + 1201, 2399, x);
  EXPECT_NEAR(f.Judged(c).max, 99, 0.01);
}

TEST(AllowanceCalculator, AMaximumLeavesTheLimitUntilASecondWentOver) {
  Fed f = Make({Quantity::LCpeak, WindowKind::Whole, 0, 135, 130});
  EXPECT_EQ(f.Row().allowance.kind, Allowance::Kind::Level);
  f.Feed(kEight, 10, 99);  // peaks of 129
  EXPECT_EQ(f.Row().state, LiveState::Normal);
  EXPECT_DOUBLE_EQ(f.Row().allowance.level, 135);
  f.Feed(kEight + 10, 1, 101);  // 131
  EXPECT_EQ(f.Row().state, LiveState::Warning);
  f.Feed(kEight + 11, 1, 105.05);  // 135.05: still kept
  EXPECT_EQ(f.Row().state, LiveState::Warning);
  EXPECT_EQ(f.Row().allowance.kind, Allowance::Kind::Level);
  f.Feed(kEight + 12, 1, 105.06);
  EXPECT_EQ(f.Row().state, LiveState::Over);
  EXPECT_EQ(f.Row().allowance.kind, Allowance::Kind::CannotKeep);
  f.Feed(kEight + 13, 100, 80);
  EXPECT_EQ(f.Row().allowance.kind, Allowance::Kind::CannotKeep);
  EXPECT_NEAR(*f.Row().value, 135.06, 1e-9);
}

TEST(AllowanceCalculator, TheLiveValueIsTheJudgesWindow) {
  // A ramp with a gap, for an hour's moving window and the fixed half-hours:
  // after every second the live value is the energy mean of the window's
  // measured seconds.
  const Criterion moving{Quantity::LAeq, WindowKind::Moving, 3600, 100, {}};
  const Criterion fixed{Quantity::LAeq, WindowKind::Fixed, 1800, 99, {}};
  AllowanceCalculator calc({{"m", "M", "S", {moving, fixed}}}, 1.5, 0, Berlin());
  std::vector<HistoryRow> rows;
  for (int i = 0; i < 4 * 3600; ++i) {
    if (i >= 5000 && i < 5300) continue;  // 5 minutes without audio
    rows.push_back(Second(kEight + i, 80 + 25.0 * i / (4 * 3600) + (i % 13) * 0.3));
  }
  std::size_t checked = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    calc.Feed(rows[k]);
    if (k % 997 != 0) continue;
    const std::int64_t t = rows[k].t;
    long double mSum = 0, fSum = 0;
    int mCount = 0, fCount = 0;
    const std::int64_t windowStart = t - ((t - kEight) % 1800);
    for (std::size_t j = 0; j <= k; ++j) {
      const double e = std::pow(10.0, (*rows[j].la + 1.5) / 10);
      if (rows[j].t > t - 3600) {
        mSum += e;
        ++mCount;
      }
      if (rows[j].t >= windowStart) {
        fSum += e;
        ++fCount;
      }
    }
    ASSERT_TRUE(calc.Rows()[0].value);
    EXPECT_NEAR(*calc.Rows()[0].value, 10 * std::log10(mSum / mCount), 1e-6) << t;
    if ((t + 1 - kEight) % 1800 != 0) {
      ASSERT_TRUE(calc.Rows()[1].value);
      EXPECT_NEAR(*calc.Rows()[1].value, 10 * std::log10(fSum / fCount), 1e-6) << t;
    }
    ++checked;
  }
  EXPECT_GT(checked, 10u);
  // A gap longer than the window leaves nothing in it.
  calc.Feed(Second(rows.back().t + 7200, 90));
  EXPECT_NEAR(*calc.Rows()[0].value, 91.5, 1e-9);
}

TEST(AllowanceCalculator, EveryBuiltInRuleHasARowPerCriterion) {
  AllowanceCalculator calc(BuiltInRules(), 0, 0, Berlin());
  std::size_t n = 0;
  for (const Rule& r : BuiltInRules()) n += r.criteria.size();
  ASSERT_EQ(calc.Rows().size(), n);
  for (int i = 0; i < 100; ++i) calc.Feed(Second(kEight + i, 95));
  calc.Feed(Second(kEight + 50, 200));  // not after the last second: ignored
  for (const AllowanceRow& row : calc.Rows()) {
    const Criterion& c = calc.Rules()[row.rule].criteria[row.criterion];
    if (c.quantity == Quantity::LAeq) {
      ASSERT_TRUE(row.value);
      EXPECT_NEAR(*row.value, 95, 1e-9);
    }
  }
}

}  // namespace
}  // namespace sv::regulations
