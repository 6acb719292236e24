// The main display's painting at 1920x1080: the whole client area with the
// level graph of a 24-hour run (8,640 values) as after a resize or a layout
// switch, the graph's bitmap drawn anew, and the upper fields as at a
// live-value repaint that changed them. Run with QT_QPA_PLATFORM=offscreen
// (set here when unset).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "app/core/MainDisplayLayout.h"
#include "app/core/MainDisplayState.h"
#include "app/ui/ProgramFonts.h"
#include "app/ui/display/TMainDisplay.h"
#include "app/ui/display/TTextLine.h"
#include "app/ui/display/TValueFields.h"
#include "app/ui/graph/TGraphPanel.h"
#include "data/TDaten.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"

namespace {

using namespace sv;

MainDisplayState RunState(double leq) {
  MainDisplayState s;
  s.inputs.decimals = 1;
  s.inputs.decimalSeparator = ',';
  s.inputs.realLeqLimit = RealThreshold(99, 1);
  s.inputs.realLeqWarn = RealThreshold(95, 1);
  s.inputs.leqWarnInteger = 95;
  s.inputs.limitEnergyPercent = std::pow(10.0, 9.9) / 100.0;
  s.inputs.fixedRaster = true;
  s.inputs.running = true;
  s.inputs.leqFactor = 0.4;
  s.inputs.leq = leq;
  s.inputs.leqK = leq + 1.3;
  s.inputs.expected = leq + 0.6;
  s.captions.measuring = true;
  s.meters = {0.5, 0, 0.2, 0, false, true};
  s.peaks.currentPeak = 0.5;
  s.peaks.peakHeadroom = 130;
  s.peaks.currentCaption = "LCpeak(Current)";
  s.format = FormatSettings::German();
  return s;
}

// A 24-hour run at 10 s a value in 30-minute intervals.
void FillRun(TDaten& d) {
  d.SetDrawInterval(10);
  d.SetGraRange(80);
  d.SetGraGap(140);
  d.SetMaxLEQ(99);
  d.SetMaxPeak(135);
  d.SetLEQDauer(1800);
  const TDateTime start = EncodeDate(2026, 12, 15) + EncodeTime(12, 0, 0, 0);
  d.SetStartTime(start);
  for (int i = 0; i < 8640; ++i) {
    TSaveIT5 v;
    v.id = i + 1;
    v.TimeStamp = start + (i + 1) * 10 / 86400.0;
    v.Leq = 85 + 10 * std::sin(i / 300.0) + (i % 180) / 30.0;
    v.LeqK = 88 + 8 * std::sin(i / 40.0);
    v.Peak = 118 + 12 * std::fabs(std::sin(i / 17.0));
    d.AddWert(v);
  }
}

struct Fixture {
  Fixture() {
    FillRun(record);
    display.SetFontFamily(ResolveFontFamily(QStringLiteral("Verdana")));
    display.SetDisplayColors(true);
    graph = new TGraphPanel();
    TGraphPanel::Sources src;
    src.anzeige = &record;
    src.settings = &settings;
    src.running = [] { return true; };
    graph->Attach(src);
    graph->SetDayLayout(true);
    graph->SetReadOut(display.Readout());
    display.SetGraphWidget(graph, true);
    display.resize(1920, 1080);
    graph->SetStripWidth(display.StripWidth());
    display.show();
    const MainDisplayState s = RunState(97.0);
    display.RepaintUpper(s, true);
    display.RepaintLower(s);
    display.LayoutMeters(s);
    display.RepaintMeters(s);
    display.RepaintClock(s, "21:15:00");
    Pump();
  }
  void Pump() {
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
  }
  TDaten record;
  ProgramSettings settings;
  TMainDisplay display;
  TGraphPanel* graph = nullptr;
  QImage image{1920, 1080, QImage::Format_ARGB32_Premultiplied};
};

void BM_FullWindowRepaint(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    QPainter p(&f.image);
    f.display.render(&p);
    benchmark::DoNotOptimize(f.image.constBits());
  }
  state.SetLabel("1920x1080, day, warning, graph of 8640 values");
}
BENCHMARK(BM_FullWindowRepaint)->Unit(benchmark::kMillisecond);

// A stored value arrived: the graph's bitmap is drawn anew (code 2) and
// copied to the screen with the window.
void BM_GraphRedrawAndRepaint(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    f.graph->Redraw();
    QPainter p(&f.image);
    f.display.render(&p);
    benchmark::DoNotOptimize(f.image.constBits());
  }
  state.SetLabel("1920x1080, following, 8640 values");
}
BENCHMARK(BM_GraphRedrawAndRepaint)->Unit(benchmark::kMillisecond);

// Each part of the window alone, to see where the time of a full repaint
// goes.
void BM_PartRepaint(benchmark::State& state) {
  static const char* const kParts[] = {"pTop",  "pbMitte",      "pbVU",    "memoLog",
                                       "pbUhr", "pbSpaceRight", "pbGrafik"};
  Fixture f;
  QWidget* part = f.display.findChild<QWidget*>(QLatin1String(kParts[state.range(0)]));
  for (auto _ : state) {
    QPainter p(&f.image);
    part->render(&p);
    benchmark::DoNotOptimize(f.image.constBits());
  }
  state.SetLabel(kParts[state.range(0)]);
}
BENCHMARK(BM_PartRepaint)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// A new Leq every time: the top field's text changes and it alone is drawn.
void BM_UpperFieldRepaint(benchmark::State& state) {
  Fixture f;
  TValueFields* top = f.display.UpperFields();
  const QRect field = ToQRect(top->FieldRect(0));
  QImage image(top->size(), QImage::Format_ARGB32_Premultiplied);
  double leq = 97.0;
  for (auto _ : state) {
    leq = leq > 98.5 ? 97.0 : leq + 0.1;
    f.display.RepaintUpper(RunState(leq), false);
    QPainter p(&image);
    top->render(&p, field.topLeft(), QRegion(field));
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_UpperFieldRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallFontSubstitutes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
