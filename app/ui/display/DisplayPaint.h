#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QString>
#include <map>
#include <vector>

#include "app/core/MainDisplayLayout.h"

class QPainter;

namespace sv {

inline QColor ToQColor(const Rgb& c) {
  return QColor(c.r, c.g, c.b);
}
inline QRect ToQRect(const IRect& r) {
  return QRect(r.x, r.y, r.w, r.h);
}

// The look every part of the display shares: the layout's colours, the
// font family, the frame and outline switches.
struct DisplayStyle {
  bool isDay = true;
  DisplayColors colors = LayoutColors(true);
  QString family;         // the program's font (Verdana or its substitute)
  bool umrandung = true;  // frame the fields
  bool slowPc = false;    // plain digits without outline
  bool showProgress = true;
};

// `family` at a pixel size.
QFont PixelFont(const QString& family, int pixelSize, bool bold);

// The large digits as images drawn once per font, colour and outline, then
// copied for every paint: laying out and stroking glyphs of several
// hundred pixels costs far more than copying them. Rendered at the paint
// device's pixel ratio, so they stay as crisp as text drawn directly.
class GlyphCache {
 public:
  struct Look {
    QFont font;
    QColor fill;
    int outline = 0;
    QColor outlineColour;
    qreal dpr = 1;
    bool operator==(const Look&) const = default;
  };
  // Draws `text` with its baseline's left end at (x, baseline).
  void Draw(QPainter& p, const QString& text, double x, double baseline, const Look& look);
  // The advance of `text` as Draw places it.
  double Advance(const QString& text, const QFont& font) const;

 private:
  struct Glyph {
    QImage image;
    QPointF offset;  // of the image's top-left from the pen position
    double advance = 0;
  };
  struct Set {
    Look look;
    std::map<char16_t, Glyph> glyphs;
  };
  Set& SetFor(const Look& look);
  const Glyph& GlyphFor(Set& set, QChar c);

  // The few looks in use at once (four status colours by day or night).
  std::vector<Set> sets_;
};

// Draws `path` with its baseline's left end at (x, baseline): stroked with
// an outline of `outline` pixels in `outlineColour` first, then filled.
void DrawOutlinedPath(QPainter& p, const QPainterPath& path, double x, double baseline,
                      const QColor& fill, int outline, const QColor& outlineColour);

// A frame drawn just inside `r`, 1 pixel.
void DrawFrame(QPainter& p, const QRect& r, const QColor& c);

// The progress bar of a field: framed, three lines, filled from the bottom.
void DrawProgressBar(QPainter& p, const IRect& field, double leqFactor, const QColor& c);

}  // namespace sv
