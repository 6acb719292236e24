#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace sv::test {

// A program started by a test, with stdout and stderr in files; killed when
// the object goes away.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::string& outFile,
               const std::string& errFile);
  ~ChildProcess();
  bool Started() const { return pid_ > 0; }
  // Waits up to `timeout`; the exit code, or -1 when it is still running.
  int Wait(std::chrono::milliseconds timeout);
  void Kill();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int status_ = -1;
};

// True when `program` is found on the PATH.
bool HaveProgram(const std::string& program);
std::string ReadFile(const std::string& path);
// Runs a command to its end (at most `timeout`); its stdout, or empty.
std::string RunCapture(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                       int* exitCode = nullptr);

}  // namespace sv::test
