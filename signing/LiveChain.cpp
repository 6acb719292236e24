#include "signing/LiveChain.h"

#include <algorithm>
#include <cmath>

namespace sv::signing {

LiveChain::LiveChain(const TsaveItHeader9& header) : h0_(ChainStart(header)) {
  records_.header = header;
}

void LiveChain::AddValue(const TSaveIT5& v) {
  records_.values.push_back(v);
  Add({ChainKind::Value, static_cast<std::int32_t>(records_.values.size() - 1), v.TimeStamp});
}

void LiveChain::AddBlock(const TBlockDaten5& b) {
  records_.blocks.push_back(b);
  Add({ChainKind::Block, static_cast<std::int32_t>(records_.blocks.size() - 1), b.ende});
}

void LiveChain::AddEvent(const TSMS& e) {
  records_.events.push_back(e);
  Add({ChainKind::Event, static_cast<std::int32_t>(records_.events.size() - 1), e.zeitpunkt});
}

void LiveChain::Advance(TDateTime now) {
  if (std::isnan(now)) return;
  if (!haveHorizon_ || now > horizon_) horizon_ = now;
  haveHorizon_ = true;
  Release(false);
}

void LiveChain::Finish() {
  Release(true);
}

std::vector<LiveChain::BlockHead> LiveChain::TakeBlockHeads() {
  std::vector<BlockHead> out;
  out.swap(due_);
  return out;
}

void LiveChain::Add(const ChainEntry& e) {
  // Usually the newest record: its place is at the end.
  auto at = pending_.end();
  if (!pending_.empty() && ChainBefore(e, pending_.back()))
    at = std::upper_bound(pending_.begin(), pending_.end(), e, ChainBefore);
  pending_.insert(at, e);
  if (!std::isnan(e.time) && (!haveHorizon_ || e.time > horizon_)) {
    horizon_ = e.time;
    haveHorizon_ = true;
  }
  Release(false);
}

void LiveChain::Release(bool all) {
  const TDateTime limit = horizon_ - kSettleSeconds / kSecondsPerDay;
  std::size_t n = 0;
  while (n < pending_.size() && (all || (haveHorizon_ && pending_[n].time <= limit))) ++n;
  for (std::size_t k = 0; k < n; ++k) Chain(pending_[k]);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
}

void LiveChain::Chain(const ChainEntry& e) {
  std::size_t at = chained_.size();
  if (!chained_.empty() && ChainBefore(e, chained_.back())) {
    at = static_cast<std::size_t>(
        std::upper_bound(chained_.begin(), chained_.end(), e, ChainBefore) - chained_.begin());
    ++late_;
    if (superseded_ == 0 || static_cast<std::int64_t>(at) + 1 < superseded_)
      superseded_ = static_cast<std::int64_t>(at) + 1;
  }
  chained_.insert(chained_.begin() + static_cast<std::ptrdiff_t>(at), e);
  heads_.resize(chained_.size());
  Digest h = at == 0 ? h0_ : heads_[at - 1];
  for (std::size_t k = at; k < chained_.size(); ++k) {
    line_.clear();
    AppendLine(line_, records_, chained_[k]);
    h = ChainStep(h, line_);
    heads_[k] = h;
  }
  if (e.kind == ChainKind::Block)
    due_.push_back({static_cast<std::int64_t>(at) + 1, heads_[at], e.index});
}

}  // namespace sv::signing
