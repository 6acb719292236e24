/*
 * Tests the shutdown blockers on both sides, where no lock can be had and against a running
 * logind. The inert cases go through one helper that wants a failed Acquire with a telling message
 * and no lock held. The logind case takes a lock and then asks logind itself over D-Bus what it
 * lists, so the count does not rest on the blocker's own word. Cases that need a daemon skip where
 * there is none.
 */
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/ShutdownBlocker.h"
#include "platform/qt/LogindShutdownBlocker.h"
#include "tests/support/TempDir.h"

namespace sv {
namespace {

// The ASSERT leaves only this helper on failure; the calling test runs on.
void ExpectInert(ShutdownBlocker& b, const std::string& expectedInMessage) {
  const Status s = b.Acquire("measuring", ShutdownPolicy::Block);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find(expectedInMessage), std::string::npos) << s.error();
  EXPECT_FALSE(b.Held());
  b.Release();  // harmless
  EXPECT_FALSE(b.Held());
}

TEST(ShutdownBlocker, InertWhereThereIsNoBus) {
  InertShutdownBlocker inert;
  ExpectInert(inert, "no lock");
  test::TempDir dir;
  LogindShutdownBlocker noBus("unix:path=" + (dir / "no-bus").string());
  ExpectInert(noBus, "No system bus");
}

// A bus of our own without logind on it: the blocker stays inert.
TEST(ShutdownBlocker, InertWhereLogindIsNotOnTheBus) {
  FILE* p = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
  if (!p) GTEST_SKIP() << "cannot run dbus-daemon";
  char address[512] = {};
  char pidText[32] = {};
  // The address is read first and the pid second, one line each. Because of --fork the started
  // process exits once the daemon runs, so pclose does not wait for the bus to end.
  const bool read = fgets(address, sizeof address, p) && fgets(pidText, sizeof pidText, p);
  pclose(p);
  if (!read) GTEST_SKIP() << "dbus-daemon is not available here";
  std::string addr(address);
  while (!addr.empty() && (addr.back() == '\n' || addr.back() == '\r')) addr.pop_back();
  // Text without a number gives 0, and kill with pid 0 would signal the whole process group of the
  // test, hence the check for pid > 0 below.
  const pid_t pid = static_cast<pid_t>(std::strtol(pidText, nullptr, 10));
  {
    LogindShutdownBlocker b(addr);
    ExpectInert(b, "logind refused");
  }
  if (pid > 0) kill(pid, SIGTERM);
}

// Whether logind lists a lock of this process by the blocker.
int LocksListed(const QDBusConnection& bus) {
  const QDBusMessage reply =
      bus.call(QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager", "ListInhibitors"));
  // -1 keeps a failed call apart from an empty list, which gives 0.
  if (reply.type() != QDBusMessage::ReplyMessage) return -1;
  const QDBusArgument arg = reply.arguments().value(0).value<QDBusArgument>();
  int n = 0;
  arg.beginArray();
  while (!arg.atEnd()) {
    QString what, who, why, mode;
    uint uid = 0, pid = 0;
    arg.beginStructure();
    // The fields must be read in the order and types of the reply, four strings and two unsigned
    // numbers.
    arg >> what >> who >> why >> mode >> uid >> pid;
    arg.endStructure();
    // The pid keeps locks of another running instance with the same name out of the count.
    if (who == LogindShutdownBlocker::kWho && pid == static_cast<uint>(getpid())) ++n;
  }
  arg.endArray();
  return n;
}

TEST(ShutdownBlocker, LogindLockIsTakenAndReleased) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected() || !bus.interface() ||
      !bus.interface()->isServiceRegistered("org.freedesktop.login1").value())
    GTEST_SKIP() << "no system bus with systemd-logind here; only the inert path is shown";
  LogindShutdownBlocker b;
  const Status s = b.Acquire("measuring", ShutdownPolicy::Delay);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_TRUE(b.Held());
  EXPECT_EQ(LocksListed(bus), 2);  // sleep (block) and shutdown (delay)
  b.Release();
  EXPECT_FALSE(b.Held());
  EXPECT_EQ(LocksListed(bus), 0);
}

}  // namespace
}  // namespace sv
