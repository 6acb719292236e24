#include "app/ui/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <QStandardPaths>
#include <QThread>
#include "platform/qt/ProgramLock.h"

namespace sv {

namespace {
constexpr char kShowRequest[] = "show\n";

}  // namespace

SingleInstance::SingleInstance(QString folder)
    : folder_(folder.isEmpty() ? ProgramRuntimeFolder() : std::move(folder)) {
  QDir().mkpath(folder_);
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

SingleInstance::Role SingleInstance::Claim() {
  lock_ = std::make_unique<QLockFile>(LockPath());
  // Never stale by age: a running program may hold it for months. A lock
  // whose process is gone is still recognised and taken over.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(200)) {
    // A socket file of a crashed program would make listen fail.
    QLocalServer::removeServer(SocketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
    server_->listen(SocketPath());
    return Role::First;
  }
  lock_.reset();
  // The first program may still be starting: try for a while to reach it.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 3000) {
    QLocalSocket s;
    s.connectToServer(SocketPath());
    if (s.waitForConnected(300)) {
      s.write(kShowRequest);
      s.waitForBytesWritten(1000);
      s.disconnectFromServer();
      break;
    }
    QThread::msleep(50);
  }
  return Role::Second;
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* s = server_->nextPendingConnection()) {
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QLocalSocket::readyRead, this, [this, s] {
      if (s->readAll().contains("show")) emit showRequested();
    });
  }
}

}  // namespace sv
