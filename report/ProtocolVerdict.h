#pragma once

#include <vector>

#include "data/records/MeasurementRecords.h"

namespace sv {

class TDaten;

// The verdict on one quantity a preset requires.
struct QuantityVerdict {
  enum class State { NotJudged, Kept, Exceeded };
  State state = State::NotJudged;
  int blocks = 0;      // the Leq intervals judged; 0 when judged on the run's maximum
  int blocksOver = 0;  // those above the limit
};

// Whether a record kept its limits, judged as the program's display judges
// a value: on the number rounded to the record's decimals, so a value
// printed as equal to its limit keeps it. A value of 0 or less is no value
// ("---") and keeps every limit.
class ProtocolVerdict {
 public:
  // `blocks`: the record's blocks, from the same snapshot as the table
  // they are printed in.
  ProtocolVerdict(const TDaten& record, std::vector<TBlockDaten5> blocks);

  bool LeqOver(double leq) const;
  bool PeakOver(double peak) const;

  // The rating level: per Leq interval when the record has them and one
  // was closed, else on the highest Leq.
  QuantityVerdict Leq() const;
  // The short-term Leq against the Leq limit, on its highest value.
  QuantityVerdict LeqK() const;
  // The peak per interval and on the run's highest peak.
  QuantityVerdict Peak() const;

  // Exceeded when any is, kept when every one was judged and kept.
  static QuantityVerdict::State Overall(const std::vector<QuantityVerdict>& verdicts);

 private:
  // The blocks of the interval table (none for a moving window) with a
  // value of the quantity, and how many of them are over.
  QuantityVerdict ByBlocks(double TBlockDaten5::*level,
                           bool (ProtocolVerdict::*over)(double) const) const;

  std::vector<TBlockDaten5> blocks_;
  bool intervals_ = false;
  int decimals_ = 1;
  double realLeqLimit_ = 0, realPeakLimit_ = 0;
  double leqMax_ = 0, peakMax_ = 0, leqKMax_ = 0;
};

}  // namespace sv
