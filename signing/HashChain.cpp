#include "signing/HashChain.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>

#include "signing/Encoding.h"

namespace sv::signing {
namespace {

// The shortest decimal that reads back as the same double (std::to_chars
// without a format); integers in decimal.
void Num(std::string& out, double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void Num(std::string& out, std::int64_t v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

template <typename T>
void Field(std::string& out, const char* name, T v) {
  out.push_back(' ');
  out += name;
  out.push_back('=');
  if constexpr (std::is_floating_point_v<T>)
    Num(out, static_cast<double>(v));
  else
    Num(out, static_cast<std::int64_t>(v));
}

}  // namespace

bool ChainBefore(const ChainEntry& a, const ChainEntry& b) {
  const bool an = std::isnan(a.time);
  const bool bn = std::isnan(b.time);
  if (an != bn) return bn;
  if (!an && a.time != b.time) return a.time < b.time;
  if (a.kind != b.kind) return a.kind < b.kind;
  return a.index < b.index;
}

std::string ChainStartLine(const TsaveItHeader9& h) {
  std::string out = "sv2019-chain 1";
  Field(out, "start", h.Start);
  Field(out, "weighting", h.GEWICHTUNG);
  Field(out, "leq-window", h.DAUERLEQ);
  Field(out, "peak-detector", h.PEAKWERTE);
  Field(out, "leq-limit", h.LIMITLEQ);
  Field(out, "peak-limit", h.LIMITPEAK);
  Field(out, "cal-before", h.kalValVor);
  Field(out, "cal-before-time", h.KALTIMEVOR);
  Field(out, "version", h.SVVERSION);
  out += " regulation=" + h.Verordnung.Utf8() + "\n";
  return out;
}

void AppendValueLine(std::string& out, const TSaveIT5& v) {
  out += "value";
  Field(out, "id", v.id);
  Field(out, "t", v.TimeStamp);
  Field(out, "leq", v.Leq);
  Field(out, "leqk", v.LeqK);
  Field(out, "peak", v.Peak);
  Field(out, "clip", v.ClipCount);
  Field(out, "valdif", v.valDif);
  out.push_back('\n');
}

void AppendBlockLine(std::string& out, const TBlockDaten5& b) {
  out += "block";
  Field(out, "id", b.id);
  Field(out, "start", b.start);
  Field(out, "end", b.ende);
  Field(out, "leq", b.leq);
  Field(out, "peak", b.dBCMax);
  Field(out, "peak-time", b.maxTime);
  Field(out, "leq-high", b.LeqHighTime);
  Field(out, "clip", b.clipCount);
  Field(out, "valdif", b.valDif);
  Field(out, "count", b.currentCount);
  Field(out, "next", b.next);
  out += " remark=" + b.remark.Utf8() + "\n";
}

void AppendEventLine(std::string& out, const TSMS& e) {
  out += "event";
  Field(out, "t", e.zeitpunkt);
  out += " text=" + e.meldung.Utf8() + "\n";
}

Digest ChainStart(const TsaveItHeader9& header) {
  return Sha256(ChainStartLine(header));
}

Digest ChainStep(const Digest& previous, std::string_view line) {
  return Sha256(previous, line);
}

void AppendLine(std::string& out, const ChainRecords& r, const ChainEntry& e) {
  const auto i = static_cast<std::size_t>(e.index);
  switch (e.kind) {
    case ChainKind::Value:
      AppendValueLine(out, r.values[i]);
      break;
    case ChainKind::Block:
      AppendBlockLine(out, r.blocks[i]);
      break;
    case ChainKind::Event:
      AppendEventLine(out, r.events[i]);
      break;
  }
}

ChainResult ComputeChain(const ChainRecords& r) {
  ChainResult c;
  c.h0 = ChainStart(r.header);
  c.order.reserve(r.values.size() + r.blocks.size() + r.events.size());
  for (std::size_t i = 0; i < r.values.size(); ++i)
    c.order.push_back({ChainKind::Value, static_cast<std::int32_t>(i), r.values[i].TimeStamp});
  for (std::size_t i = 0; i < r.blocks.size(); ++i)
    c.order.push_back({ChainKind::Block, static_cast<std::int32_t>(i), r.blocks[i].ende});
  for (std::size_t i = 0; i < r.events.size(); ++i)
    c.order.push_back({ChainKind::Event, static_cast<std::int32_t>(i), r.events[i].zeitpunkt});
  // Each kind is already in its stored order; a merge by time is usually
  // all a sort has to do.
  std::stable_sort(c.order.begin(), c.order.end(), ChainBefore);
  c.heads.reserve(c.order.size());
  std::string line;
  Digest h = c.h0;
  for (const ChainEntry& e : c.order) {
    line.clear();
    AppendLine(line, r, e);
    h = ChainStep(h, line);
    c.heads.push_back(h);
  }
  return c;
}

std::string ChainHeadLine(std::int64_t i, const Digest& head) {
  std::string out = "Chain ";
  Num(out, i);
  out += ": " + ToHex(head).substr(0, 16);
  return out;
}

}  // namespace sv::signing
