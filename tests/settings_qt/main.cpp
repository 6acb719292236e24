#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

// The Qt stores find their files through the XDG variables; point them at a
// private folder before Qt caches them, so no test touches the real ones.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  sv::test::TempDir home;
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("HOME", home.path().c_str(), 1);
  // The D-Bus connections want an application object.
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
