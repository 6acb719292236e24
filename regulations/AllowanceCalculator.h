#pragma once

// The live side of the judge: fed the run's seconds one by one, it keeps per
// watched rule and criterion the current window's value, its state as the
// judge would call it, and the allowance left:
// - fixed or whole window: the constant level that, held from the next
//   second to the window's end, ends the window exactly at the limit; none
//   ("---") when the limit can no longer be kept whatever follows;
// - moving window: the highest constant level the next 60 s may have
//   without any window ending in them going over the limit;
// - maxima (LCpeak, LAFmax, LASmax): the limit itself until a second went
//   over it, then none.
// Windows are those of the judge; a moving window that is not yet full
// counts its measured seconds (as the judge does for a run shorter than the
// window). Feeding allocates nothing and costs a few microseconds.

#include <cstdint>
#include <optional>
#include <vector>

#include "history/HistoryRow.h"
#include "history/TimeZoneRules.h"
#include "regulations/Regulation.h"

namespace sv::regulations {

enum class LiveState { Normal, Warning, Over };

struct Allowance {
  enum class Kind {
    Level,       // `level` dB may be held
    CannotKeep,  // shown as "---": the limit can no longer be kept
    Unknown      // a whole window without a planned end of the run
  };
  Kind kind = Kind::Unknown;
  double level = 0;
};

struct AllowanceRow {
  std::size_t rule = 0;         // index into Rules()
  std::size_t criterion = 0;    // index into that rule's criteria
  std::optional<double> value;  // the current window's value, dB, corrected
  LiveState state = LiveState::Normal;
  Allowance allowance;
};

class AllowanceCalculator {
 public:
  // `korrLeqDb`/`korrPeakDb` are added to the seconds as the judge adds
  // them; `zone` is the run's (for the clock windows).
  AllowanceCalculator(std::vector<Rule> rules, double korrLeqDb, double korrPeakDb,
                      history::TimeZoneRules zone);

  // The run's planned end (Unix time), which ends its whole windows; without
  // one their allowance is Unknown.
  void SetRunEnd(std::optional<std::int64_t> end) { runEnd_ = end; }

  // One second, levels as the history stores them (uncorrected). Seconds
  // must come in time order; one not after the last is ignored. A gap counts
  // as seconds not measured.
  void Feed(const history::HistoryRow& row);

  const std::vector<Rule>& Rules() const { return rules_; }
  // One row per criterion of every rule, in rule order.
  const std::vector<AllowanceRow>& Rows() const { return rows_; }

 private:
  struct Watch {
    Criterion c;
    double limitEnergy = 0;
    double correction = 0;
    // fixed
    std::int64_t k = 0;
    int off = 0;
    std::int64_t end = 0;
    bool open = false;
    // fixed, whole, moving
    long double sum = 0;
    std::int64_t count = 0;
    // moving: the last N seconds' energies, -1 where not measured
    std::vector<double> ring;
    std::size_t head = 0;  // the oldest slot
    std::size_t sinceResum = 0;
    // maxima
    std::optional<double> max;
  };

  void FeedFixed(Watch& w, std::int64_t t, std::optional<double> v, AllowanceRow& row);
  void FeedWhole(Watch& w, std::int64_t t, std::optional<double> v, AllowanceRow& row);
  void FeedMoving(Watch& w, std::int64_t gap, std::optional<double> v, AllowanceRow& row);
  void FeedMaximum(Watch& w, std::optional<double> v, AllowanceRow& row);
  const history::OffsetSpan& SpanAt(std::int64_t t);
  static Allowance HoldToEnd(const Watch& w, std::int64_t remaining);

  std::vector<Rule> rules_;
  history::TimeZoneRules zone_;
  std::vector<Watch> watches_;
  std::vector<AllowanceRow> rows_;
  std::optional<std::int64_t> lastT_;
  std::optional<std::int64_t> runEnd_;
  history::OffsetSpan span_{0, 1, 0};
};

}  // namespace sv::regulations
