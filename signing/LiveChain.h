#pragma once

// The hash chain of a run while it is recorded, fed with each record as it
// is stored, so that the heads published during the run equal what the
// chain of the saved file gives.
//
// Records are not always stored in time order: the level engine posts a
// closed block before the interval value that ends with it, and an event is
// stamped when the main thread handles it, after a value of an earlier
// nominal time may have waited in the queue. So a record waits
// kSettleSeconds (of record time or of the clock given to Advance) before
// it is chained, and records that arrived out of order are chained in
// their place. A record that comes later still (the clock was set back,
// the hour repeated at the end of summer time, a main thread stalled for
// longer than the wait) is put in its place too, and the heads after it
// are computed again: the current head always equals the chain of the
// records stored so far, while heads published between that place and now
// no longer hold (`superseded` tells from where).

#include <cstdint>
#include <vector>

#include "signing/HashChain.h"

namespace sv::signing {

class LiveChain {
 public:
  static constexpr double kSettleSeconds = 10.0;

  // h0 from the run's header as it is when the run starts.
  explicit LiveChain(const TsaveItHeader9& header);

  void AddValue(const TSaveIT5& v);
  void AddBlock(const TBlockDaten5& b);
  void AddEvent(const TSMS& e);
  // The local clock reads `now`: records older than now - kSettleSeconds
  // are chained.
  void Advance(TDateTime now);
  // The run is over: every record waiting is chained.
  void Finish();

  // A block just chained: the head to publish after it.
  struct BlockHead {
    std::int64_t i = 0;  // records chained up to and including the block
    Digest head{};
    std::int32_t blockIndex = 0;  // in the record's block array
  };
  // The heads of the blocks chained since the last call, in chain order.
  std::vector<BlockHead> TakeBlockHeads();

  std::int64_t count() const { return static_cast<std::int64_t>(heads_.size()); }
  const Digest& head() const { return heads_.empty() ? h0_ : heads_.back(); }
  // h_i for 0 <= i <= count().
  const Digest& At(std::int64_t i) const {
    return i == 0 ? h0_ : heads_[static_cast<std::size_t>(i - 1)];
  }
  std::int64_t waiting() const { return static_cast<std::int64_t>(pending_.size()); }
  // Records that had to go before records already chained, and the lowest
  // i whose head changed because of them (0: none).
  std::int64_t lateRecords() const { return late_; }
  std::int64_t superseded() const { return superseded_; }

 private:
  void Add(const ChainEntry& e);
  void Release(bool all);
  void Chain(const ChainEntry& e);

  ChainRecords records_;
  Digest h0_{};
  std::vector<ChainEntry> chained_;  // in chain order
  std::vector<Digest> heads_;
  std::vector<ChainEntry> pending_;  // in chain order
  std::vector<BlockHead> due_;
  TDateTime horizon_ = 0;
  bool haveHorizon_ = false;
  std::int64_t late_ = 0;
  std::int64_t superseded_ = 0;
  std::string line_;
};

}  // namespace sv::signing
