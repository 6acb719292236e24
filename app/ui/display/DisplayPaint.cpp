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

GlyphCache::Set& GlyphCache::SetFor(const Look& look) {
  for (Set& s : sets_)
    if (s.look == look) return s;
  if (sets_.size() >= 8) sets_.erase(sets_.begin());
  sets_.push_back({look, {}});
  return sets_.back();
}

const GlyphCache::Glyph& GlyphCache::GlyphFor(Set& set, QChar c) {
  auto it = set.glyphs.find(c.unicode());
  if (it != set.glyphs.end()) return it->second;
  const Look& l = set.look;
  Glyph g;
  g.advance = QFontMetricsF(l.font).horizontalAdvance(c);
  QPainterPath path;
  path.addText(0, 0, l.font, QString(c));
  const QRectF bounds =
      path.boundingRect().adjusted(-l.outline - 1, -l.outline - 1, l.outline + 1, l.outline + 1);
  g.offset = bounds.topLeft();
  if (!path.isEmpty()) {
    const QSize px(static_cast<int>(std::ceil(bounds.width() * l.dpr)),
                   static_cast<int>(std::ceil(bounds.height() * l.dpr)));
    g.image = QImage(px, QImage::Format_ARGB32_Premultiplied);
    g.image.setDevicePixelRatio(l.dpr);
    g.image.fill(Qt::transparent);
    QPainter p(&g.image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawOutlinedPath(p, path, -bounds.left(), -bounds.top(), l.fill, l.outline, l.outlineColour);
  }
  return set.glyphs.emplace(c.unicode(), std::move(g)).first->second;
}

void GlyphCache::Draw(QPainter& p, const QString& text, double x, double baseline,
                      const Look& look) {
  Set& set = SetFor(look);
  for (QChar c : text) {
    const Glyph& g = GlyphFor(set, c);
    if (!g.image.isNull()) p.drawImage(QPointF(x + g.offset.x(), baseline + g.offset.y()), g.image);
    x += g.advance;
  }
}

double GlyphCache::Advance(const QString& text, const QFont& font) const {
  const QFontMetricsF fm(font);
  double w = 0;
  for (QChar c : text) w += fm.horizontalAdvance(c);
  return w;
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
