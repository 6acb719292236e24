/*
 * Checks how SingleInstance objects given the same directory agree on which one is first, and that
 * a lock left by an ended process does not stop a new claim.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSysInfo>
#include <fstream>

#include "app/ui/SingleInstance.h"
#include "tests/support/TempDir.h"

namespace sv {
namespace {

TEST(SingleInstance, ASecondStartAsksTheFirstToShowItself) {
  test::TempDir dir;
  SingleInstance first(QString::fromStdString(dir.path().string()));
  ASSERT_EQ(first.Claim(), SingleInstance::Role::First);
  int shows = 0;
  QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shows; });
  SingleInstance second(QString::fromStdString(dir.path().string()));
  EXPECT_EQ(second.Claim(), SingleInstance::Role::Second);
  // Events are pumped for at most 3 seconds and the loop stops at the first signal, so a missing
  // request fails the check below instead of hanging the test.
  QElapsedTimer t;
  t.start();
  while (shows == 0 && t.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(shows, 1);
}

TEST(SingleInstance, TheLockOfACrashedProgramDoesNotBlock) {
  test::TempDir dir;
  // A process that has ended leaves its lock and socket file behind.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Reaping the child frees its process number, so the number written to the lock no longer
  // belongs to even a zombie.
  waitpid(child, nullptr, 0);
  {
    // The inner scope closes the stream, which puts the lock on disk before Claim() looks at it.
    std::ofstream lock(dir.path() / "SonveraRun.lock");
    lock << child << "\nSv2019\n" << QSysInfo::machineHostName().toStdString() << "\n";
    std::ofstream(dir.path() / "SonveraRun") << "";
  }
  SingleInstance next(QString::fromStdString(dir.path().string()));
  EXPECT_EQ(next.Claim(), SingleInstance::Role::First);
}

}  // namespace
}  // namespace sv
