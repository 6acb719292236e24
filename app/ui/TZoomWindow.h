#pragma once

// A long text (the measurement log, the events, the web clients) shown
// larger in a window of its own; a click closes it.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>

namespace sv {

class TZoomWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TZoomWindow(QWidget* parent = nullptr);

  // Sets the caption and the text, sizes the window to the text (10-point
  // display font, 5-pixel margin, at least 200 pixels wide) and keeps it
  // inside the work area.
  void SetInfoText(const QString& theNewInfo, const QString& theHeader);
  // The display font family ("FontName") and the memo colours of the layout.
  void SetLook(const QString& fontFamily, const QColor& memo, const QColor& memoText);
  // Called when a click asks the window to close (the owner frees it).
  void SetCloseRequest(std::function<void()> request);

  QString theInfo() const { return theInfo_; }
  QFont TextFont() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString theInfo_;
  QString fontFamily_ = QStringLiteral("Verdana");
  QColor memo_{250, 249, 188};
  QColor memoText_{Qt::black};
  std::function<void()> closeRequest_;
};

// The memo colours of the day (true) or night layout.
QColor MemoColour(bool isDay);
QColor MemoTextColour(bool isDay);

}  // namespace sv
