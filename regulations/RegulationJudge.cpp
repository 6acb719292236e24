#include "regulations/RegulationJudge.h"

#include <cmath>
#include <limits>

namespace sv::regulations {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Windows this close count as equally high, and the first of them is named:
// the choice must not hang on the rounding of a sum.
constexpr double kSameHeight = 1e-6;

double Db(long double energyMean) {
  return static_cast<double>(10.0L * std::log10(energyMean));
}

}  // namespace

RegulationJudge::RegulationJudge(const std::vector<history::HistoryRow>& rows,
                                 const history::HistoryRunInfo& run,
                                 const history::TimeZoneRules& zone)
    : zone_(zone) {
  const std::size_t n = rows.size();
  t_.resize(n);
  offset_.resize(n);
  history::OffsetSpan span{0, 1, 0};  // empty: asked at the first second
  for (std::size_t i = 0; i < n; ++i) {
    t_[i] = rows[i].t;
    if (t_[i] < span.from || t_[i] >= span.until) span = zone_.SpanAt(t_[i]);
    offset_[i] = span.offset;
  }
  for (const Quantity q : kAllQuantities) {
    Series& s = series_[static_cast<int>(q)];
    const double k = TakesPeakCorrection(q) ? run.korrPeakDb : run.korrLeqDb;
    s.level.resize(n);
    s.energy.resize(n);
    s.prefix.resize(n + 1);
    s.prefix[0] = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::optional<double> v = LevelIn(rows[i], q);
      s.level[i] = v ? *v + k : kNaN;
      s.energy[i] = v ? std::pow(10.0, s.level[i] / 10.0) : 0.0;
      s.prefix[i + 1] = s.prefix[i] + s.energy[i];
    }
  }
}

double RegulationJudge::ExactMean(const Series& s, std::size_t first, std::size_t last) const {
  long double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = first; i <= last; ++i) {
    if (std::isnan(s.level[i])) continue;
    sum += s.energy[i];
    ++count;
  }
  return Db(sum / static_cast<long double>(count));
}

void RegulationJudge::SetBounds(CriterionVerdict& v, std::int64_t start, std::int64_t end) const {
  v.maxStart = start;
  v.maxEnd = end;
  v.maxStartText = history::FormatLocalIso(start, zone_.OffsetAt(start));
  // An end reads in the offset of the window's last second.
  v.maxEndText = history::FormatLocalIso(end, zone_.OffsetAt(end - 1));
}

void RegulationJudge::Finish(CriterionVerdict& v, std::int64_t overSeconds) const {
  const Criterion& c = v.criterion;
  v.minutesOver = static_cast<double>(overSeconds) / 60.0;
  if (IsOver(v.max, c.limit)) {
    v.verdict = Verdict::Exceeded;
  } else if (c.warning && IsOver(v.max, *c.warning)) {
    v.verdict = Verdict::Warning;
  } else {
    v.verdict = Verdict::Kept;
  }
}

void RegulationJudge::JudgeFixed(const Series& s, CriterionVerdict& v) const {
  const std::int64_t n = v.criterion.seconds;
  struct Window {
    double value;
    std::int64_t count;
    std::int64_t k;
    int off;
    std::size_t first;
  };
  std::vector<Window> windows;
  bool open = false;
  Window w{};
  long double sum = 0;
  auto close = [&] {
    w.value = Db(sum / static_cast<long double>(w.count));
    windows.push_back(w);
  };
  for (std::size_t i = 0; i < t_.size(); ++i) {
    if (std::isnan(s.level[i])) continue;
    const std::int64_t window = ClockWindowIndex(t_[i], offset_[i], n);
    if (open && (window != w.k || offset_[i] != w.off)) {
      close();
      open = false;
    }
    if (!open) {
      open = true;
      w = Window{0, 0, window, offset_[i], i};
      sum = 0;
    }
    sum += s.energy[i];
    ++w.count;
  }
  if (open) close();
  if (windows.empty()) return;
  double highest = windows.front().value;
  std::int64_t overSeconds = 0;
  for (const Window& x : windows) {
    highest = std::max(highest, x.value);
    if (IsOver(x.value, v.criterion.limit)) {
      ++v.windowsOver;
      overSeconds += x.count;
    }
  }
  for (const Window& x : windows) {
    if (x.value < highest - kSameHeight) continue;
    v.max = x.value;
    v.partial = x.count < n;
    // The clock bounds, within the stretch the window's offset holds for.
    const history::OffsetSpan span = zone_.SpanAt(t_[x.first]);
    SetBounds(v, std::max(x.k * n - x.off, span.from), std::min((x.k + 1) * n - x.off, span.until));
    break;
  }
  Finish(v, overSeconds);
}

