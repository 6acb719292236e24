/*
 * Shows a text in a window sized to fit it. SetInfoText stores and measures the text, gets a
 * client size from ZoomWindowGeometry and fixes the window inside a screen's work area; paintEvent
 * draws the stored text with the same font that was measured. SetLook swaps font and colours and
 * goes back through SetInfoText if there is a text.
 */
#include "app/ui/TZoomWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "app/core/PopupGeometry.h"
#include "app/ui/SvDrawing.h"
#include "texts/LangText.h"

namespace sv {

namespace {

constexpr int kMargin = 5;

QString PlainLines(const QString& s) {
  QString t = s;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return t;
}

}  // namespace

QColor MemoColour(bool isDay) {
  return isDay ? QColor(250, 249, 188) : QColor(0, 0, 128);
}

QColor MemoTextColour(bool isDay) {
  return isDay ? QColor(Qt::black) : QColor(192, 192, 192);
}

TZoomWindow::TZoomWindow(QWidget* parent) : QWidget(parent, Qt::Dialog) {
  setObjectName(QStringLiteral("TZoomWindow"));
  setWindowOpacity(230.0 / 255.0);
  // Qt does not clear the background with this attribute, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setToolTip(QString::fromStdString(GetLangText(924)));
}

QFont TZoomWindow::TextFont() const {
  QFont f(fontFamily_);
  f.setPointSize(10);
  return f;
}

void TZoomWindow::SetLook(const QString& fontFamily, const QColor& memo, const QColor& memoText) {
  fontFamily_ = fontFamily;
  memo_ = memo;
  memoText_ = memoText;
  // Another font family changes the extent of the text, so the window must be measured again.
  if (!theInfo_.isEmpty()) SetInfoText(theInfo_, windowTitle());
  update();
}

void TZoomWindow::SetCloseRequest(std::function<void()> request) {
  closeRequest_ = std::move(request);
}

void TZoomWindow::SetInfoText(const QString& theNewInfo, const QString& theHeader) {
  setWindowTitle(theHeader);
  theInfo_ = PlainLines(theNewInfo);
  const QFontMetrics fm(TextFont(), this);
  // The huge rectangle and the missing wrap flag keep lines whole: they break at line feeds alone.
  const QRect text = fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft, theInfo_);
  const double scale = PaintScale(this);
  const PixelPoint client = ZoomWindowGeometry::ClientSize(text.width(), text.height(), scale);
  QRect r(pos(), QSize(client.x, client.y));
  // The new size at the old position picks the screen; screenAt gives null if that centre lies on
  // no screen.
  const QScreen* screen = QGuiApplication::screenAt(r.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect a = screen->availableGeometry();
    const PixelRect kept = ZoomWindowGeometry::KeepInside(
        {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()},
        {a.left(), a.top(), a.left() + a.width(), a.top() + a.height()});
    r = QRect(kept.left, kept.top, kept.Width(), kept.Height());
  }
  setFixedSize(r.size());
  move(r.topLeft());
  update();
}

void TZoomWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.fillRect(rect(), memo_);
  p.setFont(TextFont());
  p.setPen(memoText_);
  const int m = RoundPixel(kMargin * PaintScale(this));
  p.drawText(rect().adjusted(m, m, -m, -m), Qt::AlignLeft | Qt::AlignTop, theInfo_);
}

void TZoomWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (closeRequest_)
    closeRequest_();
  else
    close();
}

}  // namespace sv
