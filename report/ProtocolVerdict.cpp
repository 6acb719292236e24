#include "report/ProtocolVerdict.h"

#include "data/TDaten.h"
#include "report/ShownLevel.h"

namespace sv {

ProtocolVerdict::ProtocolVerdict(const TDaten& record, std::vector<TBlockDaten5> blocks)
    : blocks_(std::move(blocks)),
      intervals_(record.GetLEQDauer(false) > 0),
      decimals_(record.GetNKS()),
      realLeqLimit_(record.GetRealLeqLimit()),
      realPeakLimit_(record.GetRealPeakLimit()) {
  TDateTime leqTime = 0, peakTime = 0, leqKTime = 0;
  record.GetMaxData(leqMax_, peakMax_, leqKMax_, leqTime, peakTime, leqKTime);
}

bool ProtocolVerdict::LeqOver(double leq) const {
  return leq > 0 && ShownAbove(leq, decimals_, realLeqLimit_);
}

bool ProtocolVerdict::PeakOver(double peak) const {
  return peak > 0 && ShownAbove(peak, decimals_, realPeakLimit_);
}

QuantityVerdict ProtocolVerdict::ByBlocks(double TBlockDaten5::*level,
                                          bool (ProtocolVerdict::*over)(double) const) const {
  QuantityVerdict v;
  if (!intervals_) return v;
  for (const TBlockDaten5& b : blocks_) {
    if (!(b.*level > 0)) continue;
    ++v.blocks;
    if ((this->*over)(b.*level)) ++v.blocksOver;
  }
  if (v.blocks > 0)
    v.state = v.blocksOver > 0 ? QuantityVerdict::State::Exceeded : QuantityVerdict::State::Kept;
  return v;
}

namespace {
QuantityVerdict OnMaximum(double max, bool over) {
  QuantityVerdict v;
  if (max > 0) v.state = over ? QuantityVerdict::State::Exceeded : QuantityVerdict::State::Kept;
  return v;
}
}  // namespace

QuantityVerdict ProtocolVerdict::Leq() const {
  // The running Leq of an interval rises above what the interval ends
  // with; the rating level is the closed interval's.
  const QuantityVerdict v = ByBlocks(&TBlockDaten5::leq, &ProtocolVerdict::LeqOver);
  return v.blocks > 0 ? v : OnMaximum(leqMax_, LeqOver(leqMax_));
}

QuantityVerdict ProtocolVerdict::LeqK() const {
  return OnMaximum(leqKMax_, LeqOver(leqKMax_));
}

QuantityVerdict ProtocolVerdict::Peak() const {
  // A peak over its limit is over whenever it happened, also in an
  // interval not closed when the record was saved.
  QuantityVerdict v = ByBlocks(&TBlockDaten5::dBCMax, &ProtocolVerdict::PeakOver);
  if (PeakOver(peakMax_)) v.state = QuantityVerdict::State::Exceeded;
  if (v.state == QuantityVerdict::State::NotJudged && peakMax_ > 0)
    v.state = QuantityVerdict::State::Kept;
  return v;
}

QuantityVerdict::State ProtocolVerdict::Overall(const std::vector<QuantityVerdict>& verdicts) {
  bool allKept = !verdicts.empty();
  for (const QuantityVerdict& v : verdicts) {
    if (v.state == QuantityVerdict::State::Exceeded) return QuantityVerdict::State::Exceeded;
    allKept = allKept && v.state == QuantityVerdict::State::Kept;
  }
  return allKept ? QuantityVerdict::State::Kept : QuantityVerdict::State::NotJudged;
}

}  // namespace sv
