#include "tests/signing/SigningFixtures.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "signing/Encoding.h"

namespace sv::test {

TDateTime LocalAt(int y, int mo, int d, int h, int mi, int s, int ms) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

std::vector<StoredRecord> RunRecords(int minutes, double leqOffset) {
  std::vector<StoredRecord> out;
  const TDateTime start = LocalAt(2026, 5, 16, 20, 0, 0);
  const double minute = 60.0 / kSecondsPerDay;
  int blocks = 0;
  for (int m = 1; m <= minutes; ++m) {
    const TDateTime t = start + m * minute;
    TSaveIT5 v;
    v.id = m;
    v.TimeStamp = t;
    v.Leq = 90.0 + (m % 7) * 0.5 + leqOffset;
    v.LeqK = v.Leq + 3.25;
    v.Peak = 120.0 + (m % 5);
    v.ClipCount = m % 11 == 0 ? 96 : 0;
    // A limit event: stamped when the main thread handles it, a little after
    // the tick, and stored before the tick's value.
    if (m % 4 == 0) {
      StoredRecord e{StoredRecord::Event, {}, {}, {}};
      e.event.zeitpunkt = t + 0.012 / kSecondsPerDay;
      e.event.meldung.SetUtf8(m % 8 == 0 ? "Fall below LCpeak" : "Exceed LCpeak");
      out.push_back(e);
    }
    // A block closes in the same tick as the value; it is posted first.
    if (m % 10 == 0) {
      StoredRecord b{StoredRecord::Block, {}, {}, {}};
      b.block.id = ++blocks;
      b.block.currentCount = blocks;
      b.block.start = start + (m - 10) * minute + (blocks > 1 ? 0.01 / kSecondsPerDay : 0);
      b.block.ende = t + 0.01 / kSecondsPerDay;
      b.block.leq = 93.5 + blocks * 0.1 + leqOffset;
      b.block.dBCMax = 124.0;
      b.block.maxTime = t - 30.0 / kSecondsPerDay;
      b.block.remark.SetUtf8("---");
      out.push_back(b);
    }
    StoredRecord r{StoredRecord::Value, v, {}, {}};
    out.push_back(r);
  }
  return out;
}

TsaveItHeader9 RunHeader() {
  TDaten d;
  d.SetVeranstaltung("Stadtfest");
  d.SetStartTime(LocalAt(2026, 5, 16, 20, 0, 0));
  d.SetStopTime(LocalAt(2026, 5, 16, 20, 0, 0));
  d.SetVorschrift("DIN 15905-5");
  d.SetMaxLEQ(99);
  d.SetMaxPeak(135);
  d.SetForceProt(1, 2, 1);
  d.SetCalArt(0);
  d.SetCalTimeVor(LocalAt(2026, 5, 16, 19, 30, 0));
  d.SetCalValVor(114.2);
  d.SetCalTimeNach(LocalAt(2026, 5, 16, 23, 10, 0));
  d.SetCalValNach(114.0);
  d.SetSVVersion(CurrentSvVersion());
  return d.GetHeader();
}

void FillRun(TDaten& d, const TsaveItHeader9& header, const std::vector<StoredRecord>& records) {
  d.SetHeader(header);
  TDateTime stop = header.Start;
  for (const StoredRecord& r : records) {
    switch (r.kind) {
      case StoredRecord::Value:
        d.AddWert(r.value);
        stop = r.value.TimeStamp;
        break;
      case StoredRecord::Block:
        d.AddBlock(r.block);
        break;
      case StoredRecord::Event:
        d.AddSmsRecord(r.event);
        break;
    }
  }
  d.SetStopTime(stop);
}

std::string WitnessText(const TsaveItHeader9& header, const std::vector<StoredRecord>& records) {
  signing::LiveChain chain(header);
  std::string text = "# heads noted during the run\n";
  auto take = [&] {
    for (const auto& h : chain.TakeBlockHeads())
      text += std::to_string(h.i) + " " + signing::ToHex(h.head).substr(0, 16) + "\n";
  };
  for (const StoredRecord& r : records) {
    switch (r.kind) {
      case StoredRecord::Value:
        chain.AddValue(r.value);
        break;
      case StoredRecord::Block:
        chain.AddBlock(r.block);
        break;
      case StoredRecord::Event:
        chain.AddEvent(r.event);
        break;
    }
    take();
  }
  chain.Finish();
  take();
  return text;
}

Shell RunShell(const std::string& command) {
  Shell s;
  FILE* p = ::popen(("{ " + command + "\n} 2>&1").c_str(), "r");
  if (p == nullptr) return s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) s.out.append(buf, n);
  const int st = ::pclose(p);
  s.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return s;
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool HaveOpenSsl() {
  return RunShell("openssl version").exitCode == 0;
}

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::error_code ec;
  std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add, ec);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void FlipByte(const std::filesystem::path& file, std::size_t offset) {
  std::string bytes = ReadText(file);
  bytes.at(offset) = static_cast<char>(bytes.at(offset) ^ 0x01);
  WriteText(file, bytes);
}

}  // namespace sv::test
