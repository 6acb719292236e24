#include "app/ui/TinfoWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <vector>

#include "app/ui/SvDrawing.h"
#include "platform/MainCommand.h"

namespace sv {

namespace {

// Texts of the table end lines with CR LF; Qt breaks at LF.
QString PlainLines(const QString& s) {
  QString t = s;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return t;
}

QRect ToQRect(const PixelRect& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

std::vector<Monitor> ScreenMonitors() {
  std::vector<Monitor> m;
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const QRect a = s->availableGeometry();
    m.push_back({{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()},
                 {a.left(), a.top(), a.left() + a.width(), a.top() + a.height()}});
  }
  return m;
}

TinfoWindow::TinfoWindow(MainCommandPoster& poster, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      poster_(poster),
      geometry_(PaintScale(this)) {
  setObjectName(QStringLiteral("TinfoWindow"));
  setWindowOpacity(230.0 / 255.0);
  // Appearing must not take the keyboard focus from the window in use.
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(geometry_.Width(), geometry_.InitialHeight());
  tEnd.setSingleShot(true);
  // A timeout counts as a click outside the button texts. mC is read when the timer fires, so a
  // later SetMessage still takes effect.
  connect(&tEnd, &QTimer::timeout, this, [this] { PostValue(mC); });
}

QFont TinfoWindow::TextFont() {
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(8);
  return f;
}

void TinfoWindow::SetTexts(const QString& header, const QString& text, const QString& bt1,
                           const QString& bt2) {
  header_ = PlainLines(header);
  text_ = PlainLines(text);
  bt1_ = bt1;
  bt2_ = bt2;
  const QFontMetrics fm(TextFont(), this);
  // The width is fixed and the height practically unlimited, so wrapping alone decides the height.
  // paintEvent must use the same font and wrap flag, or the text would not fit.
  textHeight_ =
      fm.boundingRect(QRect(0, 0, geometry_.TextWidth(), 1 << 20), Qt::TextWordWrap, text_)
          .height();
  resize(geometry_.Width(), geometry_.HeightForText(textHeight_, HasButtonText()));
  update();
}

void TinfoWindow::SetMessage(int code, std::intptr_t left, std::intptr_t right,
                             std::intptr_t rest) {
  code_ = code;
  mL = left;
  mR = right;
  mC = rest;
}

// Each call replaces a timeout that is still running.
void TinfoWindow::SetTimeout(int milliseconds) {
  tEnd.stop();
  if (milliseconds > 0) tEnd.start(milliseconds);
}

void TinfoWindow::SetProgramClosingQuery(std::function<bool()> closing) {
  closing_ = std::move(closing);
}

void TinfoWindow::PlaceAt(int x, int y, QPoint mainCentre) {
  const std::vector<Monitor> monitors = ScreenMonitors();
  const PixelPoint pos = InfoWindowGeometry::Position(x, y, {mainCentre.x(), mainCentre.y()},
                                                      width(), height(), monitors);
  move(pos.x, pos.y);
}

void TinfoWindow::PostValue(std::intptr_t value) {
  tEnd.stop();
  // One answer per window: it is about to be closed by the main window.
  if (posted_) return;
  // posted_ stays false here, so a later click can still answer once the query returns false; the
  // timer, however, has already been stopped.
  if (closing_ && closing_()) return;
  posted_ = true;
  poster_.Post(code_, value);
}

void TinfoWindow::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  switch (geometry_.ClickAt(at.x(), at.y(), width(), height(), HasButtonText())) {
    case InfoWindowGeometry::Click::Left:
      PostValue(mL);
      break;
    case InfoWindowGeometry::Click::Right:
      PostValue(mR);
      break;
    case InfoWindowGeometry::Click::Rest:
      PostValue(mC);
      break;
  }
}

void TinfoWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.fillRect(rect(), background_);
  p.setPen(QPen(frame_, 1));
  p.setBrush(Qt::NoBrush);
  // A pen one pixel wide is centred on its line, so the half-pixel offset makes it cover whole
  // pixels: at width 300 the sides lie at 0.5 and 299.5, filling columns 0 and 299.
  p.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));

  const bool buttons = HasButtonText();
  QFont bold = TextFont();
  bold.setBold(true);
  p.setPen(textColour_);
  p.setFont(bold);
  p.drawText(ToQRect(geometry_.HeaderRect(height())), Qt::AlignCenter | Qt::TextSingleLine,
             header_);
  p.setFont(TextFont());
  p.drawText(ToQRect(geometry_.TextRect(height(), buttons)),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
  if (buttons) {
    // Both captions share this row, aligned to opposite ends; an empty one simply leaves its side
    // blank.
    const QRect row = ToQRect(geometry_.ButtonRowRect(height(), true));
    p.setFont(bold);
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, bt1_);
    p.drawText(row, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, bt2_);
  }
}

}  // namespace sv
