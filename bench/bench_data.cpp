// Measurement-file and crash-backup costs for a long run: saving and
// loading a 24-hour measurement at one value per second (86 400 values,
// 48 blocks of 30 minutes), and one crash-backup call (header, one new value)
// on such a record.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/TDaten.h"

namespace {

constexpr int kValues = 86400;
constexpr int kBlocks = 48;

std::filesystem::path Folder() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sv-bench-data-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

void Fill(sv::TDaten& d, int values) {
  for (int i = 1; i <= values; ++i) {
    sv::TSaveIT5 v;
    v.id = i;
    v.TimeStamp = 45000.0 + i / 86400.0;
    v.Leq = 90 + i % 7;
    v.LeqK = 92 + i % 5;
    v.Peak = 120 + i % 11;
    d.AddWert(v);
  }
  for (int i = 1; i <= kBlocks; ++i) {
    sv::TBlockDaten5 b;
    b.id = i;
    b.leq = 95.5;
    d.AddBlock(b);
  }
}

void BM_SaveToFile24h(benchmark::State& state) {
  sv::TDaten d;
  Fill(d, kValues);
  const auto file = Folder() / "save.svm";
  for (auto _ : state) {
    if (!d.SaveToFile(file)) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_SaveToFile24h)->Unit(benchmark::kMillisecond);

void BM_LoadFromFile24h(benchmark::State& state) {
  sv::TDaten d;
  Fill(d, kValues);
  const auto file = Folder() / "load.svm";
  if (!d.SaveToFile(file)) state.SkipWithError("save failed");
  for (auto _ : state) {
    sv::TDaten back;
    if (!back.LoadFromFile(file, false)) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_LoadFromFile24h)->Unit(benchmark::kMillisecond);

// One call of the per-interval backup late in a 24-hour run: one new value,
// the header; values and blocks alternate between their two files.
void BM_SecSaveLateInRun(benchmark::State& state) {
  sv::TDaten d;
  const auto dir = Folder() / "backup";
  std::filesystem::create_directories(dir);
  d.StartMessung(dir);
  Fill(d, kValues);
  d.SecSave(true);
  d.SecSave(true);
  int n = kValues;
  for (auto _ : state) {
    sv::TSaveIT5 v;
    v.id = ++n;
    v.TimeStamp = 45000.0 + n / 86400.0;
    v.Leq = 90;
    v.LeqK = 91;
    v.Peak = 120;
    d.AddWert(v);
    if (!d.SecSave(true)) state.SkipWithError("backup failed");
  }
}
BENCHMARK(BM_SecSaveLateInRun)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
