#pragma once

#include <QWidget>

namespace sv {

// The splash window shown while the main window is created: 300 x 250
// pixels, borderless, 82 % opaque, centred, caption "Intro", a picture of
// the program's name and its warning triangle on a lime ground that is
// transparent where the system composes windows.
class TStartUp : public QWidget {
  Q_OBJECT

 public:
  explicit TStartUp(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

}  // namespace sv
