// The level graph painted on the offscreen platform: a known run drawn into
// an image, sampled where the rules put the curves, the limit line and the
// bands; the same renderer on a PDF and a picture. The images land in
// build/test/screenshots for a person to look at.

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>

#include <cmath>

#include "app/ui/graph/TLeqGrafik.h"

namespace sv {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

QString ShotPath(const char* name) {
  QDir().mkpath(QStringLiteral(SV_SCREENSHOT_DIR));
  return QStringLiteral(SV_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
}

// 200 values at 10 s: Leq 90, short-term Leq 80, peak 120, the peak
// rising to 130 over the last 50 values; limits 99 (Leq) and 135 (peak).
TDatenSnapshot KnownRun() {
  TDatenSnapshot s;
  TsaveItHeader9& h = s.header;
  h.INTERVAL = 10;
  h.GRANGE = 100;
  h.GTOP = 140;
  h.LIMITLEQ = 99;
  h.LIMITPEAK = 135;
  h.DAUERLEQ = -1800;
  h.DAUERLEQKURZ = 10;
  h.PEAKWERTE = 2;
  h.GEWICHTUNG = 0x01;
  h.Start = EncodeDate(2026, 12, 15) + EncodeTime(21, 58, 0, 0);
  for (int i = 0; i < 200; ++i) {
    TSaveIT5 v;
    v.id = i + 1;
    v.TimeStamp = h.Start + (i + 1) * 10 * kSecond;
    v.Leq = 90;
    v.LeqK = 80;
    v.Peak = i < 150 ? 120 : 130;
    s.values.push_back(v);
  }
  return s;
}

struct Fixture {
  TLeqGrafik g{GraphClock::Fixed(0)};
  Fixture() {
    g.setBackgroundColor(0x800000);  // navy
    g.setLabelColor(0x808080);
    g.setLeqColor(0x00FF00);
    g.setLeqKurzColor(0xFF0000);  // blue
    g.setPeakColor(0xFFFFFF);
    g.setWidth(4);  // wide enough that the row at the curve is its pure colour
  }
};

// True when `want` is within one row of (x, y).
bool ColourNear(const QImage& img, int x, double y, QColor want) {
  const int row = static_cast<int>(std::lround(y));
  for (int r = row - 1; r <= row + 1; ++r)
    if (r >= 0 && r < img.height() && img.pixelColor(x, r) == want) return true;
  return false;
}

TEST(LeqGrafikRender, WindowStylePutsCurvesAndLimitWhereTheRulesSay) {
  Fixture f;
  const TDatenSnapshot run = KnownRun();
  QImage img(800, 300, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::black);
  LeqGraphView v;
  v.style = GraphStyle::Window;
  v.frame = QColor(192, 192, 192);
  QPainter p(&img);
  const QRectF target(0, 0, 800, 300);
  const GraphLayout L = f.g.LayoutFor(target, run, v, &p);
  ASSERT_TRUE(f.g.Draw(p, target, run, v));
  p.end();
  ASSERT_TRUE(img.save(ShotPath("graph_window")));
  auto y = [&](double level) {
    return LevelToY(level, L.plotBottom, L.gap, L.range, L.pixelsPerDb);
  };
  const int x1 = static_cast<int>(L.plotLeft) + 60;   // inside the first 150 values
  const int x2 = static_cast<int>(L.plotLeft) + 180;  // peak at 130
  EXPECT_TRUE(ColourNear(img, x1, y(90), QColor(0, 255, 0)));
  EXPECT_TRUE(ColourNear(img, x1, y(80), QColor(0, 0, 255)));
  EXPECT_TRUE(ColourNear(img, x1, y(120), QColor(255, 255, 255)));
  EXPECT_TRUE(ColourNear(img, x2, y(130), QColor(255, 255, 255)));
  EXPECT_FALSE(ColourNear(img, x2, y(120), QColor(255, 255, 255)));
  // The amber limit line where no value is drawn.
  const int x3 = static_cast<int>(L.plotLeft) + 400;
  EXPECT_TRUE(ColourNear(img, x3, y(99), QColor(0xEF, 0xB1, 0x18)));
  // Background between the curves, the frame at the edge.
  EXPECT_EQ(img.pixelColor(x3, static_cast<int>(y(110))), QColor(0, 0, 128));
  EXPECT_EQ(img.pixelColor(0, 150), QColor(192, 192, 192));
}

TEST(LeqGrafikRender, DenseCurvesHaveNoGapsBetweenColumns) {
  // A day at 10 s with a jumpy peak, the whole run at the plot's width:
  // every plot column holds the peak curve's colour.
  Fixture f;
  f.g.setWidth(2);
  TDatenSnapshot run = KnownRun();
  run.values.clear();
  for (int i = 0; i < 8640; ++i) {
    TSaveIT5 v;
    v.TimeStamp = run.header.Start + (i + 1) * 10 * kSecond;
    v.Leq = 85 + 10 * std::sin(i / 300.0);
    v.LeqK = 80;
    v.Peak = 100 + 30 * std::fabs(std::sin(i / 17.0));
    run.values.push_back(v);
  }
  QImage img(1200, 300, QImage::Format_ARGB32_Premultiplied);
  LeqGraphView v;
  v.drawAll = true;
  v.showLeqK = false;
  QPainter p(&img);
  const QRectF target(0, 0, 1200, 300);
  const GraphLayout L = f.g.LayoutFor(target, run, v, &p);
  ASSERT_TRUE(f.g.Draw(p, target, run, v));
  p.end();
  ASSERT_TRUE(img.save(ShotPath("graph_window_day")));
  int missing = 0;
  for (int x = static_cast<int>(L.plotLeft) + 1; x < static_cast<int>(L.plotLeft + L.plotWidth) - 1;
       ++x) {
    bool found = false;
    for (int y = static_cast<int>(L.plotTop); y < static_cast<int>(L.plotBottom) - 12 && !found;
         ++y)
      found = img.pixelColor(x, y) == QColor(255, 255, 255);
    if (!found) ++missing;
  }
  EXPECT_EQ(missing, 0);
}

TEST(LeqGrafikRender, BandsMarkTheRangesAboveTheLimits) {
  Fixture f;
  const TDatenSnapshot run = KnownRun();
  QImage img(800, 300, QImage::Format_ARGB32_Premultiplied);
  LeqGraphView v;
  v.drawMark = true;
  QPainter p(&img);
  const QRectF target(0, 0, 800, 300);
  const GraphLayout L = f.g.LayoutFor(target, run, v, &p);
  ASSERT_TRUE(f.g.Draw(p, target, run, v));
  p.end();
  ASSERT_TRUE(img.save(ShotPath("graph_window_bands")));
  auto y = [&](double level) {
    return LevelToY(level, L.plotBottom, L.gap, L.range, L.pixelsPerDb);
  };
  const int x = static_cast<int>(L.plotLeft) + 500;
  EXPECT_EQ(img.pixelColor(x, static_cast<int>(y(138))), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(x, static_cast<int>(y(115))), QColor(0xEF, 0xB1, 0x18));
  EXPECT_EQ(img.pixelColor(x, static_cast<int>(y(70))), QColor(0, 0, 128));
}

TEST(LeqGrafikRender, DocumentStyleOnImagePdfAndPicture) {
  Fixture f;
  f.g.setBackgroundColor(0xFFFFFF);
  f.g.setWidth(2);
  f.g.setPeakDash(Qt::DotLine);
  const TDatenSnapshot run = KnownRun();
  LeqGraphView v;
  v.style = GraphStyle::Document;
  v.drawAll = true;
  QImage img(1000, 400, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    ASSERT_TRUE(f.g.Draw(p, QRectF(0, 0, 1000, 400), run, v));
  }
  ASSERT_TRUE(img.save(ShotPath("graph_document")));
  // White background: not filled, so the Leq curve and white show.
  EXPECT_EQ(img.pixelColor(500, 5 + 40), QColor(255, 255, 255));

  // A printed page's graph, kept beside the images.
  const QString pdf = QStringLiteral(SV_SCREENSHOT_DIR "/graph_document.pdf");
  {
    QPdfWriter w(pdf);
    w.setResolution(300);
    QPainter p(&w);
    const QRectF page(0, 0, w.width(), w.height() / 3.0);
    EXPECT_TRUE(f.g.Draw(p, page, run, v));
  }
  EXPECT_GT(QFileInfo(pdf).size(), 1000);

  QPicture pic;
  {
    QPainter p(&pic);
    EXPECT_TRUE(f.g.Draw(p, QRectF(0, 0, 600, 200), run, v));
  }
  EXPECT_GT(pic.size(), 0u);
}

TEST(LeqGrafikRender, NothingToDrawOn) {
  Fixture f;
  const TDatenSnapshot run = KnownRun();
  QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  EXPECT_FALSE(f.g.Draw(p, QRectF(0, 0, 0, 100), run, LeqGraphView{}));
  p.end();
  EXPECT_FALSE(f.g.Draw(p, QRectF(0, 0, 100, 100), run, LeqGraphView{}));  // inactive painter
}

TEST(LeqGrafikRender, BufferedDrawingMatchesTheDirectOneAndSkipsNarrowTargets) {
  Fixture f;
  TDaten d;
  d.SetGraRange(100);
  d.SetGraGap(140);
  d.SetMaxLEQ(99);
  d.SetDrawInterval(10);
  for (const TSaveIT5& v : KnownRun().values) d.AddWert(v);
  LeqGraphView v;
  v.style = GraphStyle::Document;
  v.drawAll = true;
  QImage direct(400, 200, QImage::Format_ARGB32_Premultiplied);
  QImage buffered(400, 200, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&direct);
    ASSERT_TRUE(f.g.Draw(p, QRectF(0, 0, 400, 200), d, v));
  }
  {
    QPainter p(&buffered);
    EXPECT_FALSE(f.g.DrawBuffered(p, QRectF(0, 0, 50, 200), d, v));
    ASSERT_TRUE(f.g.DrawBuffered(p, QRectF(0, 0, 400, 200), d, v));
  }
  EXPECT_EQ(direct, buffered);
}

// A record of 10-minute intervals drawn as the main window draws it: the
// Leq curve drops to the bottom after each closed block, and not where the
// level falls inside a block.
TEST(LeqGrafikRender, RecordCurveRestartsAtItsBlocksOnly) {
  Fixture f;
  TDatenSnapshot run = KnownRun();
  run.header.DAUERLEQ = 600;
  TDaten d(run.header);
  for (std::size_t i = 0; i < run.values.size(); ++i) {
    TSaveIT5 v = run.values[i];
    if (i >= 40 && i < 60) v.Leq = 60;  // a quiet passage inside the second block
    d.AddWert(v);
  }
  TDateTime start = run.header.Start;
  for (int k = 0; k < 4; ++k) {
    TBlockDaten5 b;
    b.start = start;
    b.ende = start = EncodeDate(2026, 12, 15) + EncodeTime(22, 10 * k, 0, 20);
    d.AddBlock(b);
  }
  QImage img(800, 300, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::black);
  LeqGraphView v;
  v.showLeqK = v.showPeak = false;
  QPainter p(&img);
  const QRectF target(0, 0, 800, 300);
  const GraphLayout L = f.g.LayoutFor(target, TLeqGrafik::SnapshotFor(d), v, &p);
  ASSERT_TRUE(f.g.Draw(p, target, d, v));
  p.end();
  ASSERT_TRUE(img.save(ShotPath("graph_window_blocks")));
  const QColor green(0, 255, 0);
  const int y = static_cast<int>(
      std::lround((LevelToY(60, L.plotBottom, L.gap, L.range, L.pixelsPerDb) + L.plotBottom) / 2));
  auto greenAround = [&](int value) {
    for (int x = static_cast<int>(L.plotLeft) + value - 2; x <= L.plotLeft + value + 2; ++x)
      if (img.pixelColor(x, y) == green) return true;
    return false;
  };
  // Values 11, 71, 131 and 191 (22:00, 22:10, 22:20, 22:30) close blocks.
  for (int last : {11, 71, 131, 191}) EXPECT_TRUE(greenAround(last)) << last;
  for (int quiet : {39, 40, 59, 60, 100}) EXPECT_FALSE(greenAround(quiet)) << quiet;
}

TEST(LeqGrafikRender, RecordDrawingWritesAReplacedRangeBack) {
  Fixture f;
  TDaten d;
  d.SetGraRange(20);
  d.SetGraGap(140);
  QImage img(300, 120, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  EXPECT_TRUE(f.g.Draw(p, QRectF(0, 0, 300, 120), d, LeqGraphView{}));
  EXPECT_EQ(d.GetGraRange(), 80);
}

}  // namespace
}  // namespace sv
