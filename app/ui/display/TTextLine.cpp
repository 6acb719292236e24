#include "app/ui/display/TTextLine.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "app/ui/SvDrawing.h"

namespace sv {

TTextLine::TTextLine(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  style_.family = font().family();
}

void TTextLine::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  update();
}

void TTextLine::SetStyle(const DisplayStyle& style) {
  style_ = style;
  update();
}

void TTextLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.fillRect(rect(), ToQColor(style_.colors.background));
  p.setPen(ToQColor(style_.colors.text));
  QFont f(style_.family);
  f.setPointSizeF(kind_ == Kind::Clock ? 20 : 9);
  f.setBold(kind_ != Kind::Clock && kind_ != Kind::Wrapped);
  p.setFont(f);
  const QFontMetrics fm(f);
  const QRect r = rect().adjusted(2, 0, -2, 0);
  switch (kind_) {
    case Kind::Centred:
      p.drawText(r, Qt::AlignCenter, fm.elidedText(text_, Qt::ElideRight, r.width()));
      break;
    case Kind::Clock:
      p.drawText(r, Qt::AlignCenter, text_);
      break;
    case Kind::Caption:
      p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                 fm.elidedText(text_, Qt::ElideRight, r.width()));
      break;
    case Kind::Wrapped: {
      if (fm.horizontalAdvance(text_) <= r.width()) {
        p.drawText(r, Qt::AlignCenter, text_);
        break;
      }
      // Word-wrapped; what does not fit the height ends with an ellipsis.
      QString shown = text_;
      const int flags = Qt::AlignCenter | Qt::TextWordWrap;
      while (shown.size() > 1 && fm.boundingRect(r, flags, shown).height() > r.height())
        shown = shown.left(shown.size() - 2) + QChar(0x2026);
      p.drawText(r, flags, shown);
      break;
    }
    case Kind::Vertical: {
      // Turned a quarter clockwise: it reads downwards from its start.
      const int top = Scaled(21, PaintScale(this));
      p.translate(width(), 0);
      p.rotate(90);
      const QRect vr(top, 0, height() - top, width());
      p.drawText(vr, Qt::AlignLeft | Qt::AlignVCenter,
                 fm.elidedText(text_, Qt::ElideRight, vr.width()));
      break;
    }
  }
}

void TTextLine::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit clicked(e->globalPosition().toPoint());
  if (e->button() == Qt::RightButton) emit contextMenuAt(e->globalPosition().toPoint());
}

TMeterHeader::TMeterHeader(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setObjectName(QStringLiteral("pbVUInfo"));
  style_.family = font().family();
}

void TMeterHeader::SetStyle(const DisplayStyle& style) {
  style_ = style;
  update();
}

void TMeterHeader::SetInputs(bool twoInputs, bool refRight) {
  if (twoInputs == twoInputs_ && refRight == refRight_) return;
  twoInputs_ = twoInputs;
  refRight_ = refRight;
  update();
}

void TMeterHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor bg = ToQColor(style_.colors.background);
  const QColor text = ToQColor(style_.colors.text);
  const QColor frame = ToQColor(style_.colors.frame);
  p.fillRect(rect(), bg);
  const double scale = PaintScale(this);
  const MeterGeometry g = ComputeMeterGeometry(width(), height(), scale, twoInputs_, refRight_);
  QFont f(style_.family);
  f.setPointSize(8);
  f.setBold(true);
  p.setFont(f);
  if (!twoInputs_) {
    const QRect r = ToQRect(g.headerBoxes[0]);
    DrawFrame(p, r, frame);
    p.setPen(text);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("MIC"));
    return;
  }
  const QRect m = ToQRect(g.headerBoxes[0]);
  DrawFrame(p, m, frame);
  p.setPen(text);
  p.drawText(m, Qt::AlignCenter, QStringLiteral("M"));
  const QRect r = ToQRect(g.headerBoxes[1]);
  p.fillRect(r, frame);
  p.setPen(bg);
  p.drawText(r, Qt::AlignCenter, QStringLiteral("R"));
}

}  // namespace sv
