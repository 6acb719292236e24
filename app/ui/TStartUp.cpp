/*
 * Paints a fixed-size, frameless splash picture centred on the primary screen's work area. The
 * constructor only sets up the window; paintEvent draws plate, triangle and both texts anew each
 * time, so the texts are fetched at painting.
 */
#include "app/ui/TStartUp.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "platform/ProgramVersion.h"
#include "texts/LangText.h"

namespace sv {

TStartUp::TStartUp(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("TStartUp"));
  setWindowTitle(QStringLiteral("Intro"));
  setFixedSize(300, 250);
  setWindowOpacity(210.0 / 255.0);
  // Lime is the transparent colour: only the picture stays where the
  // window system composes.
  setAttribute(Qt::WA_TranslucentBackground);
  // The window's own centre, (149, 124), is subtracted to get its top left corner: a work area of
  // 1920 x 1040 at (0, 0) gives (810, 395).
  if (QScreen* s = QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - rect().center());
}

void TStartUp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The picture: a dark rounded plate with the warning triangle and the name.
  QPainterPath plate;
  plate.addRoundedRect(QRectF(10, 10, 280, 230), 18, 18);
  p.fillPath(plate, QColor(20, 24, 40));
  const double s = 90;
  const QPointF apex(150, 28);
  QPolygonF tri;
  // The base corners lie 90 / 1.6 = 56.25 either side of x 150, at y 118. With half the stroke the
  // triangle ends at 122, above the name's box at 130.
  tri << apex << QPointF(150 - s / 1.6, 28 + s) << QPointF(150 + s / 1.6, 28 + s);
  p.setPen(QPen(QColor(255, 0, 0), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(tri);
  QFont f(QStringLiteral("Verdana"));
  f.setPixelSize(28);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(10, 130, 280, 40), Qt::AlignCenter, QString::fromStdString(GetLangText(101)));
  f.setPixelSize(13);
  f.setBold(false);
  p.setFont(f);
  p.drawText(QRectF(10, 175, 280, 30), Qt::AlignCenter, QString::fromStdString(GetVersionString()));
}

}  // namespace sv
