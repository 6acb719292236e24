#include "app/ui/settings/DmxMatrix.h"

#include <QMouseEvent>
#include <QPainter>

#include "settings/ArtNetSettingsRules.h"

namespace sv {

DmxMatrix::DmxMatrix(QWidget* parent) : QWidget(parent) {
  setMinimumSize(10 * 44, 8 * 40);
  setFocusPolicy(Qt::NoFocus);
}

void DmxMatrix::SetData(const TDMXData::Channels* data) {
  data_ = data;
  update();
}

QRect DmxMatrix::Cell(int column, int row) const {
  const int w = width() / kDmxColumns, h = height() / kDmxRows;
  return QRect(column * w, row * h, w, h);
}

void DmxMatrix::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor window = palette().color(QPalette::Window);
  const QColor frame = palette().color(QPalette::WindowText);
  p.fillRect(rect(), window);
  if (!data_) return;
  QFont normal = font(), bold = font();
  bold.setBold(true);
  for (int r = 0; r < kDmxRows; ++r)
    for (int c = 0; c < kDmxColumns; ++c) {
      const int ch = DmxChannelAt(pageStart, c, r);
      if (ch < 0) continue;
      const QRect cell = Cell(c, r).adjusted(1, 1, -1, -1);
      const bool sel = ch == selected;
      if (sel) p.fillRect(cell, frame);
      p.setPen(sel ? window : frame);
      p.drawRect(cell);
      const int v = (*data_)[static_cast<std::size_t>(ch)];
      p.setFont(bold);
      p.drawText(cell.adjusted(0, 2, 0, -cell.height() / 2), Qt::AlignHCenter | Qt::AlignTop,
                 QString::fromStdString(DmxThreeDigits(ch + 1)));
      p.setFont(v != 0 ? bold : normal);
      p.drawText(cell.adjusted(0, cell.height() / 2, 0, -2), Qt::AlignHCenter | Qt::AlignBottom,
                 QString::fromStdString(DmxThreeDigits(v)));
    }
}

void DmxMatrix::mousePressEvent(QMouseEvent* e) {
  const int w = std::max(1, width() / kDmxColumns), h = std::max(1, height() / kDmxRows);
  const QPoint at = e->position().toPoint();
  const int ch = DmxChannelAt(pageStart, at.x() / w, at.y() / h);
  if (ch >= 0 && onSelect) onSelect(ch);
  if (e->button() == Qt::RightButton && onMenu) onMenu(e->globalPosition().toPoint());
}

}  // namespace sv