void RegulationJudge::JudgeMoving(const Series& s, CriterionVerdict& v) const {
  const std::size_t n = static_cast<std::size_t>(v.criterion.seconds);
  const Criterion& c = v.criterion;
  // Differences of the running sums carry a tiny rounding error; where it
  // could tip a window over a level, the window is summed afresh.
  auto near = [&](double value) {
    return std::fabs(value - c.limit - 0.05) < 1e-6 ||
           (c.warning && std::fabs(value - *c.warning - 0.05) < 1e-6);
  };
  // (last second, value) of every window judged
  std::vector<std::pair<std::size_t, double>> windows;
  std::size_t run = 0;
  std::int64_t over = 0;
  for (std::size_t i = 0; i < t_.size(); ++i) {
    if (std::isnan(s.level[i])) {
      run = 0;
      continue;
    }
    run = (run > 0 && t_[i] == t_[i - 1] + 1) ? run + 1 : 1;
    if (run < n) continue;
    const long double sum = s.prefix[i + 1] - s.prefix[i + 1 - n];
    double value = Db(sum / static_cast<long double>(n));
    if (near(value)) value = ExactMean(s, i + 1 - n, i);
    if (IsOver(value, c.limit)) ++over;
    windows.emplace_back(i, value);
  }
  if (windows.empty()) {
    JudgeWhole(s, v, true);
    return;
  }
  double highest = windows.front().second;
  for (const auto& x : windows) highest = std::max(highest, x.second);
  std::size_t best = 0;
  for (const auto& x : windows) {
    if (x.second >= highest - kSameHeight) {
      best = x.first;
      break;
    }
  }
  v.max = ExactMean(s, best + 1 - n, best);
  v.partial = false;
  v.windowsOver = over;
  SetBounds(v, t_[best] + 1 - static_cast<std::int64_t>(n), t_[best] + 1);
  Finish(v, over);
}

void RegulationJudge::JudgeWhole(const Series& s, CriterionVerdict& v, bool partial) const {
  long double sum = 0;
  std::int64_t count = 0;
  std::size_t first = 0, last = 0;
  for (std::size_t i = 0; i < t_.size(); ++i) {
    if (std::isnan(s.level[i])) continue;
    if (count == 0) first = i;
    last = i;
    sum += s.energy[i];
    ++count;
  }
  if (count == 0) return;
  v.max = Db(sum / static_cast<long double>(count));
  v.partial = partial;
  const bool over = IsOver(v.max, v.criterion.limit);
  v.windowsOver = over ? 1 : 0;
  SetBounds(v, t_[first], t_[last] + 1);
  Finish(v, over ? count : 0);
}

void RegulationJudge::JudgeMaximum(const Series& s, CriterionVerdict& v) const {
  bool any = false;
  double highest = 0;
  std::int64_t over = 0;
  for (std::size_t i = 0; i < t_.size(); ++i) {
    const double value = s.level[i];
    if (std::isnan(value)) continue;
    if (IsOver(value, v.criterion.limit)) ++over;
    highest = any ? std::max(highest, value) : value;
    any = true;
  }
  if (!any) return;
  for (std::size_t i = 0; i < t_.size(); ++i) {
    if (std::isnan(s.level[i]) || s.level[i] < highest - kSameHeight) continue;
    v.max = s.level[i];
    SetBounds(v, t_[i], t_[i] + 1);
    break;
  }
  v.partial = false;
  v.windowsOver = over;
  Finish(v, over);
}

CriterionVerdict RegulationJudge::Judge(const Criterion& criterion) const {
  CriterionVerdict v;
  v.criterion = criterion;
  const Series& s = SeriesOf(criterion.quantity);
  if (IsMaximum(criterion.quantity)) {
    JudgeMaximum(s, v);
  } else if (criterion.window == WindowKind::Fixed && criterion.seconds > 0) {
    JudgeFixed(s, v);
  } else if (criterion.window == WindowKind::Moving && criterion.seconds > 0) {
    JudgeMoving(s, v);
  } else {
    JudgeWhole(s, v, false);
  }
  return v;
}

RuleVerdict RegulationJudge::Judge(const Rule& rule) const {
  RuleVerdict r;
  r.id = rule.id;
  r.name = rule.name;
  r.source = rule.source;
  for (const Criterion& c : rule.criteria) {
    r.criteria.push_back(Judge(c));
    r.verdict = Worse(r.verdict, r.criteria.back().verdict);
  }
  return r;
}

}  // namespace sv::regulations
