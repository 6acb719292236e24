#include "app/ui/display/TRegulationRows.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "app/core/LiveRegulations.h"
#include "texts/LangText.h"

namespace sv {

TRegulationRows::TRegulationRows(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RegulationRows"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setVisible(false);
}

void TRegulationRows::SetStyle(const DisplayStyle& style) {
  style_ = style;
  update();
}

void TRegulationRows::ShowRows(const std::vector<LiveRow>& rows, char decimalSeparator) {
  std::vector<Line> lines;
  lines.reserve(rows.size());
  const QString caption = QString::fromStdString(LiveAllowanceCaption(CurrentLanguage()));
  for (const LiveRow& r : rows) {
    const LiveRowTexts t = FormatLiveRow(r, decimalSeparator);
    Line l;
    l.rule = QString::fromStdString(r.rule);
    l.criterion = QString::fromStdString(r.criterion);
    l.value = QString::fromStdString(t.value + " " + r.unit);
    l.allowance = t.remaining.empty()
                      ? QString()
                      : caption + QLatin1Char(' ') + QString::fromStdString(t.remaining);
    l.state = r.state;
    lines.push_back(std::move(l));
  }
  if (lines == lines_) return;
  const bool resized = lines.size() != lines_.size();
  lines_ = std::move(lines);
  if (resized) {
    setVisible(!lines_.empty());
    updateGeometry();
  }
  update();
}

int TRegulationRows::LineHeight() const {
  return QFontMetrics(PixelFont(style_.family, 13, false)).height() + 4;
}

QSize TRegulationRows::sizeHint() const {
  return {200, static_cast<int>(lines_.size()) * LineHeight() + 4};
}

void TRegulationRows::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const DisplayColors& c = style_.colors;
  p.fillRect(rect(), ToQColor(c.background));
  const QFont normal = PixelFont(style_.family, 13, false);
  const QFont bold = PixelFont(style_.family, 13, true);
  const QFontMetrics fm(bold);
  const int h = LineHeight();
  // Columns: the rule takes what the others leave.
  int critW = 0, valueW = 0, allowW = 0;
  for (const Line& l : lines_) {
    critW = std::max(critW, fm.horizontalAdvance(l.criterion));
    valueW = std::max(valueW, fm.horizontalAdvance(l.value));
    allowW = std::max(allowW, fm.horizontalAdvance(l.allowance));
  }
  const int pad = 8;
  const int allowX = width() - pad - allowW;
  const int valueX = allowX - 2 * pad - valueW;
  const int critX = valueX - 2 * pad - critW;
  const QColor text = ToQColor(c.text);
  int y = 2;
  for (const Line& l : lines_) {
    p.setPen(text);
    p.setFont(normal);
    p.drawText(QRect(pad, y, std::max(0, critX - 2 * pad), h), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(l.rule, Qt::ElideRight, std::max(0, critX - 2 * pad)));
    p.drawText(QRect(critX, y, critW, h), Qt::AlignVCenter | Qt::AlignLeft, l.criterion);
    const QRect value(valueX - pad / 2, y + 1, valueW + pad, h - 2);
    if (l.state >= 0) {
      const FieldPaint paint = FieldColors(l.state + 1, style_.isDay);
      p.fillRect(value, ToQColor(paint.fill));
      p.setPen(ToQColor(paint.digits));
    }
    p.setFont(bold);
    p.drawText(value, Qt::AlignCenter, l.value);
    p.setPen(text);
    p.setFont(normal);
    p.drawText(QRect(allowX, y, allowW, h), Qt::AlignVCenter | Qt::AlignRight, l.allowance);
    y += h;
  }
}

}  // namespace sv
