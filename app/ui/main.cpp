#include <QApplication>

#include "app/ui/MainWindow.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Orvant Soft");
  QApplication::setApplicationName("Sonvera2019");
  sv::MainWindow window;
  window.show();
  return QApplication::exec();
}
