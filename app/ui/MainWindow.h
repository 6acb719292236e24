#pragma once

#include <QMainWindow>

namespace sv {

// The program's main window.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace sv
