#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace sv {

// Where the program keeps its single-instance lock ("SonveraRun.lock") and
// socket ("SonveraRun"): the user's runtime folder, else the temporary
// folder.
QString ProgramRuntimeFolder();
inline QString ProgramLockPath(const QString& folder) {
  return folder + "/SonveraRun.lock";
}
inline QString ProgramSocketPath(const QString& folder) {
  return folder + "/SonveraRun";
}

// The program's lock, taken by a recording `sv2019-cli monitor`: it writes
// the crash backups of the same base folder as the program, so only one of
// them may record at a time. A lock left by a process that is gone is taken
// over.
class ProgramRunLock {
 public:
  ProgramRunLock();
  ~ProgramRunLock();
  ProgramRunLock(const ProgramRunLock&) = delete;
  ProgramRunLock& operator=(const ProgramRunLock&) = delete;
  // False when the program or another recording holds it.
  bool TryLock();

 private:
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace sv
