// Level graph redraw costs for a 24-hour run at 10 s per value (8,640
// values, 48 blocks of 30 minutes) into a 1920 x 1080-class image: the
// main window's following view (one value per pixel), the whole run at the
// plot's width (every value visited), the document style as the protocol
// viewer draws it, and the rules alone without painting.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>

#include "app/ui/graph/TLeqGrafik.h"
#include "data/TDaten.h"

namespace {

constexpr int kValues = 8640;
constexpr int kInterval = 10;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void Fill(sv::TDaten& d) {
  d.SetDrawInterval(kInterval);
  d.SetGraRange(100);
  d.SetGraGap(140);
  d.SetMaxLEQ(99);
  d.SetMaxPeak(135);
  d.SetLEQDauer(1800);
  const sv::TDateTime start = sv::EncodeDate(2026, 12, 15) + sv::EncodeTime(12, 0, 0, 0);
  d.SetStartTime(start);
  for (int i = 0; i < kValues; ++i) {
    sv::TSaveIT5 v;
    v.id = i + 1;
    v.TimeStamp = start + (i + 1) * kInterval / 86400.0;
    v.Leq = 85 + 10 * std::sin(i / 300.0) + (i % 180) / 30.0;
    v.LeqK = 88 + 8 * std::sin(i / 40.0);
    v.Peak = 118 + 12 * std::fabs(std::sin(i / 17.0));
    d.AddWert(v);
  }
  for (int b = 0; b < 48; ++b) {
    sv::TBlockDaten5 blk;
    blk.id = b + 1;
    blk.start = start + b * 1800 / 86400.0;
    d.AddBlock(blk);
  }
}

sv::TDaten& Run() {
  static sv::TDaten d;
  static const bool filled = (Fill(d), true);
  (void)filled;
  return d;
}

void Redraw(benchmark::State& state, sv::GraphStyle style, bool drawAll) {
  sv::TLeqGrafik g(sv::GraphClock::Fixed(0));
  g.setWidth(2);
  QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  sv::LeqGraphView v;
  v.style = style;
  v.drawAll = drawAll;
  v.useAnt = true;
  v.showLeqP = style == sv::GraphStyle::Window;
  for (auto _ : state) {
    QPainter p(&img);
    benchmark::DoNotOptimize(g.Draw(p, QRectF(0, 0, kWidth, kHeight), Run(), v));
  }
  state.counters["values"] = kValues;
}

void BM_WindowFollowing(benchmark::State& s) {
  Redraw(s, sv::GraphStyle::Window, false);
}
void BM_WindowWholeRun(benchmark::State& s) {
  Redraw(s, sv::GraphStyle::Window, true);
}
void BM_DocumentWholeRun(benchmark::State& s) {
  Redraw(s, sv::GraphStyle::Document, true);
}

void BM_LayoutOnly(benchmark::State& state) {
  sv::LeqGraphModel m(sv::GraphClock::Fixed(0));
  const sv::TDatenSnapshot snap = Run().Snapshot(0, -1, Run().GetNumBlocks() - 1, 1);
  sv::GraphRequest r;
  r.width = kWidth;
  r.height = kHeight;
  r.marginLeft = 40;
  r.marginTop = 12;
  r.useAnt = true;
  r.showLeqP = true;
  for (auto _ : state) benchmark::DoNotOptimize(m.Layout(snap, r));
}

BENCHMARK(BM_WindowFollowing)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_WindowWholeRun)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_DocumentWholeRun)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_LayoutOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  // Fonts need a GUI application; no window is shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
