#pragma once

#include <QLabel>

namespace sv {

// A status bar panel: its text in one line, vertically centred, 2 pixels
// from the left, on the window colour; too long a text ends in an
// ellipsis, or loses its middle for a file path so that the file's name
// stays readable.
class TStatusPanel : public QLabel {
  Q_OBJECT

 public:
  TStatusPanel(bool pathEllipsis, QWidget* parent = nullptr);
  // The text as painted at the current width.
  QString ShownText() const;
  // Room for the whole text beside its margins, and no less than the
  // panel's minimum width; the file-name panel shortens its path instead.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  bool pathEllipsis_;
};

}  // namespace sv
