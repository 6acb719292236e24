#pragma once

// The program's own drawn elements, shared by all windows so that they look
// alike: octagon buttons in paint boxes, the information and warning
// symbols, the header line of pop-up menus and the on/off switch. Sizes are
// given at 96 dpi; `scale` is the paint device's logical dpi / 96, and Qt
// adds the device pixel ratio.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include "app/core/ProgramSettings.h"
#include "app/core/TSchalter.h"

class QMenu;
class QPainter;
class QPaintDevice;
class QWidgetAction;

namespace sv {

// A Windows colour value (0x00BBGGRR, red in the low byte) for painting.
inline QColor QColorFromWinColour(WinColour c, int alpha = 255) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, alpha);
}

// Logical dpi / 96 of a paint device (1 without one).
double PaintScale(const QPaintDevice* device);

// "ARIAL", 10 points, bold: the font of drawn button captions (the caller
// paints them in the text colour).
QFont PrepareButtonFont();

// The outlined octagon of drawn buttons: stroke width 2 in `textColour`,
// filled with the text colour at alpha 0x70 when `filled`.
void DrawOctagon(QPainter& p, const QRect& box, const QColor& textColour, bool filled);

// Clears `box` with `background`, draws the octagon (filled when
// `pressed`) and the caption centred.
void DrawButton(QPainter& p, const QRect& box, const QString& caption, const QColor& background,
                const QColor& textColour, bool pressed);

// Status symbols: 0 information (circle with "i"), 1 the same filled
// yellow, 2 warning (yellow triangle with "!"). Sizes follow the box height.
void DrawSymbol(QPainter& p, const QRect& box, int kind, const QColor& textColour);

// A non-selectable header line of a pop-up menu: the rectangle in the
// highlight colour, the text centred in bold in the highlight text colour.
void DrawMenuHeader(const QString& text, QPainter& p, const QRect& rect);
// Adds such a header line to `menu`.
QWidgetAction* AddMenuHeader(QMenu* menu, const QString& text);

// The switch: the capsule with a stroke of round(2 x scale) in `textColour`,
// filled with the off colour when `isLeft`, the on colour otherwise; the knob
// at the left (off) or right (on) end, filled with the text colour and
// outlined in `background`.
void DrawSwitch(TSchalter& s, QPainter& p, bool isLeft, const QColor& textColour,
                const QColor& background, double scale);

// A paint box holding a drawn button. Tag 0 normal, 1 pressed, 2 active;
// the octagon is filled while the tag is above 0. It is a button to Qt
// (click(), pressed/released/clicked, QTest clicks), but takes no focus
// unless a form gives it a focus policy.
class TPaintButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit TPaintButton(const QString& caption = {}, QWidget* parent = nullptr);
  // As Designer forms create it; the caption is set afterwards.
  explicit TPaintButton(QWidget* parent) : TPaintButton(QString(), parent) {}

  void SetCaption(const QString& caption) { setText(caption); }
  QString Caption() const { return text(); }
  void SetColours(const QColor& background, const QColor& text);
  QColor Background() const { return background_; }
  QColor TextColour() const { return text_; }
  int Tag() const { return tag_; }
  void SetTag(int tag);
  // An inner frame in the focus colour: the button that Enter presses.
  void SetFocusFrame(bool on);
  bool FocusFrame() const { return focusFrame_; }
  // A filled rectangle over the button (in its own pixels), drawn after the
  // caption; an empty rectangle removes it.
  void SetMark(const QRect& r, const QColor& colour);
  QRect Mark() const { return mark_; }

  QSize sizeHint() const override;
  // The caption with a small margin: a row of buttons may shrink to it.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor background_{205, 208, 225};
  QColor text_{51, 0, 153};
  int tag_ = 0;
  bool focusFrame_ = false;
  QRect mark_;
  QColor markColour_;
};

// A paint box showing one status symbol (DrawSymbol's kinds; -1 none) on
// its background.
class TSymbolBox : public QWidget {
  Q_OBJECT

 public:
  explicit TSymbolBox(QWidget* parent = nullptr);
  void SetKind(int kind);
  int Kind() const { return kind_; }
  void SetColours(const QColor& background, const QColor& text);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int kind_ = -1;
  QColor background_{205, 208, 225};
  QColor text_{51, 0, 153};
};

// Tag 1 and repaint; tag 0 and repaint.
void ButtonDown(TPaintButton& box);
void ButtonUp(TPaintButton& box);

}  // namespace sv
