/*
 * Turns termination signals and logind's shutdown notice into one Qt signal, endSession.
 * BlockSignals prepares a descriptor on which the signals arrive as readable data; the object then
 * watches it from the event loop and takes over closing it. Either source works without the other.
 */
#include "app/ui/ShutdownWatch.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QSocketNotifier>

namespace sv {

namespace {
// One set serves both the blocking and the descriptor, so the two cannot drift apart.
sigset_t EndSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}
}  // namespace

int ShutdownWatch::BlockSignals() {
  const sigset_t set = EndSignals();
  // Blocking comes first: an unblocked signal would take its default action and end the process
  // instead of waiting to be read.
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return -1;
  // Non-blocking mode lets the read loop in OnSignalReadable end once nothing is left;
  // close-on-exec keeps the descriptor out of programs started later.
  const int fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  return fd;
}

ShutdownWatch::ShutdownWatch(int signalFd, QObject* parent) : QObject(parent), fd_(signalFd) {
  if (fd_ >= 0) {
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ShutdownWatch::OnSignalReadable);
  }
  QDBusConnection bus = QDBusConnection::systemBus();
  if (bus.isConnected())
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"),
                QStringLiteral("PrepareForShutdown"), this, SLOT(OnPrepareForShutdown(bool)));
}

ShutdownWatch::~ShutdownWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void ShutdownWatch::OnSignalReadable() {
  signalfd_siginfo info{};
  QString why;
  // Drains everything pending. If several signals are waiting, endSession is emitted once, naming
  // the last one read.
  while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    switch (info.ssi_signo) {
      case SIGTERM:
        why = QStringLiteral("SIGTERM");
        break;
      case SIGINT:
        why = QStringLiteral("SIGINT");
        break;
      case SIGHUP:
        why = QStringLiteral("SIGHUP");
        break;
      default:
        break;
    }
  }
  if (!why.isEmpty()) emit endSession(why);
}

void ShutdownWatch::OnPrepareForShutdown(bool starting) {
  // logind sends false when the shutdown is over or called off, which needs no action.
  if (starting) emit endSession(QStringLiteral("logind PrepareForShutdown"));
}

}  // namespace sv
