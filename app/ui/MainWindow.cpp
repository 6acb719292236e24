/*
 * Gives the main window its title and its starting size.
 */
#include "app/ui/MainWindow.h"

namespace sv {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Sonvera 2019"));
  resize(1024, 700);
}

}  // namespace sv
