/*
 * Starts external programs for the tests, waits for them with a time limit and collects their
 * output through files. The constructor forks and redirects the standard streams, Wait polls for
 * the end and stores the exit code, and Kill ends what still runs. RunCapture combines these steps
 * for commands that are expected to finish. A positive pid_ marks a child that has not been reaped
 * yet.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace sv::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& outFile,
                           const std::string& errFile) {
  // Built before the fork, with pointers into the caller's strings; execvp needs the null entry at
  // the end.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    if (in >= 0) dup2(in, 0);
    setpgid(0, 0);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit leaves out the exit handlers and buffered output
    // inherited from the test process; 127 is the shell's code for a command not found.
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  Kill();
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return status_;
  const auto end = std::chrono::steady_clock::now() + timeout;
  // Checks at least once, even with a zero timeout. After the child is reaped pid_ is -1, so later
  // calls return the stored code and Kill does nothing.
  do {
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      pid_ = -1;
      // A death by signal is reported as in a shell: SIGKILL, number 9, gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return -1;
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (Wait(std::chrono::milliseconds(2000)) == -1 && pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait(std::chrono::milliseconds(2000));
  }
}

bool HaveProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string RunCapture(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                       int* exitCode) {
  char outName[] = "/tmp/svchild-out.XXXXXX";
  const int fd = mkstemp(outName);
  if (fd >= 0) close(fd);
  int rc = -1;
  {
    // The inner scope ends the program, if it is still running, before its output is read. After a
    // timeout rc is -1 and the text may be partial.
    ChildProcess p(argv, outName, "/dev/null");
    rc = p.Wait(timeout);
  }
  if (exitCode) *exitCode = rc;
  std::string out = ReadFile(outName);
  unlink(outName);
  return out;
}

}  // namespace sv::test
