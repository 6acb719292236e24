// The main window's graph panel on the offscreen platform: the bitmap it
// draws, the cursor and its keys, the "to end" button's press and hold, the
// interval button's visibility and the pop-up menu's range rules. What the
// panel asks for and tells (its signals) is collected as the table's codes.

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include "app/ui/graph/TGraphPanel.h"
#include "data/TDaten.h"
#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"

namespace sv {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(5);
  }
  return true;
}

bool Has(const std::vector<MainCommand>& v, int code) {
  return std::any_of(v.begin(), v.end(), [&](const MainCommand& c) { return c.code == code; });
}

class GraphPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (TDaten* d : {&anzeige, &prot, &setup}) {
      d->SetDrawInterval(10);
      d->SetGraRange(100);
      d->SetGraGap(140);
      d->SetMaxLEQ(99);
      d->SetMaxPeak(135);
      d->SetLEQDauer(600);
    }
    const TDateTime start = EncodeDate(2026, 12, 15) + EncodeTime(20, 0, 0, 0);
    anzeige.SetStartTime(start);
    for (int i = 0; i < 300; ++i) {
      TSaveIT5 v;
      v.id = i + 1;
      v.TimeStamp = start + (i + 1) * 10 * kSecond;
      v.Leq = 90;
      v.LeqK = 85;
      v.Peak = 120;
      anzeige.AddWert(v);
    }
    settings.isDay = false;
    panel = std::make_unique<TGraphPanel>();
    QObject::connect(panel.get(), &TGraphPanel::redrawAsked, [this](bool idle) {
      poster.Post(kCmdRedrawGraph, idle ? TGraphPanel::kArgIdleRefresh : 0);
    });
    QObject::connect(panel.get(), &TGraphPanel::drawn,
                     [this] { poster.Post(kCmdRepaintGraphToo, 0); });
    QObject::connect(panel.get(), &TGraphPanel::cursorMoved, [this] {
      poster.Post(kCmdRepaintLowerDisplay, 0);
      poster.Post(kCmdRepaintGraph, 0);
    });
    QObject::connect(panel.get(), &TGraphPanel::languageChosen,
                     [this](int language) { poster.Post(kCmdLanguage, language); });
    TGraphPanel::Sources s;
    s.anzeige = &anzeige;
    s.prot = &prot;
    s.setup = &setup;
    s.settings = &settings;
    s.running = [this] { return running; };
    panel->Attach(s);
    panel->SetDayLayout(false);
    panel->SetColourChooser([](const QColor&) { return QColor(1, 2, 3); });
    panel->resize(800, 190);
    panel->show();
    Pump();
  }

  // Lets the panel's events run; returns everything it asked for and told.
  std::vector<MainCommand> Pump() {
    QCoreApplication::processEvents();
    return poster.TakeAll();
  }

  void ClickButton(GraphButton b) { QTest::mouseClick(panel->Button(b), Qt::LeftButton); }

  QueuedCommandPoster poster;
  TDaten anzeige, prot, setup;
  ProgramSettings settings;
  bool running = false;
  std::unique_ptr<TGraphPanel> panel;
};

TEST_F(GraphPanelTest, RedrawPaintsTheBitmapAndTheBox) {
  running = true;  // keep the record's start time
  panel->Redraw();
  const auto posted = Pump();
  EXPECT_TRUE(Has(posted, kCmdRepaintGraphToo));
  const QImage bmp = panel->Bitmap();
  // The box's width, in the screen's pixels.
  ASSERT_EQ(bmp.width(), std::lround(panel->GraphBox()->width() * bmp.devicePixelRatio()));
  EXPECT_EQ(bmp.devicePixelRatio(), panel->GraphBox()->devicePixelRatioF());
  // The Leq curve (green) is in the bitmap.
  bool green = false;
  for (int y = 0; y < bmp.height() && !green; ++y)
    green = bmp.pixelColor(bmp.width() / 4, y) == QColor(0, 255, 0);
  EXPECT_TRUE(green);
  QDir().mkpath(QStringLiteral(SV_SCREENSHOT_DIR));
  EXPECT_TRUE(panel->grab().save(QStringLiteral(SV_SCREENSHOT_DIR "/graph_panel.png")));
}

