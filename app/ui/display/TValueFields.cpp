#include "app/ui/display/TValueFields.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "app/core/MainDisplayLayout.h"

namespace sv {

TValueFields::TValueFields(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  style_.family = font().family();
}

void TValueFields::SetStyle(const DisplayStyle& style) {
  style_ = style;
  fitted_ = false;
  Forget();
}

void TValueFields::SetNumberFormat(int decimals, char separator) {
  if (decimals == decimals_ && separator == separator_) return;
  decimals_ = decimals;
  separator_ = separator;
  fitted_ = false;
  Forget();
}

void TValueFields::SetGeometryParts(int stripWidth, int topWidth) {
  if (stripWidth == stripWidth_ && topWidth == topWidth_) return;
  stripWidth_ = stripWidth;
  topWidth_ = topWidth;
  Forget();
}

bool TValueFields::SetField(int i, const Field& f) {
  Field& old = fields_[static_cast<std::size_t>(i)];
  const bool captionChanged = f.caption != old.caption;
  const bool fieldChanged = f.text != old.text || captionChanged || f.colorClass != old.colorClass;
  // The bar repaints when its whole percentage moved.
  const bool barChanged =
      f.bar != old.bar || (f.bar && ProgressPercent(f.leqFactor) != ProgressPercent(old.leqFactor));
  if (!fieldChanged && !barChanged) return false;
  const bool wasBlankCaption = old.caption.isEmpty();
  old = f;
  if (captionChanged && wasBlankCaption) fitted_ = false;  // the first captions size the font
  if (!fitted_) {
    update();
    return true;
  }
  const IRect r = FieldRect(i);
  if (fieldChanged)
    update(ToQRect(r));
  else
    update(ToQRect(ProgressBar(r, f.leqFactor).frame));
  return true;
}

void TValueFields::Forget() {
  // A cleared cache repaints everything at the next change; the whole box
  // is repainted now, so the drawn state stays what is shown.
  update();
}

void TValueFields::RefitFonts() {
  fitted_ = false;
  update();
}

IRect TValueFields::FieldRect(int i) const {
  if (kind_ == Kind::Upper) return UpperFieldRect(i, width(), height(), stripWidth_);
  return LowerFieldRect(i, width(), height(), stripWidth_, topWidth_ > 0 ? topWidth_ : width());
}

void TValueFields::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  fitted_ = false;
  update();
}

void TValueFields::FitFonts() {
  const QString ref = QString::fromStdString(FontReferenceText(decimals_, separator_));
  auto measure = [&](const QString& text, bool bold) {
    return [this, text, bold](int size) {
      const QFontMetricsF fm(PixelFont(style_.family, size, bold));
      return TextExtent{fm.horizontalAdvance(text), fm.height()};
    };
  };
  // The wider of the two captions.
  QString caption = fields_[0].caption;
  {
    const QFontMetricsF fm(PixelFont(style_.family, 12, false));
    if (fm.horizontalAdvance(fields_[1].caption) > fm.horizontalAdvance(caption))
      caption = fields_[1].caption;
  }
  if (caption.isEmpty()) caption = QStringLiteral("LAeq");
  const QRect c = contentsRect();
  if (kind_ == Kind::Upper) {
    valueSize_ = FitUpperValueFont(measure(ref, true), c.width(), c.height());
    captionSize_ = FitUpperCaptionFont(measure(caption, false), width(), height());
  } else {
    valueSize_ = FitLowerValueFont(measure(ref, true), c.width(), c.height());
    captionSize_ = FitLowerCaptionFont(measure(caption, false), width(), height());
  }
  // The lower fields' smaller digits keep a one-pixel outline.
  outline_ = kind_ == Kind::Upper ? OutlineWidth(width()) : 1;
  fitted_ = true;
}

QRect TValueFields::ValueTextRect(int i) const {
  const IRect r = FieldRect(i);
  const QFont f = PixelFont(style_.family, valueSize_, true);
  const QFontMetricsF fm(f);
  const QString& text = fields_[static_cast<std::size_t>(i)].text;
  const int th = static_cast<int>(std::ceil(fm.height()));
  const int top =
      kind_ == Kind::Upper ? UpperValueTop(height(), th, r.y) : LowerValueTop(th, height());
  const double x = r.x + (r.w - glyphs_.Advance(text, f)) / 2.0;
  // The ink of the glyphs, as the path is filled and stroked.
  const QRectF ink = fm.tightBoundingRect(text).translated(x, top + fm.ascent());
  return ink.adjusted(-outline_, -outline_, outline_, outline_).toAlignedRect();
}

void TValueFields::paintEvent(QPaintEvent* e) {
  if (!fitted_) FitFonts();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QColor bg = ToQColor(style_.colors.background);
  if (kind_ == Kind::Upper && !UpperFieldsPaintable(!isHidden(), width(), height())) {
    p.fillRect(e->rect(), bg);
    return;
  }
  // What lies outside both fields is background.
  QRegion rest(e->rect());
  for (int i = 0; i < 2; ++i) rest -= ToQRect(FieldRect(i));
  for (const QRect& r : rest) p.fillRect(r, bg);
  for (int i = 0; i < 2; ++i)
    if (e->rect().intersects(ToQRect(FieldRect(i)))) PaintField(p, i);
}

void TValueFields::PaintField(QPainter& p, int i) {
  const Field& f = fields_[static_cast<std::size_t>(i)];
  const IRect ir = FieldRect(i);
  const QRect r = ToQRect(ir);
  if (r.isEmpty()) return;
  const FieldPaint colours = FieldColors(f.text.isEmpty() ? 0 : f.colorClass, style_.isDay);
  const QColor frame = ToQColor(style_.colors.frame);
  p.fillRect(r, ToQColor(colours.fill));
  if (style_.umrandung) DrawFrame(p, r, frame);
  if (f.text.isEmpty()) return;

  p.save();
  p.setClipRect(r);
  const QFont valueFont = PixelFont(style_.family, valueSize_, true);
  const QFontMetricsF fm(valueFont);
  const int th = static_cast<int>(std::ceil(fm.height()));
  const int top =
      kind_ == Kind::Upper ? UpperValueTop(height(), th, ir.y) : LowerValueTop(th, height());
  // By day the dark digits get a light outline that sets them off every
  // status colour; by night the coloured digits a dark one against the
  // dark field.
  GlyphCache::Look look;
  look.font = valueFont;
  look.fill = ToQColor(colours.digits);
  look.outline = style_.slowPc ? 0 : outline_;
  look.outlineColour = style_.isDay ? QColor(255, 255, 255) : QColor(0, 0, 0);
  look.dpr = p.device()->devicePixelRatioF();
  const double x = r.x() + (r.width() - glyphs_.Advance(f.text, valueFont)) / 2.0;
  glyphs_.Draw(p, f.text, x, top + fm.ascent(), look);

  // The caption at the bottom, word-wrapped and centred.
  p.setFont(PixelFont(style_.family, captionSize_, false));
  p.setPen(ToQColor(style_.colors.text));
  p.drawText(r.adjusted(2, 0, -2, -2), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
             f.caption);
  if (f.bar) DrawProgressBar(p, ir, f.leqFactor, frame);
  p.restore();
}

void TValueFields::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::RightButton) {
    emit rightClicked();
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  const int field = FieldAtClick(kind_ == Kind::Upper, at.x(), at.y(), width(), height());
  if (field < 0) return;
  emit clicked(kind_ == Kind::Upper ? field : field - 2, e->globalPosition().toPoint());
}

}  // namespace sv
