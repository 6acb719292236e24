#pragma once

// The borderless information window: a header, a text and up to two button
// texts; a click or the timeout posts one of three values to the main
// window as a command (code 21), which then closes it.

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/core/PopupGeometry.h"

namespace sv {

class MainCommandPoster;

// The screens as the pop-up geometry sees them: bounds and work areas.
std::vector<Monitor> ScreenMonitors();

class TinfoWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TinfoWindow(MainCommandPoster& poster, QWidget* parent = nullptr);

  // Sets the texts and sizes the window: the text is wrapped within the
  // window width less 15 pixels on each side; the height is its height + 80
  // with a button text, + 55 without.
  void SetTexts(const QString& header, const QString& text, const QString& bt1, const QString& bt2);
  // The command code and the values of a left-button, right-button and any
  // other click.
  void SetMessage(int code, std::intptr_t mL, std::intptr_t mR, std::intptr_t mC);
  // Starts the close timer; 0 or less: no timeout.
  void SetTimeout(int milliseconds);
  // Asked before posting; while it returns true nothing is posted.
  void SetProgramClosingQuery(std::function<bool()> closing);
  // Moves the window as the reference point (x, y) asks (see
  // InfoWindowGeometry::Position); `mainCentre` in global coordinates.
  void PlaceAt(int x, int y, QPoint mainCentre);

  QString Header() const { return header_; }
  QString Text() const { return text_; }
  QString LeftText() const { return bt1_; }
  QString RightText() const { return bt2_; }
  bool HasButtonText() const { return !bt1_.isEmpty() || !bt2_.isEmpty(); }
  bool TimerActive() const { return tEnd.isActive(); }
  // The height of the wrapped text, as measured for the window height.
  int TextHeight() const { return textHeight_; }

  static QFont TextFont();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void PostValue(std::intptr_t value);

  MainCommandPoster& poster_;
  InfoWindowGeometry geometry_;
  QString header_, text_, bt1_, bt2_;
  int textHeight_ = 0;
  int code_ = 21;
  std::intptr_t mL = 0, mR = 0, mC = 0;
  QTimer tEnd;
  std::function<bool()> closing_;
  bool posted_ = false;
  QColor textColour_{0, 0, 128};
  QColor background_{Qt::white};
  QColor frame_{0, 0, 139, 127};
};

}  // namespace sv