TEST_F(GraphPanelTest, IdleRedrawEndsTheTimeAxisAtThePresent) {
  const TDateTime before = Now();
  panel->Redraw();
  EXPECT_GE(anzeige.GetStartTime(), before - kSecond);
  // The graph timer asks for redraws while idle.
  poster.TakeAll();
  EXPECT_TRUE(WaitUntil([&] {
    QCoreApplication::processEvents();
    return Has(poster.TakeAll(), kCmdRedrawGraph);
  }));
}

// The timer's idle refresh draws again only when the picture would change;
// any other redraw always draws.
TEST_F(GraphPanelTest, IdleRefreshDrawsOnlyWhatChanged) {
  auto draws = [&](std::intptr_t argument) {
    poster.TakeAll();
    panel->Redraw(argument == TGraphPanel::kArgIdleRefresh);
    return Has(Pump(), kCmdRepaintGraphToo);
  };
  const std::intptr_t idle = TGraphPanel::kArgIdleRefresh;
  // Attaching drew the graph.
  EXPECT_FALSE(draws(idle));
  EXPECT_TRUE(draws(0));
  EXPECT_FALSE(draws(idle));
  settings.dLeq = false;
  EXPECT_TRUE(draws(idle));
  EXPECT_FALSE(draws(idle));
  TSaveIT5 v;
  v.id = 301;
  v.TimeStamp = anzeige.GetWert(anzeige.GetWerteAnzahl() - 1).TimeStamp + 10 * kSecond;
  v.Leq = 91;
  anzeige.AddWert(v);
  EXPECT_TRUE(draws(idle));
  // A new size draws at once, and the refresh then has nothing to do.
  panel->resize(700, 190);
  EXPECT_TRUE(Has(Pump(), kCmdRepaintGraphToo));
  EXPECT_FALSE(draws(idle));
  // During a run the timer asks for nothing; a redraw always draws.
  running = true;
  EXPECT_TRUE(draws(0));
  EXPECT_TRUE(draws(0));
}

TEST_F(GraphPanelTest, CursorClickAndArrowKeys) {
  running = true;
  panel->Redraw();
  Pump();
  // Arrow keys do nothing before the graph has been clicked.
  EXPECT_FALSE(panel->HandleKey(Qt::Key_Left, Qt::NoModifier));
  QTest::mouseClick(panel->GraphBox(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
  const auto posted = Pump();
  EXPECT_TRUE(Has(posted, kCmdRepaintLowerDisplay));
  EXPECT_TRUE(Has(posted, kCmdRepaintGraph));
  const TDateTime t = panel->Controls().cursorTime();
  EXPECT_GT(t, 0);
  EXPECT_NEAR(panel->Renderer().getXPos(t), 200, 1);
  EXPECT_TRUE(panel->HandleKey(Qt::Key_Left, Qt::NoModifier));
  EXPECT_NEAR(panel->Controls().cursorTime(), t - 10 * kSecond, 1e-7);
  EXPECT_TRUE(panel->HandleKey(Qt::Key_Right, Qt::NoModifier));
  EXPECT_TRUE(panel->HandleKey(Qt::Key_Right, Qt::NoModifier));
  EXPECT_NEAR(panel->Controls().cursorTime(), t + 10 * kSecond, 1e-7);
  EXPECT_FALSE(panel->HandleKey(Qt::Key_Right, Qt::ControlModifier));
  // The cursor line is red in the box.
  const QImage shot = panel->GraphBox()->grab().toImage();
  const int x = panel->Renderer().getXPos(panel->Controls().cursorTime());
  EXPECT_EQ(shot.pixelColor(x, 100), QColor(255, 0, 0));
  // Ctrl+E asks for English; the key reaches the panel through the
  // window's key preview.
  poster.TakeAll();
  QTest::keyClick(panel->GraphBox(), Qt::Key_E, Qt::ControlModifier);
  const auto lang = poster.TakeAll();
  ASSERT_EQ(lang.size(), 1u);
  EXPECT_EQ(lang[0], (MainCommand{kCmdLanguage, 2}));
}

TEST_F(GraphPanelTest, ToEndQuickClickAndHold) {
  panel->Renderer().setAntPos(5);
  ClickButton(GraphButton::GoEnd);
  EXPECT_TRUE(Has(Pump(), kCmdRedrawGraph));
  EXPECT_FALSE(panel->Controls().Following());
  EXPECT_EQ(panel->Button(GraphButton::GoEnd)->Tag(), 0);
  // Held past 300 ms: following.
  QTest::mousePress(panel->Button(GraphButton::GoEnd), Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return panel->Controls().Following(); }));
  QTest::mouseRelease(panel->Button(GraphButton::GoEnd), Qt::LeftButton);
  EXPECT_TRUE(panel->Controls().Following());
  EXPECT_EQ(panel->Button(GraphButton::GoEnd)->Tag(), 2);
  // Any move button stops it.
  ClickButton(GraphButton::GoLeft);
  EXPECT_FALSE(panel->Controls().Following());
}

