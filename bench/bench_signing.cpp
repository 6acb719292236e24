// Signing costs for a 24-hour run at one value per second (86 400 values,
// 48 blocks of 30 minutes, 200 events): signing the saved file (read, hash,
// chain recomputed, signature written), checking it, and the live chain's
// cost per stored record on the main thread (never in the calculation tick).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/TDaten.h"
#include "signing/LiveChain.h"
#include "signing/Signer.h"
#include "signing/Verifier.h"

namespace {

constexpr int kValues = 86400;
constexpr int kBlocks = 48;
constexpr int kEvents = 200;
constexpr double kStart = 46158.5;

std::filesystem::path Folder() {
  static const std::filesystem::path dir = [] {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "sv-bench-signing-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

sv::TSaveIT5 Value(int i) {
  sv::TSaveIT5 v;
  v.id = i;
  v.TimeStamp = kStart + i / 86400.0;
  v.Leq = 90 + (i % 7) * 0.37;
  v.LeqK = 92 + (i % 5) * 0.41;
  v.Peak = 120 + (i % 11) * 0.53;
  return v;
}

sv::TBlockDaten5 Block(int i) {
  sv::TBlockDaten5 b;
  b.id = i;
  b.start = kStart + (i - 1) / 48.0;
  b.ende = kStart + i / 48.0 + 0.01 / 86400.0;
  b.leq = 95.5 + i * 0.01;
  b.dBCMax = 128.25;
  b.remark.SetUtf8("---");
  return b;
}

sv::TSMS Event(int i) {
  sv::TSMS e;
  e.zeitpunkt = kStart + (i * 431 + 7) / 86400.0 + 0.012 / 86400.0;
  e.meldung.SetUtf8(i % 2 == 0 ? "Exceed LCpeak" : "Fall below LCpeak");
  return e;
}

const std::filesystem::path& SavedRun() {
  static const std::filesystem::path file = [] {
    sv::TDaten d;
    d.SetStartTime(kStart);
    for (int i = 1; i <= kValues; ++i) d.AddWert(Value(i));
    for (int i = 1; i <= kBlocks; ++i) d.AddBlock(Block(i));
    for (int i = 0; i < kEvents; ++i) d.AddSmsRecord(Event(i));
    d.SetStopTime(kStart + 1.0);
    const auto f = Folder() / "day.svm";
    if (!d.SaveToFile(f)) std::abort();
    return f;
  }();
  return file;
}

void BM_Sign24h(benchmark::State& state) {
  sv::signing::SignRequest r;
  r.file = SavedRun();
  r.origin = sv::signing::SignOrigin::Program;
  r.keyFolder = Folder() / "config";
  for (auto _ : state) {
    const sv::signing::SignResult s = sv::signing::SignMeasurementFile(r);
    if (!s.ok) state.SkipWithError(s.error.c_str());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(r.file)));
}
BENCHMARK(BM_Sign24h)->Unit(benchmark::kMillisecond);

void BM_Verify24h(benchmark::State& state) {
  sv::signing::SignRequest r;
  r.file = SavedRun();
  r.keyFolder = Folder() / "config";
  if (!sv::signing::SignMeasurementFile(r).ok) state.SkipWithError("signing failed");
  sv::signing::VerifyOptions o;
  o.file = r.file;
  for (auto _ : state) {
    const auto report = sv::signing::VerifyMeasurementFile(o);
    if (report.exitCode != 0) state.SkipWithError(report.verdict.c_str());
  }
}
BENCHMARK(BM_Verify24h)->Unit(benchmark::kMillisecond);

// One stored value chained live, as the run's bookkeeping does after the
// value is appended to the record.
void BM_LiveChainPerValue(benchmark::State& state) {
  sv::TsaveItHeader9 h;
  h.Start = kStart;
  sv::signing::LiveChain chain(h);
  int i = 0;
  for (auto _ : state) {
    chain.AddValue(Value(++i));
    benchmark::DoNotOptimize(chain.head());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveChainPerValue);

}  // namespace

BENCHMARK_MAIN();
