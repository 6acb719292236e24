#pragma once

// Judges the seconds of a whole run against rules.
//
// Leq quantities: a window's value is the energy mean of its measured
// seconds. Fixed windows of N s are the clock windows [k*N, (k+1)*N) of the
// run's local wall clock counted from local midnight (where the clock goes
// back, the repeated stretch makes windows of its own, as each is a real
// stretch of time); a window with fewer measured seconds than N is judged
// as measured and marked partial. A moving window of N s ends at each
// second and is judged only when all its N seconds are measured; a run with
// no such window is judged once over all its seconds, marked partial. A
// whole window is the run. Maxima (LCpeak, LAFmax, LASmax) are judged
// second by second. The run's correction factors are added first. The
// highest window (or second) is the first whose value comes within a
// millionth of a dB of the highest.

#include <cstdint>
#include <string>
#include <vector>

#include "history/HistoryRow.h"
#include "history/HistoryRunInfo.h"
#include "history/TimeZoneRules.h"
#include "regulations/Regulation.h"

namespace sv::regulations {

struct CriterionVerdict {
  Criterion criterion;
  Verdict verdict = Verdict::NoData;
  // The rest only with data.
  double max = 0;             // the highest window (or second), dB, corrected
  std::int64_t maxStart = 0;  // its bounds, Unix time; a fixed window's clock bounds
  std::int64_t maxEnd = 0;
  std::string maxStartText;  // local ISO 8601 with the offset
  std::string maxEndText;
  bool partial = false;          // the highest window's flag
  std::int64_t windowsOver = 0;  // windows (maxima, moving: seconds) over the limit
  double minutesOver = 0;
};

struct RuleVerdict {
  std::string id;
  std::string name;
  std::string source;
  Verdict verdict = Verdict::NoData;
  std::vector<CriterionVerdict> criteria;
};

class RegulationJudge {
 public:
  // `rows` in time order (as HistoryReader gives them); `zone` the run's.
  RegulationJudge(const std::vector<history::HistoryRow>& rows, const history::HistoryRunInfo& run,
                  const history::TimeZoneRules& zone);

  RuleVerdict Judge(const Rule& rule) const;
  CriterionVerdict Judge(const Criterion& criterion) const;

 private:
  struct Series {
    std::vector<double> level;        // corrected dB; NaN: not measured
    std::vector<double> energy;       // 10^(level/10); 0 when not measured
    std::vector<long double> prefix;  // prefix[i] = sum of energy[0..i)
  };
  const Series& SeriesOf(Quantity q) const { return series_[static_cast<int>(q)]; }
  double ExactMean(const Series& s, std::size_t first, std::size_t last) const;
  void Finish(CriterionVerdict& v, std::int64_t overSeconds) const;
  void SetBounds(CriterionVerdict& v, std::int64_t start, std::int64_t end) const;

  void JudgeFixed(const Series& s, CriterionVerdict& v) const;
  void JudgeMoving(const Series& s, CriterionVerdict& v) const;
  void JudgeWhole(const Series& s, CriterionVerdict& v, bool partial) const;
  void JudgeMaximum(const Series& s, CriterionVerdict& v) const;

  history::TimeZoneRules zone_;
  std::vector<std::int64_t> t_;
  std::vector<int> offset_;
  Series series_[6];
};

}  // namespace sv::regulations
