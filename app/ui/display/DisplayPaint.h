#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRect>
#include <QString>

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

// Text turned into an outline once, drawn many times: the large digits are
// filled and stroked from it instead of being laid out at every paint.
class CachedText {
 public:
  // The path of `text` in `font` with its baseline at 0, rebuilt only when
  // either differs from the last call.
  const QPainterPath& Path(const QString& text, const QFont& font);
  double Advance() const { return advance_; }

 private:
  QString text_;
  QFont font_;
  QPainterPath path_;
  double advance_ = 0;
  bool valid_ = false;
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
