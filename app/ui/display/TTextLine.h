#pragma once

#include <QWidget>

#include "app/ui/display/DisplayPaint.h"

namespace sv {

// One painted line of the display: the sound-card line, the read-out
// under the graph, the clock, the memo captions and the rotated strip. It
// repaints only when its text or look changes.
class TTextLine : public QWidget {
  Q_OBJECT

 public:
  enum class Kind {
    Centred,   // bold, centred, end ellipsis (the sound-card line)
    Wrapped,   // one centred line if it fits, else word-wrapped with ellipsis
    Clock,     // 20 points, centred
    Caption,   // bold, left, the memo captions
    Vertical,  // bold, reading downwards from round(21 x scale) below the top
  };
  TTextLine(Kind kind, QWidget* parent = nullptr);

  void SetText(const QString& text);
  const QString& Text() const { return text_; }
  void SetStyle(const DisplayStyle& style);

 signals:
  void clicked(QPoint global);
  void contextMenuAt(QPoint global);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  Kind kind_;
  QString text_;
  DisplayStyle style_;
};

// The header above the meters (`pbVUInfo`): "MIC", or "M" and "R".
class TMeterHeader : public QWidget {
  Q_OBJECT

 public:
  explicit TMeterHeader(QWidget* parent = nullptr);
  void SetStyle(const DisplayStyle& style);
  void SetInputs(bool twoInputs, bool refRight);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  DisplayStyle style_;
  bool twoInputs_ = false;
  bool refRight_ = true;
};

}  // namespace sv
