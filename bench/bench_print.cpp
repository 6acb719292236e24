// The printed protocol of a 24-hour run (8,640 values every 10 s, a block
// every 30 minutes) with all three parts, rendered to a PDF file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "app/ui/ProgramFonts.h"
#include "app/ui/report/TProtocolPrint.h"
#include "data/TDaten.h"
#include "texts/LangText.h"

namespace {

// The run as the print gets it: written to a measurement file and read
// back (a record only filled in memory has no protocol).
sv::TDaten& DayLongRun() {
  static sv::TDaten loaded;
  if (loaded.Loaded()) return loaded;
  sv::TDaten d;
  const sv::TDateTime start = sv::EncodeDate(2026, 7, 4) + sv::EncodeTime(12, 0, 0, 0);
  d.SetVeranstaltung("Festival, 24 Stunden");
  d.SetUnterzeichner("Jana Weber");
  d.SetNKS(1);
  d.SetMaxLEQ(99);
  d.SetMaxPeak(135);
  d.SetLEQDauer(1800);
  d.SetLEQKurzDauer(10);
  d.SetDrawInterval(10);
  d.SetStartTime(start);
  d.SetStopTime(start + 1.0);
  d.SetShowLeq(true);
  d.SetShowLeqK(true);
  d.SetShowPeak(true);
  for (int i = 0; i < 8640; ++i) {
    sv::TSaveIT5 w;
    w.id = i + 1;
    w.TimeStamp = start + (i + 1) * 10 / 86400.0;
    w.Leq = 90 + (i % 23) * 0.5;
    w.LeqK = w.Leq + 2;
    w.Peak = 120 + (i % 17);
    d.AddWert(w);
  }
  for (int b = 0; b < 48; ++b) {
    sv::TBlockDaten5 block;
    block.id = b + 1;
    block.start = start + b / 48.0;
    block.ende = start + (b + 1) / 48.0;
    block.leq = 95 + (b % 5);
    block.dBCMax = 130;
    d.AddBlock(block);
  }
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "sv_bench_print.svm";
  if (!d.SaveToFile(file).ok() || !loaded.LoadFromFile(file, false).ok() || !loaded.Loaded())
    std::abort();
  std::filesystem::remove(file);
  return loaded;
}

void BM_PrintDayLongRunToPdf(benchmark::State& state) {
  sv::TDaten& d = DayLongRun();
  sv::PrintChoices choices = sv::DefaultPrintChoices(d, sv::kLangGerman);
  sv::SwitchPart(choices.values, choices.valueQuantities, true);
  sv::SwitchPart(choices.graph, choices.graphQuantities, true);
  choices.markOverruns = true;
  const std::string pdf = (std::filesystem::temp_directory_path() / "sv_bench_print.pdf").string();
  for (auto _ : state) {
    const std::string error = sv::PrintProtocolToPdf(d, choices, "festival.svm", pdf);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  std::filesystem::remove(pdf);
}
BENCHMARK(BM_PrintDayLongRunToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  sv::InstallFontSubstitutes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
