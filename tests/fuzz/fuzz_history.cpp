// libFuzzer target for the history reader and the judge. The first input
// byte picks how the rest is used: as a whole file, or as a patch over a
// valid history (optionally cut short), so that SQLite's pages, the run
// keys and the seconds all meet near-valid damage. Whatever reads as a
// history is judged with every built-in rule and fed to the live
// allowances.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "history/HistoryFile.h"
#include "history/HistoryReader.h"
#include "history/HistoryWriter.h"
#include "history/TimeZoneRules.h"
#include "regulations/AllowanceCalculator.h"
#include "regulations/BuiltInRules.h"
#include "regulations/RegulationJudge.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own for the inputs, removed when the fuzzer ends.
struct Scratch {
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "sv-fuzz-history.XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

const fs::path& Folder() {
  static const Scratch scratch;
  return scratch.path;
}

std::vector<std::uint8_t> BaseFile() {
  const fs::path p = Folder() / "base.sqlite";
  sv::history::HistoryRunInfo info;
  info.timezone = "Europe/Berlin";
  info.start = "2026-06-01T20:00:00+02:00";
  info.korrLeqDb = -1;
  info.korrPeakDb = 0.5;
  auto w = sv::history::HistoryWriter::Create(p, info);
  if (!w) std::abort();
  for (int i = 0; i < 40; ++i) {
    sv::history::HistoryRow r;
    r.t = 1780336800 + i + (i > 30 ? 5 : 0);
    r.la = 95 + i % 7;
    r.lc = 100;
    r.lz = i % 5 == 0 ? std::optional<double>() : 102.0;
    r.lcpeak = 125 + i % 3;
    r.lafMax = 99;
    r.clipped = i % 2;
    (*w)->Append(r);
  }
  if (!(*w)->Close()) std::abort();
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> base = BaseFile();
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  ++data;
  --size;
  std::vector<std::uint8_t> file;
  if (mode % 3 == 0) {
    file.assign(data, data + size);
  } else {
    file = base;
    std::size_t at = 0, len = file.size();
    if (size >= 4) {
      at = (static_cast<std::size_t>(data[0]) | (data[1] << 8)) * (mode % 3 == 1 ? 1 : 7) %
           file.size();
      len = (static_cast<std::size_t>(data[2]) | (data[3] << 8)) * 4;
      data += 4;
      size -= 4;
    }
    for (std::size_t i = 0; i < size && at + i < file.size(); ++i) file[at + i] = data[i];
    if (mode & 0x80) file.resize(std::min(len, file.size()));
  }
  const fs::path p = Folder() / "input.sqlite";
  (void)sv::history::RemoveHistoryFile(p);
  {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
  }
  auto reader = sv::history::HistoryReader::Open(p);
  if (reader) {
    auto seconds = reader->ReadSeconds();
    if (seconds) {
      auto zone = sv::history::TimeZoneRules::Load(reader->Run().timezone);
      if (!zone) __builtin_trap();  // the reader vouched for it
      const sv::regulations::RegulationJudge judge(*seconds, reader->Run(), *zone);
      for (const auto& rule : sv::regulations::BuiltInRules()) (void)judge.Judge(rule);
      sv::regulations::AllowanceCalculator live(sv::regulations::BuiltInRules(),
                                                reader->Run().korrLeqDb, reader->Run().korrPeakDb,
                                                *zone);
      for (const auto& s : *seconds) live.Feed(s);
    }
  }
  (void)sv::history::RemoveHistoryFile(p);
  return 0;
}
