#include "app/ui/display/DisplayPaint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

namespace sv {

QFont PixelFont(const QString& family, int pixelSize, bool bold) {
  QFont f(family);
  f.setPixelSize(std::max(1, pixelSize));
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

const QPainterPath& CachedText::Path(const QString& text, const QFont& font) {
  if (!valid_ || text != text_ || font != font_) {
    text_ = text;
    font_ = font;
    path_ = QPainterPath();
    path_.addText(0, 0, font, text);
    advance_ = QFontMetricsF(font).horizontalAdvance(text);
    valid_ = true;
  }
  return path_;
}

void DrawOutlinedPath(QPainter& p, const QPainterPath& path, double x, double baseline,
                      const QColor& fill, int outline, const QColor& outlineColour) {
  p.save();
  p.translate(x, baseline);
  if (outline > 0) {
    // The stroke is centred on the contour: twice the width shows `outline`
    // pixels outside once the glyph is filled over it.
    QPen pen(outlineColour, 2.0 * outline);
    pen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(path, pen);
  }
  p.fillPath(path, fill);
  p.restore();
}

void DrawFrame(QPainter& p, const QRect& r, const QColor& c) {
  if (r.width() <= 1 || r.height() <= 1) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(c, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  p.restore();
}

void DrawProgressBar(QPainter& p, const IRect& field, double leqFactor, const QColor& c) {
  const ProgressBarGeometry g = ProgressBar(field, leqFactor);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  if (g.fill.h > 0) p.fillRect(ToQRect(g.fill), c);
  DrawFrame(p, ToQRect(g.frame), c);
  p.setPen(QPen(c, 1));
  for (int y : g.lines) p.drawLine(g.frame.x, y, g.frame.Right() - 1, y);
  p.restore();
}

}  // namespace sv