TEST_F(GraphPanelTest, IntervalButtonOnlyDuringAFixedRasterRun) {
  EXPECT_FALSE(panel->Button(GraphButton::Block)->isVisibleTo(panel.get()));
  running = true;
  setup.SetLEQDauer(600);
  panel->FollowRunState();
  Pump();
  EXPECT_TRUE(panel->Button(GraphButton::Block)->isVisibleTo(panel.get()));
  EXPECT_TRUE(panel->Controls().Following());  // a run starts following
  ClickButton(GraphButton::Block);
  EXPECT_EQ(panel->Button(GraphButton::Block)->Tag(), 2);
  EXPECT_FALSE(panel->Controls().Following());
  // The run ends: following off, the button hidden.
  running = false;
  panel->Redraw();
  EXPECT_FALSE(panel->Button(GraphButton::Block)->isVisibleTo(panel.get()));
  // A moving-window run has no interval button.
  running = true;
  setup.SetLEQDauer(-1800);
  panel->FollowRunState();
  Pump();
  EXPECT_FALSE(panel->Button(GraphButton::Block)->isVisibleTo(panel.get()));
}

TEST_F(GraphPanelTest, PopupMenuRangeRulesAndStores) {
  for (TDaten* d : {&anzeige, &prot, &setup}) d->SetGraGap(80);
  QMenu* m = panel->PopupMenu();
  auto action = [&](const char* name) { return m->findChild<QAction*>(QLatin1String(name)); };
  ASSERT_NE(action("miRange100"), nullptr);
  EXPECT_FALSE(action("miRange100")->isEnabled());  // 100 dB under an upper limit of 80
  EXPECT_TRUE(action("miRange60")->isEnabled());
  for (TDaten* d : {&anzeige, &prot, &setup}) d->SetGraGap(100);
  m = panel->PopupMenu();
  action("miRange60")->trigger();
  for (TDaten* d : {&anzeige, &prot, &setup}) EXPECT_EQ(d->GetGraRange(), 60);
  EXPECT_TRUE(Has(Pump(), kCmdRedrawGraph));
  // An upper limit below the range is ignored.
  m = panel->PopupMenu();
  EXPECT_TRUE(action("miGap80")->isEnabled());
  for (TDaten* d : {&anzeige, &prot, &setup}) d->SetGraRange(100);
  action("miGap80")->trigger();
  EXPECT_EQ(anzeige.GetGraGap(), 100);
  // Width, curves, marking and colours change the settings.
  m = panel->PopupMenu();
  action("miWidth4")->trigger();
  EXPECT_EQ(settings.lineWidth, 4);
  EXPECT_EQ(panel->Renderer().getWidth(), 4);
  action("miCurvePeak")->trigger();
  EXPECT_FALSE(settings.dPeak);
  bool leq = false, leqk = false, peak = true;
  prot.GetFlags(leq, leqk, peak);
  EXPECT_FALSE(peak);
  action("miMarkierung")->trigger();
  EXPECT_TRUE(settings.drawMark);
  action("miColour2")->trigger();
  EXPECT_EQ(settings.colLeq, 0x030201);
  EXPECT_EQ(panel->Renderer().getLeqColor(), 0x030201);
  m = panel->PopupMenu();
  EXPECT_TRUE(action("miWidth4")->isChecked());
  EXPECT_TRUE(action("miMarkierung")->isChecked());
}

}  // namespace
}  // namespace sv
