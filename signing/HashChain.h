#pragma once

// The hash chain over a measurement's records. h0 is SHA-256 of the start
// line; the records (interval values, blocks, events) follow in time order
// (a value's time stamp, a block's end, an event's time; at the same time
// values, then blocks, then events; each kind in its stored order), and
// h_i = SHA-256(h_{i-1} || line of record i). The lines are documented in
// docs/signing.md, so the chain can be recomputed from the file alone.

#include <cstdint>
#include <string>
#include <vector>

#include "data/records/MeasurementRecords.h"
#include "signing/Sha256.h"

namespace sv::signing {

enum class ChainKind : std::uint8_t { Value = 0, Block = 1, Event = 2 };

// One chained record: its kind, its index in its array, its time stamp.
struct ChainEntry {
  ChainKind kind = ChainKind::Value;
  std::int32_t index = 0;
  TDateTime time = 0;
};

// Whether `a` comes before `b` in the chain. A time stamp that is not a
// number (a damaged record) counts as later than every other.
bool ChainBefore(const ChainEntry& a, const ChainEntry& b);

// The lines, each ending in LF.
std::string ChainStartLine(const TsaveItHeader9& header);
void AppendValueLine(std::string& out, const TSaveIT5& v);
void AppendBlockLine(std::string& out, const TBlockDaten5& b);
void AppendEventLine(std::string& out, const TSMS& e);

Digest ChainStart(const TsaveItHeader9& header);
Digest ChainStep(const Digest& previous, std::string_view line);

// The records a chain is made of.
struct ChainRecords {
  TsaveItHeader9 header;
  std::vector<TSaveIT5> values;
  std::vector<TBlockDaten5> blocks;
  std::vector<TSMS> events;
};

// A record's line (chosen by `e`), appended to `out`.
void AppendLine(std::string& out, const ChainRecords& records, const ChainEntry& e);

struct ChainResult {
  Digest h0{};
  std::vector<ChainEntry> order;  // record i is order[i - 1]
  std::vector<Digest> heads;      // h_i is heads[i - 1]
  std::int64_t count() const { return static_cast<std::int64_t>(heads.size()); }
  const Digest& head() const { return heads.empty() ? h0 : heads.back(); }
  // h_i for 0 <= i <= count().
  const Digest& At(std::int64_t i) const {
    return i == 0 ? h0 : heads[static_cast<std::size_t>(i - 1)];
  }
};

ChainResult ComputeChain(const ChainRecords& records);

// "Chain <i>: <first 16 hex digits of h_i>", the line published while a run
// goes.
std::string ChainHeadLine(std::int64_t i, const Digest& head);

}  // namespace sv::signing
