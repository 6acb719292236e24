/*
 * Chooses the runtime folder and takes the single-instance lock file in it without waiting.
 */
#include "platform/qt/ProgramLock.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace sv {

QString ProgramRuntimeFolder() {
  QString f = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (f.isEmpty()) f = QDir::tempPath();
  return f;
}

ProgramRunLock::ProgramRunLock() = default;
ProgramRunLock::~ProgramRunLock() = default;

bool ProgramRunLock::TryLock() {
  const QString folder = ProgramRuntimeFolder();
  QDir().mkpath(folder);
  lock_ = std::make_unique<QLockFile>(ProgramLockPath(folder));
  // Zero means a lock never expires by age, so a holder that runs for hours keeps it.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) return true;
  lock_.reset();
  return false;
}

}  // namespace sv
