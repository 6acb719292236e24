#include "app/ui/display/TStatusPanel.h"

#include <QFontMetrics>
#include <QPainter>

namespace sv {

TStatusPanel::TStatusPanel(bool pathEllipsis, QWidget* parent)
    : QLabel(parent), pathEllipsis_(pathEllipsis) {}

QString TStatusPanel::ShownText() const {
  const QFontMetrics fm = fontMetrics();
  const int room = std::max(0, width() - 4);
  const QString t = text();
  if (!pathEllipsis_ || fm.horizontalAdvance(t) <= room)
    return fm.elidedText(t, Qt::ElideRight, room);
  // The folders give way first; the file's name stays whole while it fits.
  const qsizetype cut = std::max(t.lastIndexOf(QChar('/')), t.lastIndexOf(QChar('\\')));
  if (cut < 0) return fm.elidedText(t, Qt::ElideRight, room);
  const QString name = t.mid(cut);
  const QString dots(QChar(0x2026));
  const int left = room - fm.horizontalAdvance(name);
  if (left <= fm.horizontalAdvance(dots)) return fm.elidedText(dots + name, Qt::ElideRight, room);
  return fm.elidedText(t.left(cut), Qt::ElideMiddle, left) + name;
}

QSize TStatusPanel::sizeHint() const {
  const QSize base = QLabel::sizeHint();
  if (pathEllipsis_) return base;
  return {std::max(minimumWidth(), fontMetrics().horizontalAdvance(text()) + 6), base.height()};
}

void TStatusPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, ShownText());
}

}  // namespace sv
