#include "regulations/AllowanceCalculator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sv::regulations {
namespace {

// The horizon of a moving window's allowance.
constexpr std::size_t kMovingHorizon = 60;

double Energy(double db) {
  return std::pow(10.0, db / 10.0);
}

LiveState StateOf(const Criterion& c, const std::optional<double>& value) {
  if (!value) return LiveState::Normal;
  if (IsOver(*value, c.limit)) return LiveState::Over;
  if (c.warning && IsOver(*value, *c.warning)) return LiveState::Warning;
  return LiveState::Normal;
}

Allowance LevelOf(long double energy) {
  if (!(energy > 0)) return {Allowance::Kind::CannotKeep, 0};
  return {Allowance::Kind::Level, static_cast<double>(10.0L * std::log10(energy))};
}

}  // namespace

AllowanceCalculator::AllowanceCalculator(std::vector<Rule> rules, double korrLeqDb,
                                         double korrPeakDb, history::TimeZoneRules zone)
    : rules_(std::move(rules)), zone_(std::move(zone)) {
  for (std::size_t r = 0; r < rules_.size(); ++r) {
    for (std::size_t k = 0; k < rules_[r].criteria.size(); ++k) {
      Watch w;
      w.c = rules_[r].criteria[k];
      w.limitEnergy = Energy(w.c.limit);
      w.correction = TakesPeakCorrection(w.c.quantity) ? korrPeakDb : korrLeqDb;
      if (!IsMaximum(w.c.quantity) && w.c.window == WindowKind::Moving && w.c.seconds > 0)
        w.ring.assign(static_cast<std::size_t>(w.c.seconds), -1.0);
      AllowanceRow row;
      row.rule = r;
      row.criterion = k;
      if (IsMaximum(w.c.quantity)) row.allowance = {Allowance::Kind::Level, w.c.limit};
      watches_.push_back(std::move(w));
      rows_.push_back(row);
    }
  }
}

const history::OffsetSpan& AllowanceCalculator::SpanAt(std::int64_t t) {
  if (t < span_.from || t >= span_.until) span_ = zone_.SpanAt(t);
  return span_;
}

Allowance AllowanceCalculator::HoldToEnd(const Watch& w, std::int64_t remaining) {
  // (sum + R*x) / (count + R) = limit, solved for the energy x.
  const long double r = static_cast<long double>(remaining);
  const long double x = ((static_cast<long double>(w.count) + r) * w.limitEnergy - w.sum) / r;
  return LevelOf(x);
}

void AllowanceCalculator::FeedFixed(Watch& w, std::int64_t t, std::optional<double> v,
                                    AllowanceRow& row) {
  const std::int64_t n = w.c.seconds;
  const history::OffsetSpan span = SpanAt(t);
  const std::int64_t k = ClockWindowIndex(t, span.offset, n);
  if (!w.open || k != w.k || span.offset != w.off) {
    w.open = true;
    w.k = k;
    w.off = span.offset;
    w.end = std::min((k + 1) * n - span.offset, span.until);
    w.sum = 0;
    w.count = 0;
  }
  if (v) {
    w.sum += Energy(*v);
    ++w.count;
  }
  if (t + 1 >= w.end) {
    // The next second opens a new window: nothing measured in it yet.
    row.value.reset();
    row.allowance = {Allowance::Kind::Level, w.c.limit};
  } else {
    row.value = w.count > 0 ? std::optional<double>(static_cast<double>(
                                  10.0L * std::log10(w.sum / static_cast<long double>(w.count))))
                            : std::nullopt;
    row.allowance = HoldToEnd(w, w.end - (t + 1));
  }
}

void AllowanceCalculator::FeedWhole(Watch& w, std::int64_t t, std::optional<double> v,
                                    AllowanceRow& row) {
  if (v) {
    w.sum += Energy(*v);
    ++w.count;
  }
  row.value = w.count > 0 ? std::optional<double>(static_cast<double>(
                                10.0L * std::log10(w.sum / static_cast<long double>(w.count))))
                          : std::nullopt;
  if (!runEnd_ || *runEnd_ <= t + 1) {
    row.allowance = {};
  } else {
    row.allowance = HoldToEnd(w, *runEnd_ - (t + 1));
  }
}

