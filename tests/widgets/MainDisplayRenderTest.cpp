#include <gtest/gtest.h>

#include <array>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

#include "app/core/MainDisplayLayout.h"
#include "app/core/MainDisplayState.h"
#include "app/core/NoiseControl.h"
#include "app/ui/ProgramFonts.h"
#include "app/ui/display/TMainDisplay.h"
#include "app/ui/display/TMeterBox.h"
#include "app/ui/display/TStatusPanel.h"
#include "app/ui/display/TTextLine.h"
#include "app/ui/display/TValueFields.h"
#include "app/ui/graph/TGraphPanel.h"
#include "data/TDaten.h"
#include "platform/MainCommand.h"
#include "tests/support/ScopedLocale.h"
#include "texts/LangText.h"

namespace sv {
namespace {

QString ScreenshotDir() {
  const QByteArray env = qgetenv("SV_SCREENSHOT_DIR");
  const QString dir =
      env.isEmpty() ? QStringLiteral(SV_SCREENSHOT_DIR) : QString::fromLocal8Bit(env);
  QDir().mkpath(dir);
  return dir;
}

enum class RunState { Idle, Warning, Over };

// A state as the session would give it: limit 99, warning 95, no decimals,
// a decimal comma, fixed 30-minute windows.
MainDisplayState StateOf(RunState run) {
  MainDisplayState s;
  DisplayInputs& in = s.inputs;
  in.decimals = 0;
  in.decimalSeparator = ',';
  in.unit = "dB(A)";
  in.realLeqLimit = RealThreshold(99, 0);
  in.realLeqWarn = RealThreshold(95, 0);
  in.leqWarnInteger = 95;
  in.limitEnergyPercent = std::pow(10.0, 9.9) / 100.0;
  in.fixedRaster = true;
  in.running = run != RunState::Idle;
  in.leqFactor = 0.4;
  in.leqK = run == RunState::Over ? 104.2 : run == RunState::Warning ? 96.2 : 88.3;
  in.leq = run == RunState::Over ? 101.4 : 97.0;
  in.expected = run == RunState::Over ? 103.0 : 97.6;
  s.captions.measuring = in.running;
  s.captions.leqFactor = in.leqFactor;
  s.captions.sekFertig = 10;
  s.meters = {run == RunState::Over ? 1.0 : 0.5, 0, 0.2, 0, false, true};
  s.peaks.currentPeak = 0.5;
  s.peaks.peakHeadroom = 130;
  s.peaks.currentCaption = "LCpeak(Current)";
  s.peaks.intervalPanel = in.running;
  s.peaks.intervalPeakDb = run == RunState::Over ? 136.2 : 128.0;
  s.peaks.intervalPeakTime = EncodeDate(2026, 12, 15) + EncodeTime(21, 3, 4);
  s.peaks.runPanel = in.running;
  s.peaks.runPeakDb = s.peaks.intervalPeakDb;
  s.peaks.runPeakTime = s.peaks.intervalPeakTime;
  s.nowLocal = EncodeDate(2026, 12, 15) + EncodeTime(21, 15, 0);
  s.format = FormatSettings::German();
  return s;
}

// Two hours of a fixed-raster run at 10 s a value, limit 99 and 135: the
// Leq climbs to `leqEnd` within each 30-minute interval, the short-term Leq
// and the peak around it.
void FillRun(TDaten& d, RunState run) {
  d.SetDrawInterval(10);
  d.SetGraRange(80);
  d.SetGraGap(140);
  d.SetMaxLEQ(99);
  d.SetMaxPeak(135);
  d.SetLEQDauer(1800);
  const TDateTime start = EncodeDate(2026, 12, 15) + EncodeTime(19, 15, 0);
  d.SetStartTime(start);
  if (run == RunState::Idle) return;
  const double leqEnd = run == RunState::Over ? 101.4 : 97.0;
  for (int i = 0; i < 720; ++i) {
    TSaveIT5 v;
    v.id = i + 1;
    v.TimeStamp = start + (i + 1) * 10.0 / 86400.0;
    const double inInterval = (i % 180 + 1) / 180.0;
    v.Leq = leqEnd - 6 + 6 * inInterval;
    v.LeqK = v.Leq + 3 * std::sin(i / 7.0);
    v.Peak = v.LeqK + 25 + 6 * std::sin(i / 3.0);
    d.AddWert(v);
  }
}

void Show(TMainDisplay& d, const MainDisplayState& s) {
  d.RepaintUpper(s, true);
  d.RepaintLower(s);
  d.LayoutMeters(s);
  d.RepaintMeters(s);
  d.RepaintClock(s, "21:15:00");
  d.SetSoundLine(QStringLiteral("Input Channel (Mic): Null Audio, Left Channel"));
  d.SetReadout(QStringLiteral("15.12.2026 21:14:30, LAeq30min: 97dB(A), LAeq10s: 96dB(A)"));
  d.LogMemo()->setPlainText(QStringLiteral("Measurement started 15.12.2026 20:00:00"));
}

QColor Px(const QImage& img, int x, int y) {
  return img.pixelColor(x, y);
}

QColor Q(const Rgb& c) {
  return QColor(c.r, c.g, c.b);
}

// Pixels of `img` inside `r` that have exactly colour `c`.
int Count(const QImage& img, const QRect& r, const QColor& c) {
  int n = 0;
  const QRgb want = c.rgb();
  for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
    for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
      if (img.pixel(x, y) == want) ++n;
  return n;
}

class MainDisplayRender : public test::GermanLocaleTest {
 protected:
  static void SetUpTestSuite() { InstallFontSubstitutes(); }
  void SetUp() override {
    test::GermanLocaleTest::SetUp();
    SetCurrentLanguage(kLangEnglish);
  }
};

// The whole client area at two window sizes, day and night, idle, warning
// and over the limit: backgrounds, field fills and digit colours where
// they are fixed, and the digits inside their fields.
TEST_F(MainDisplayRender, LayoutsAndStates) {
  struct Case {
    int w, h;
    bool day;
    RunState run;
    const char* name;
  };
  const Case cases[] = {
      {990, 720, true, RunState::Idle, "display_990_day_idle"},
      {990, 720, true, RunState::Warning, "display_990_day_warning"},
      {990, 720, true, RunState::Over, "display_990_day_over"},
      {990, 720, false, RunState::Idle, "display_990_night_idle"},
      {990, 720, false, RunState::Warning, "display_990_night_warning"},
      {990, 720, false, RunState::Over, "display_990_night_over"},
      {1920, 1080, true, RunState::Idle, "display_1920_day_idle"},
      {1920, 1080, true, RunState::Warning, "display_1920_day_warning"},
      {1920, 1080, true, RunState::Over, "display_1920_day_over"},
      {1920, 1080, false, RunState::Idle, "display_1920_night_idle"},
      {1920, 1080, false, RunState::Warning, "display_1920_night_warning"},
      {1920, 1080, false, RunState::Over, "display_1920_night_over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMainDisplay d;
    d.SetFontFamily(ResolveFontFamily(QStringLiteral("Verdana")));
    d.SetDisplayColors(c.day);
    // The level graph of the run in its place, the read-out beside its
    // buttons, as the program window has them.
    TDaten record;
    FillRun(record, c.run);
    ProgramSettings settings;
    settings.drawMark = c.run == RunState::Over;
    auto* graph = new TGraphPanel();
    TGraphPanel::Sources src;
    src.anzeige = &record;
    src.settings = &settings;
    src.running = [run = c.run] { return run != RunState::Idle; };
    graph->Attach(src);
    graph->SetDayLayout(c.day);
    graph->SetReadOut(d.Readout());
    d.SetGraphWidget(graph, true);
    d.resize(c.w, c.h);
    graph->SetStripWidth(d.StripWidth());
    const MainDisplayState s = StateOf(c.run);
    Show(d, s);
    // Laid out as shown; the graph draws on its own.
    d.show();
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
    const QImage img = d.grab().toImage();
    EXPECT_TRUE(img.save(ScreenshotDir() + "/" + c.name + ".png"));

    const DisplayColors colours = LayoutColors(c.day);
    const MainWindowLayout l = ComputeMainWindowLayout(c.w, c.h, 1.0, false);
    // The margin left of the fields and the strip are background.
    EXPECT_EQ(Px(img, 3, l.top.h / 2), Q(colours.background));
    EXPECT_EQ(Px(img, l.strip.x + 2, 5), Q(colours.background));

    TValueFields* top = d.UpperFields();
    TValueFields* low = d.LowerFields();
    const int expectedTop = c.run == RunState::Idle ? 0 : c.run == RunState::Warning ? 2 : 3;
    const int expectedMiddle = c.run == RunState::Idle ? 1 : c.run == RunState::Warning ? 2 : 3;
    EXPECT_EQ(top->Drawn(0).colorClass, expectedTop);
    EXPECT_EQ(top->Drawn(1).colorClass, expectedMiddle);
    for (int i = 0; i < 2; ++i) {
      const int cls = i == 0 ? expectedTop : expectedMiddle;
      const FieldPaint paint = FieldColors(cls, c.day);
      const QRect field = ToQRect(top->FieldRect(i)).translated(top->pos());
      // Just inside the frame: the field's fill.
      EXPECT_EQ(Px(img, field.left() + 3, field.top() + 3), Q(paint.fill)) << i;
      // The digits in their colour, and wholly inside their field.
      const QRect text = top->ValueTextRect(i).translated(top->pos());
      EXPECT_TRUE(field.contains(text)) << i;
      EXPECT_GT(Count(img, text, Q(paint.digits)), text.width() * text.height() / 20) << i;
    }
    for (int i = 0; i < 2; ++i) {
      const QRect field = ToQRect(low->FieldRect(i)).translated(low->pos());
      EXPECT_TRUE(field.contains(low->ValueTextRect(i).translated(low->pos()))) << i;
    }
    // Outlines: 2 pixels round the large digits of a box this wide, 1 round
    // the lower ones.
    EXPECT_EQ(top->OutlinePixels(), 2);
    EXPECT_EQ(low->OutlinePixels(), 1);
    // Every field framed in the frame colour, "---" ones too.
    const QRect topField = ToQRect(top->FieldRect(0)).translated(top->pos());
    EXPECT_EQ(Px(img, topField.left(), topField.center().y()), Q(colours.frame));
    // During a fixed-raster run the top field's progress bar is filled from
    // the bottom to the elapsed 40 %.
    if (c.run != RunState::Idle) {
      const ProgressBarGeometry bar = ProgressBar(top->FieldRect(0), 0.4);
      const QPoint in = ToQRect(bar.fill).center() + top->pos();
      const QPoint above(in.x(), top->pos().y() + bar.fill.y - 5);
      EXPECT_EQ(Px(img, in.x(), in.y()), Q(colours.frame));
      EXPECT_NE(Px(img, above.x(), above.y()), Q(colours.frame));
    }
    if (c.run == RunState::Over) {
      // Over the limit from across a room: the top field is red, filled
      // by day, in the digits by night.
      const QRect field = ToQRect(top->FieldRect(0)).translated(top->pos());
      const int red = Count(img, field, QColor(255, 0, 0));
      EXPECT_GT(red, field.width() * field.height() * (c.day ? 6 : 1) / 10);
    }
    // The graph starts under the fields, its curves drawn during a run: the
    // Leq's green, and the limit's amber line or band.
    const QRect plot = graph->GraphBox()->geometry().translated(graph->mapTo(&d, QPoint()));
    EXPECT_EQ(graph->mapTo(&d, graph->GraphBox()->pos()).x() + d.StripWidth(),
              top->pos().x() + top->FieldRect(0).x);
    const QRect bitmap = plot.adjusted(d.StripWidth(), 0, 0, 0);
    const QRect aboveLegend = bitmap.adjusted(0, 0, 0, -16);
    EXPECT_EQ(Count(img, aboveLegend, QColor(0, 255, 0)) > 0, c.run != RunState::Idle);
    EXPECT_GT(Count(img, bitmap, QColor(0xEF, 0xB1, 0x18)), 0);
    // Read-out and buttons share the row under the graph.
    EXPECT_EQ(d.Readout()->parentWidget(), graph);
    EXPECT_LT(d.Readout()->geometry().right(),
              graph->Button(GraphButton::Start)->geometry().left());
  }
}

// Crisp at a device pixel ratio of 2: painted at twice the pixels, not
// scaled up (the digits' edges have as many steps as at ratio 1).
// Numbers that are no level to go by yet, for a person to look at: a run's
// short-term window still filling (its field neutral, its caption marked),
// and levels without a calibration of the input (every field neutral, the
// peak panel "CAL"); day and night.
TEST_F(MainDisplayRender, FillingWindowAndNoCalibrationAreNeutral) {
  struct Case {
    bool day;
    bool filling;  // else: no calibration
    const char* name;
  };
  const Case cases[] = {
      {true, true, "display_day_short_window_filling"},
      {false, true, "display_night_short_window_filling"},
      {true, false, "display_day_no_calibration"},
      {false, false, "display_night_no_calibration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMainDisplay d;
    d.SetFontFamily(ResolveFontFamily(QStringLiteral("Verdana")));
    d.SetDisplayColors(c.day);
    d.resize(990, 720);
    MainDisplayState s = StateOf(RunState::Warning);
    if (c.filling) {
      s.inputs.leqKFilling = true;
      s.captions.leqKFilling = true;
      s.captions.sekFertig = 3;
    } else {
      s.inputs.running = s.captions.measuring = false;
      s.inputs.calibrated = false;
      s.peaks.peakHeadroom = 0;
      s.peaks.intervalPanel = s.peaks.runPanel = false;
    }
    Show(d, s);
    d.show();
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
    EXPECT_TRUE(d.grab().toImage().save(ScreenshotDir() + "/" + c.name + ".png"));
    TValueFields* top = d.UpperFields();
    // The middle field shows the short-term Leq.
    EXPECT_EQ(top->Drawn(1).colorClass, 0);
    EXPECT_FALSE(top->Drawn(1).text.isEmpty());
    if (c.filling) {
      EXPECT_TRUE(top->Drawn(1).caption.contains(QStringLiteral("(filling, 3 Seconds)")))
          << top->Drawn(1).caption.toStdString();
      EXPECT_EQ(top->Drawn(0).colorClass, 2);  // the Leq is judged as ever
    } else {
      EXPECT_EQ(top->Drawn(0).colorClass, 0);
    }
  }
}

TEST_F(MainDisplayRender, PaintsAtTheDevicePixelRatio) {
  TMainDisplay d;
  d.SetFontFamily(ResolveFontFamily(QStringLiteral("Verdana")));
  d.SetDisplayColors(true);
  d.resize(990, 720);
  Show(d, StateOf(RunState::Over));
  QImage img(1980, 1440, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(2.0);
  {
    QPainter p(&img);
    d.render(&p);
  }
  EXPECT_TRUE(img.save(ScreenshotDir() + "/display_990_day_over_dpr2.png"));
  TValueFields* top = d.UpperFields();
  const QRect field = ToQRect(top->FieldRect(0)).translated(top->pos());
  EXPECT_EQ(img.pixelColor(2 * field.left() + 6, 2 * field.top() + 6), QColor(255, 0, 0));
  // A scaled-up ratio-1 picture would have every pixel doubled: look for
  // a digit edge that changes within one pair of device pixels.
  const QRect text = top->ValueTextRect(0).translated(top->pos());
  const int y = 2 * text.center().y();
  int oddSteps = 0;
  for (int x = 2 * text.left(); x < 2 * text.right(); x += 2)
    if (img.pixel(x, y) != img.pixel(x + 1, y)) ++oddSteps;
  EXPECT_GT(oddSteps, 0);
}

// Only what changed is repainted: an unchanged field is not redrawn, a
// changed class is, and the progress bar alone moves with its percentage.
TEST_F(MainDisplayRender, RepaintsOnlyWhatChanged) {
  TValueFields f(TValueFields::Kind::Upper);
  f.resize(700, 400);
  TValueFields::Field a{QStringLiteral("97dB(A)"), 2, QStringLiteral("LAeq30min"), true, 0.401};
  EXPECT_TRUE(f.SetField(0, a));
  EXPECT_FALSE(f.SetField(0, a));
  TValueFields::Field sameBar = a;
  sameBar.leqFactor = 0.409;  // still 40 %
  EXPECT_FALSE(f.SetField(0, sameBar));
  TValueFields::Field nextBar = a;
  nextBar.leqFactor = 0.41;
  EXPECT_TRUE(f.SetField(0, nextBar));
  TValueFields::Field over = nextBar;
  over.colorClass = 3;
  EXPECT_TRUE(f.SetField(0, over));
}

// The caption font is fitted to the wider caption when the box is sized
// and again after a change of language, not while a caption counts on.
TEST_F(MainDisplayRender, CaptionFontFollowsTheLanguage) {
  TMainDisplay d;
  d.resize(990, 720);
  TValueFields* top = d.UpperFields();
  auto fitted = [&] {
    (void)d.grab();
    return top->CaptionFontSize();
  };
  const QString shortCaption = QStringLiteral("LAeq30min");
  const QString longCaption =
      QStringLiteral("LAeq30min (Fest), Aktuell: 40 %, ein deutlich längerer Text als zuvor");
  top->SetField(0, {QStringLiteral("97dB(A)"), 2, shortCaption, false, 0});
  top->SetField(1, {QStringLiteral("96dB(A)"), 2, shortCaption, false, 0});
  const int first = fitted();
  top->SetField(0, {QStringLiteral("97dB(A)"), 2, longCaption, false, 0});
  EXPECT_EQ(fitted(), first);
  d.ApplyLanguage();
  EXPECT_LT(fitted(), first);
}

// The peak panels: "CAL" without calibration, the stored peaks only during
// a run, coloured by the peak thresholds.
TEST_F(MainDisplayRender, PeakPanels) {
  TMeterBox box;
  box.resize(249, 250);
  MainDisplayState s = StateOf(RunState::Over);
  s.peaks.realPeakWarn = RealThreshold(130, 0);
  s.peaks.realPeakLimit = RealThreshold(135, 0);
  box.ShowPeakC(s.peaks, 0, s.format);
  EXPECT_EQ(box.PanelShown(0).value, QStringLiteral("124"));
  EXPECT_EQ(box.PanelShown(0).colorClass, 1);
  EXPECT_EQ(box.PanelShown(1).value, QStringLiteral("136"));
  EXPECT_EQ(box.PanelShown(1).colorClass, 3);
  EXPECT_EQ(box.PanelShown(2).caption, QStringLiteral("15.12.2026 21:03:04"));
  s = StateOf(RunState::Idle);
  s.peaks.peakHeadroom = 0;
  box.ShowPeakC(s.peaks, 0, s.format);
  EXPECT_EQ(box.PanelShown(0).value, QStringLiteral("CAL"));
  EXPECT_EQ(box.PanelShown(0).colorClass, -1);  // neutral
  EXPECT_EQ(box.PanelShown(1).colorClass, 0);   // cleared
  EXPECT_EQ(box.PanelShown(2).colorClass, 0);
}

// The bars repaint at the meter rate; the peak panels' text is laid out
// again only where the update reaches a panel: after a bar change none, after
// a new interval peak that panel alone.
TEST_F(MainDisplayRender, BarRepaintsLeaveThePeakPanelsAlone) {
  TMeterBox box;
  box.resize(249, 250);
  MainDisplayState s = StateOf(RunState::Warning);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  box.ShowPeakC(s.peaks, 0, s.format);
  box.repaint();
  const std::array<int, 3> start{box.PanelPaints(0), box.PanelPaints(1), box.PanelPaints(2)};
  ASSERT_GT(start[0], 0);
  ASSERT_GT(start[2], 0);
  auto paints = [&] {
    QApplication::processEvents();
    return std::array<int, 3>{box.PanelPaints(0) - start[0], box.PanelPaints(1) - start[1],
                              box.PanelPaints(2) - start[2]};
  };

  // Three bar changes in a row, none of them the fourth call that refreshes
  // the panels' values (the first call is, and changes nothing there).
  for (double level : {0.9, 0.05, 0.7, 0.2}) {
    s.meters.peak1 = level;
    s.meters.rms1 = level / 2;
    box.SetLevels(s.meters, s.peaks, 0, s.format);
  }
  EXPECT_EQ(paints(), (std::array<int, 3>{0, 0, 0}));

  s.peaks.intervalPeakDb += 2;
  box.ShowPeakC(s.peaks, 0, s.format);
  EXPECT_EQ(paints(), (std::array<int, 3>{0, 1, 0}));

  // A whole repaint still draws every panel.
  box.repaint();
  EXPECT_EQ(paints(), (std::array<int, 3>{1, 2, 1}));
}

// The loudest-point search: the fields show the RMS levels, the noise
// control stands where panels 2 and 3 were, and its mouse and its pop-up
// menu ask for the noise commands.
TEST_F(MainDisplayRender, LoudestPointSearch) {
  TMainDisplay d;
  d.SetFontFamily(ResolveFontFamily(QStringLiteral("Verdana")));
  d.SetDisplayColors(false);
  d.resize(990, 720);
  MainDisplayState s = StateOf(RunState::Idle);
  s.isFindPeak = true;
  s.inputs.rmsSlow = 0.1;
  s.inputs.rmsFast = 0.12;
  s.inputs.rmsSlowMax = 0.2;
  s.inputs.rmsOffsetDb = 120;
  s.peaks.noiseControl = true;
  s.peaks.noise = {false, -40};
  Show(d, s);
  EXPECT_EQ(d.UpperFields()->Drawn(0).text, QStringLiteral("100dB(A)"));  // RMS slow
  EXPECT_EQ(d.LowerFields()->Drawn(1).text, QStringLiteral("-6dB(A)"));   // to the hold
  TMeterBox* vu = d.Meters();
  ASSERT_TRUE(vu->NoiseControlShown());
  EXPECT_EQ(vu->PanelShown(1).colorClass, 0);
  const QImage img = d.grab().toImage();
  EXPECT_TRUE(img.save(ScreenshotDir() + "/display_990_night_loudest_point.png"));
  const NoiseControlGeometry g = ComputeNoiseControl(vu->width(), vu->height(), 1.0);
  const NoiseControlShapes shapes = ComputeNoiseShapes(g, -40, false);
  const DisplayColors c = LayoutColors(false);
  auto at = [&](double x, double y) { return img.pixelColor(vu->pos() + QPoint(x, y)); };
  // The ramp filled up to -40 dB (half its width), empty beyond; the knob
  // at the left end in the text colour while the noise is off.
  EXPECT_EQ(at(g.ramp.x + g.ramp.w * 0.4, g.ramp.Bottom() - 4), Q(c.text));
  EXPECT_EQ(at(g.ramp.x + g.ramp.w * 0.7, g.ramp.Bottom() - 4), Q(c.background));
  EXPECT_EQ(at(shapes.knob.x, shapes.knob.y), Q(c.text));

  std::vector<std::pair<int, qintptr>> asked;
  QObject::connect(&d, &TMainDisplay::noiseCommand,
                   [&](int code, qintptr arg) { asked.emplace_back(code, arg); });
  QTest::mouseClick(vu, Qt::LeftButton, {}, QPoint(g.toggle.Right() - 5, g.toggle.y + 12));
  EXPECT_EQ(asked, (std::vector<std::pair<int, qintptr>>{{18, 1}, {45, 7}}));
  asked.clear();
  // A drag along the ramp: one level for each change.
  QTest::mousePress(vu, Qt::LeftButton, {}, QPoint(g.ramp.x, g.ramp.y + 10));
  QMouseEvent move(QEvent::MouseMove, QPointF(g.ramp.Right() - 1, g.ramp.y + 10),
                   vu->mapToGlobal(QPointF(g.ramp.Right() - 1, g.ramp.y + 10)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vu, &move);
  QTest::mouseRelease(vu, Qt::LeftButton, {}, QPoint(g.ramp.Right() - 1, g.ramp.y + 10));
  EXPECT_EQ(asked, (std::vector<std::pair<int, qintptr>>{{19, -80}, {19, -1}}));
  asked.clear();
  // The pop-up menu's levels; the level already set asks for nothing.
  QMenu* pop = vu->NoiseMenu();
  ASSERT_NE(pop, nullptr);
  ASSERT_EQ(pop->actions().size(), 6);
  EXPECT_EQ(pop->actions()[0]->text(), QStringLiteral("-60 dB"));
  pop->actions()[2]->trigger();
  pop->actions()[2]->trigger();
  EXPECT_EQ(asked, (std::vector<std::pair<int, qintptr>>{{19, -40}}));
  // The search over: the panels again, no menu.
  s.peaks.noiseControl = false;
  vu->ShowPeakC(s.peaks, 0, s.format);
  EXPECT_EQ(vu->NoiseMenu(), nullptr);
}

// Status bar panels end a long text in an ellipsis; a file path keeps its
// file name.
TEST_F(MainDisplayRender, StatusPanelsElide) {
  TStatusPanel plain(false), path(true);
  const QString file =
      QStringLiteral("/home/operator/Documents/Sonvera_2019/2026-12-15 Festival.svm");
  for (TStatusPanel* p : {&plain, &path}) {
    p->resize(300, 20);
    p->setText(file);
  }
  EXPECT_TRUE(plain.ShownText().startsWith(QStringLiteral("/home")));
  EXPECT_TRUE(path.ShownText().endsWith(QStringLiteral("Festival.svm")));
  EXPECT_LT(path.ShownText().size(), file.size());
  EXPECT_TRUE(path.ShownText().startsWith(QStringLiteral("/home")));
  // Too narrow even for the name: the name itself is cut at its end.
  path.resize(60, 20);
  EXPECT_TRUE(path.ShownText().startsWith(QChar(0x2026)));
  path.resize(2000, 20);
  EXPECT_EQ(path.ShownText(), file);
}

}  // namespace
}  // namespace sv
