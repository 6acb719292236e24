/*
 * Shows the main window under a running Qt application and checks title and visibility.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "app/ui/MainWindow.h"

namespace {

TEST(MainWindow, ShowsTheProgramTitle) {
  sv::MainWindow w;
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.windowTitle().toStdString(), "Sonvera 2019");
  EXPECT_TRUE(w.isVisible());
}

}  // namespace
