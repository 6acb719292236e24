#pragma once

#include <QFont>
#include <QWidget>
#include <array>

#include "app/ui/display/DisplayPaint.h"

namespace sv {

// Two of the four large value fields: the top and middle field (`pTop`) or
// the lower-left and lower-right field (`pbMitte`). It keeps what it drew
// and repaints a field only when its text, caption, class or bar changed.
class TValueFields : public QWidget {
  Q_OBJECT

 public:
  enum class Kind { Upper, Lower };
  struct Field {
    QString text;
    int colorClass = 0;
    QString caption;
    bool bar = false;      // the interval progress bar
    double leqFactor = 0;  // its elapsed fraction
    bool operator==(const Field&) const = default;
  };

  TValueFields(Kind kind, QWidget* parent = nullptr);

  // The look; refits the fonts and repaints everything.
  void SetStyle(const DisplayStyle& style);
  // Decimals and separator decide the font's reference text.
  void SetNumberFormat(int decimals, char separator);
  // The width the strip leaves at the left and (lower fields) the width of
  // pTop that cuts the right field.
  void SetGeometryParts(int stripWidth, int topWidth);
  // Sets field 0 or 1; returns whether it will be repainted.
  bool SetField(int i, const Field& f);
  // Forgets what was drawn: the next SetField repaints.
  void Forget();
  // Fits the fonts again at the next paint, to the captions set by then (a
  // change of language; a caption that only counts on keeps its font).
  void RefitFonts();
  const Field& Drawn(int i) const { return fields_[static_cast<std::size_t>(i)]; }

  // The fitted sizes (pixels) and the field rectangles (tests).
  int ValueFontSize() const { return valueSize_; }
  int CaptionFontSize() const { return captionSize_; }
  int OutlinePixels() const { return outline_; }
  IRect FieldRect(int i) const;
  // The rectangle the value text takes in field i as painted now.
  QRect ValueTextRect(int i) const;

 signals:
  // A left click on a field (0/1 of this box) and a right click anywhere.
  void clicked(int field, QPoint global);
  void rightClicked();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void FitFonts();
  void PaintField(QPainter& p, int i);

  Kind kind_;
  DisplayStyle style_;
  int decimals_ = 0;
  char separator_ = '.';
  int stripWidth_ = 21;
  int topWidth_ = 0;
  std::array<Field, 2> fields_{};
  GlyphCache glyphs_;
  int valueSize_ = 10, captionSize_ = 8;
  int outline_ = 0;
  bool fitted_ = false;
};

}  // namespace sv
