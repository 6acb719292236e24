#include "app/ui/SvDrawing.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QWidgetAction>
#include <cmath>

#include "app/core/PopupGeometry.h"

namespace sv {

namespace {

const QColor kSymbolYellow(255, 255, 0);

// Centres `text` in `r`, using the font's ink so that a single glyph sits in
// the middle rather than on the line's baseline box.
void DrawCentredGlyph(QPainter& p, const QRectF& r, const QString& text) {
  const QFontMetricsF fm(p.font());
  const QRectF ink = fm.tightBoundingRect(text);
  // The ink rectangle is relative to the text's origin on the baseline, so its centre is
  // subtracted. For a centre of (50, 50) and ink centred at (3, -5) the origin becomes (47, 55).
  const QPointF origin(r.center().x() - ink.center().x(), r.center().y() - ink.center().y());
  p.drawText(origin, text);
}

class MenuHeaderLine : public QWidget {
 public:
  MenuHeaderLine(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    // The bold font is set before measuring, since bold text is wider and the minimum width has to
    // fit it.
    QFont f = font();
    f.setBold(true);
    setFont(f);
    setMinimumHeight(fontMetrics().height() + 6);
    setMinimumWidth(fontMetrics().horizontalAdvance(text_) + 24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    DrawMenuHeader(text_, p, rect());
  }

 private:
  QString text_;
};

}  // namespace

// 96 dpi counts as 1.0, so 144 dpi gives 1.5; without a device the scale is 1.0.
double PaintScale(const QPaintDevice* device) {
  return device != nullptr ? device->logicalDpiX() / 96.0 : 1.0;
}

QFont PrepareButtonFont() {
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(10);
  f.setBold(true);
  return f;
}

void DrawOctagon(QPainter& p, const QRect& box, const QColor& textColour, bool filled) {
  const qreal l = box.left();
  const qreal t = box.top();
  // Inclusive right and bottom, as the corners are given.
  const qreal r = box.left() + box.width() - 1;
  const qreal b = box.top() + box.height() - 1;
  // For a box of 100 x 30 at the origin, r = 99 and b = 29, so the outline runs from 1 to 98 and 1
  // to 28. That one-pixel inset keeps the 2-wide pen within the box.
  const QPolygonF oct({{l + 3, t + 1},
                       {r - 3, t + 1},
                       {r - 1, t + 3},
                       {r - 1, b - 3},
                       {r - 3, b - 1},
                       {l + 3, b - 1},
                       {l + 1, b - 3},
                       {l + 1, t + 3}});
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (filled) {
    QColor fill = textColour;
    // About 44 percent opaque, so the background shows through a pressed button.
    fill.setAlpha(0x70);
    p.setBrush(fill);
  } else {
    p.setBrush(Qt::NoBrush);
  }
  p.setPen(QPen(textColour, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawPolygon(oct);
  p.restore();
}

void DrawButton(QPainter& p, const QRect& box, const QString& caption, const QColor& background,
                const QColor& textColour, bool pressed) {
  p.save();
  // The background goes first, because the pressed octagon is translucent and blends with what
  // lies beneath.
  p.fillRect(box, background);
  DrawOctagon(p, box, textColour, pressed);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(PrepareButtonFont());
  p.setPen(textColour);
  p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, caption);
  p.restore();
}

void DrawSymbol(QPainter& p, const QRect& box, int kind, const QColor& textColour) {
  const qreal h = box.height();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QPointF c = QRectF(box).center();
  if (kind == 0 || kind == 1) {
    // The line grows with the height, 4 at 285, but never falls below 1: a height of 57 would give
    // 0.8 and is raised.
    const qreal stroke = std::max<qreal>(1.0, 4.0 * h / 285.0);
    // Half the stroke lies outside the ellipse, so taking it off makes the outer edge meet the
    // box's height. The width is not considered, so the box should be at least as wide as it is
    // high.
    const qreal radius = (h - stroke) / 2.0;
    p.setPen(QPen(textColour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kind == 1 ? QBrush(kSymbolYellow) : Qt::NoBrush);
    p.drawEllipse(c, radius, radius);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    // Qt requires a pixel size above 0, hence the lower limit for tiny boxes.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(h * 0.6))));
    p.setFont(f);
    p.setPen(textColour);
    DrawCentredGlyph(p, QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius),
                     QStringLiteral("i"));
  } else if (kind == 2) {
    const qreal scale = PaintScale(p.device());
    const qreal inset = 5.0 * scale;
    // The triangle is fitted into the largest centred square, so a wide box does not stretch it.
    const qreal side = std::min<qreal>(box.width(), h);
    const QRectF sq(c.x() - side / 2, c.y() - side / 2, side, side);
    const QPolygonF tri({{sq.center().x(), sq.top() + inset},
                         {sq.right() - inset, sq.bottom() - inset},
                         {sq.left() + inset, sq.bottom() - inset}});
    p.setPen(QPen(Qt::black, std::max<qreal>(1.0, 2.0 * scale), Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(kSymbolYellow);
    p.drawPolygon(tri);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(side * 0.45))));
    p.setFont(f);
    p.setPen(Qt::black);
    // The triangle's visual centre lies below the square's centre.
    const QRectF body(sq.left(), sq.top() + side * 0.25, side, side * 0.65);
    // With a side of 100 the body reaches from 25 to 90, which puts the glyph's centre at 57.5
    // instead of 50.
    DrawCentredGlyph(p, body, QStringLiteral("!"));
  }
  // Any other kind reaches this point without having drawn anything.
  p.restore();
}

void DrawMenuHeader(const QString& text, QPainter& p, const QRect& rect) {
  const QPalette pal = QPalette();
  p.save();
  p.fillRect(rect, pal.color(QPalette::Highlight));
  QFont f = p.font();
  f.setBold(true);
  p.setFont(f);
  p.setPen(pal.color(QPalette::HighlightedText));
  p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
  p.restore();
}

// The action belongs to the menu and takes ownership of the header widget, so the caller need not
// delete either. Being disabled, it cannot be chosen as an entry.
QWidgetAction* AddMenuHeader(QMenu* menu, const QString& text) {
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(new MenuHeaderLine(text, menu));
  action->setEnabled(false);
  menu->addAction(action);
  return action;
}

// `isLeft` selects both the off colour and the left knob position. `scale` affects only the
// stroke; size and centre are taken from `s` in the painter's own coordinates.
void DrawSwitch(TSchalter& s, QPainter& p, bool isLeft, const QColor& textColour,
                const QColor& background, double scale) {
  const int stroke = RoundPixel(2.0 * scale);
  QPolygonF capsule;
  for (const PointF& pt : s.CapsulePolygon()) capsule << QPointF(pt.x, pt.y);
  const SwitchColour fill = isLeft ? s.OffColour() : s.OnColour();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(textColour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(fill.r, fill.g, fill.b, fill.a));
  p.drawPolygon(capsule);
  // Smaller than the end circle by one stroke, so the knob stays clear of the outline: a height of
  // 34 at scale 1 gives 17 - 2 = 15.
  const double radius = s.Dy() - stroke;
  // Dx is the distance to an end circle's centre, so the knob sits concentrically in the rounded
  // end.
  const QPointF knob(s.GetCenter().x + (isLeft ? -s.Dx() : s.Dx()), s.GetCenter().y);
  p.setPen(QPen(background, 1));
  p.setBrush(textColour);
  p.drawEllipse(knob, radius, radius);
  p.restore();
}

TPaintButton::TPaintButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
  setText(caption);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The pressed look lasts while the mouse is down (and for a click()).
  connect(this, &QAbstractButton::pressed, this, [this] { ButtonDown(*this); });
  connect(this, &QAbstractButton::released, this, [this] { ButtonUp(*this); });
}

void TPaintButton::SetColours(const QColor& background, const QColor& text) {
  if (background_ == background && text_ == text) return;
  background_ = background;
  text_ = text;
  update();
}

void TPaintButton::SetTag(int tag) {
  if (tag_ == tag) return;
  tag_ = tag;
  update();
}

void TPaintButton::SetFocusFrame(bool on) {
  if (focusFrame_ == on) return;
  focusFrame_ = on;
  update();
}

void TPaintButton::SetMark(const QRect& r, const QColor& colour) {
  if (mark_ == r && markColour_ == colour) return;
  mark_ = r;
  markColour_ = colour;
  update();
}

QSize TPaintButton::sizeHint() const {
  const QFontMetrics fm(PrepareButtonFont());
  const double scale = logicalDpiX() / 96.0;
  const int w =
      std::max(fm.horizontalAdvance(text()) + RoundPixel(30 * scale), RoundPixel(75 * scale));
  const int h = std::max(fm.height() + RoundPixel(12 * scale), RoundPixel(33 * scale));
  return {w, h};
}

QSize TPaintButton::minimumSizeHint() const {
  const QFontMetrics fm(PrepareButtonFont());
  const double scale = logicalDpiX() / 96.0;
  return {fm.horizontalAdvance(text()) + RoundPixel(12 * scale),
          fm.height() + RoundPixel(8 * scale)};
}

void TPaintButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawButton(p, rect(), text(), background_, text_, tag_ > 0);
  if (focusFrame_) {
    p.setPen(QPen(palette().color(QPalette::Highlight), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(5, 5, -6, -6));
  }
  if (!mark_.isEmpty()) p.fillRect(mark_, markColour_);
}

TSymbolBox::TSymbolBox(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSymbolBox::SetKind(int kind) {
  if (kind_ == kind) return;
  kind_ = kind;
  update();
}

void TSymbolBox::SetColours(const QColor& background, const QColor& text) {
  if (background_ == background && text_ == text) return;
  background_ = background;
  text_ = text;
  update();
}

void TSymbolBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  if (kind_ >= 0) DrawSymbol(p, rect(), kind_, text_);
}

void ButtonDown(TPaintButton& box) {
  box.SetTag(1);
  // SetTag merely schedules an update; repaint draws at once, so the pressed look appears even if
  // the event loop is busy afterwards.
  box.repaint();
}

void ButtonUp(TPaintButton& box) {
  box.SetTag(0);
  box.repaint();
}

}  // namespace sv