void AllowanceCalculator::FeedMoving(Watch& w, std::int64_t gap, std::optional<double> v,
                                     AllowanceRow& row) {
  const std::size_t n = w.ring.size();
  auto push = [&](double e) {
    double& slot = w.ring[w.head];
    if (slot >= 0) {
      w.sum -= slot;
      --w.count;
    }
    slot = e;
    if (e >= 0) {
      w.sum += e;
      ++w.count;
    }
    w.head = w.head + 1 == n ? 0 : w.head + 1;
  };
  const std::int64_t missing = std::min<std::int64_t>(gap, static_cast<std::int64_t>(n));
  for (std::int64_t i = 0; i < missing; ++i) push(-1.0);
  push(v ? Energy(*v) : -1.0);
  // Adding and taking away lets rounding creep in; sum afresh once a round.
  if (++w.sinceResum >= n) {
    w.sinceResum = 0;
    w.sum = 0;
    w.count = 0;
    for (const double e : w.ring) {
      if (e >= 0) {
        w.sum += e;
        ++w.count;
      }
    }
  }
  if (w.count < 1) w.sum = 0;
  row.value = w.count > 0 ? std::optional<double>(static_cast<double>(
                                10.0L * std::log10(w.sum / static_cast<long double>(w.count))))
                          : std::nullopt;
  // The window ending j seconds from now keeps all but the oldest j of the
  // present seconds and adds j new ones at the level x.
  long double best = std::numeric_limits<long double>::infinity();
  long double oldSum = 0;
  std::int64_t oldCount = 0;
  std::size_t slot = w.head;
  const std::size_t horizon = std::min(kMovingHorizon, n);
  for (std::size_t j = 1; j <= horizon; ++j) {
    const double e = w.ring[slot];
    if (e >= 0) {
      oldSum += e;
      ++oldCount;
    }
    slot = slot + 1 == n ? 0 : slot + 1;
    const long double keptSum = std::max<long double>(0, w.sum - oldSum);
    const std::int64_t keptCount = w.count - oldCount;
    const long double jj = static_cast<long double>(j);
    const long double x =
        ((static_cast<long double>(keptCount) + jj) * w.limitEnergy - keptSum) / jj;
    best = std::min(best, x);
  }
  row.allowance = LevelOf(best);
}

void AllowanceCalculator::FeedMaximum(Watch& w, std::optional<double> v, AllowanceRow& row) {
  if (v && (!w.max || *v > *w.max)) w.max = v;
  row.value = w.max;
  row.allowance = w.max && IsOver(*w.max, w.c.limit) ? Allowance{Allowance::Kind::CannotKeep, 0}
                                                     : Allowance{Allowance::Kind::Level, w.c.limit};
}

void AllowanceCalculator::Feed(const history::HistoryRow& row) {
  if (lastT_ && row.t <= *lastT_) return;
  const std::int64_t gap = lastT_ ? row.t - *lastT_ - 1 : 0;
  lastT_ = row.t;
  for (std::size_t i = 0; i < watches_.size(); ++i) {
    Watch& w = watches_[i];
    AllowanceRow& out = rows_[i];
    std::optional<double> v = LevelIn(row, w.c.quantity);
    if (v && !std::isfinite(*v)) v.reset();
    if (v) *v += w.correction;
    if (IsMaximum(w.c.quantity)) {
      FeedMaximum(w, v, out);
    } else if (w.c.window == WindowKind::Fixed && w.c.seconds > 0) {
      FeedFixed(w, row.t, v, out);
    } else if (!w.ring.empty()) {
      FeedMoving(w, gap, v, out);
    } else {
      FeedWhole(w, row.t, v, out);
    }
    out.state = StateOf(w.c, out.value);
  }
}

}  // namespace sv::regulations
