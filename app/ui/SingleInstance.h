#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include "platform/qt/ProgramLock.h"

class QLocalServer;
class QLockFile;

namespace sv {

// One program per user: a lock file "SonveraRun.lock" and a local socket
// "SonveraRun" in the user's runtime folder. The first start holds both; a
// second start finds the lock held, asks the first over the socket to show
// its window and ends. A lock left by a crashed program (its process is
// gone) is taken over.
class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  // `folder`: where the lock and the socket live; the runtime folder when empty.
  explicit SingleInstance(QString folder = {});
  ~SingleInstance() override;

  enum class Role { First, Second };
  // Takes the lock (First: listens for later starts) or, when another
  // program holds it, tells that one to show itself (Second).
  Role Claim();
  QString SocketPath() const { return ProgramSocketPath(folder_); }
  QString LockPath() const { return ProgramLockPath(folder_); }

 signals:
  // A later start asked this program to show and raise its window.
  void showRequested();

 private:
  void OnConnection();
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace sv
