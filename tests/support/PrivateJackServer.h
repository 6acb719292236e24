#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/JackAsioDriver.h"

namespace sv::test {

// A jackd of the test's own (dummy driver, 1024 frames, 48 kHz unless told) under its
// own name, to be stopped while the program uses it. It never outlives a
// test that crashes, and SIGTERM leaves JACK's server table clean.
// Header-only: the test that includes it links JACK through the audio
// library.
class PrivateJackServer {
 public:
  explicit PrivateJackServer(std::string name, int rate = 48000)
      : name_(std::move(name)), rate_(std::to_string(rate)) {}
  ~PrivateJackServer() {
    Stop();
    // Clients of a vanished server leave their semaphore files behind.
    std::error_code ec;
    for (const auto& de : std::filesystem::directory_iterator("/dev/shm", ec)) {
      const std::string file = de.path().filename().string();
      if (file.rfind("jack_sem.", 0) == 0 && file.find("_" + name_ + "_") != std::string::npos)
        std::filesystem::remove(de.path(), ec);
    }
  }
  PrivateJackServer(const PrivateJackServer&) = delete;
  PrivateJackServer& operator=(const PrivateJackServer&) = delete;

  // Starts the server and waits (up to 10 s) until it answers. A server that
  // ends at once is started again, up to three times: jackd gives up when
  // another server registers in JACK's shared table at the same moment,
  // which happens when tests start their servers side by side.
  bool Start() {
    for (int attempt = 1; attempt <= 3; ++attempt) {
      switch (StartOnce()) {
        case Outcome::Answers:
          return true;
        case Outcome::Hangs:
          return false;
        case Outcome::Ended:
          std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
          break;
      }
    }
    return false;
  }

  // What the last server that ended at its start printed.
  const std::string& lastLog() const { return lastLog_; }

  // SIGTERM, and waits (up to 5 s, then SIGKILL) until it has ended.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }

  const std::string& name() const { return name_; }

 private:
  enum class Outcome { Answers, Ended, Hangs };

  Outcome StartOnce() {
    std::vector<std::string> args = {"jackd", "--no-realtime", "-n", name_, "-d", "dummy",
                                     "-r",    rate_,           "-p", "1024"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string log = (std::filesystem::temp_directory_path() /
                             ("svjack-" + name_ + "-" + std::to_string(getpid()) + ".log"))
                                .string();
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) return Outcome::Hangs;
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      execvp("jackd", argv.data());
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Outcome outcome = Outcome::Hangs;
    while (std::chrono::steady_clock::now() < deadline) {
      if (JackAsioDriver::ProbeServer(name_)) {
        outcome = Outcome::Answers;
        break;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        outcome = Outcome::Ended;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (outcome != Outcome::Answers) {
      Stop();
      std::ifstream in(log);
      lastLog_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    std::filesystem::remove(log, ec);
    return outcome;
  }


  std::string name_;
  std::string rate_;
  std::string lastLog_;
  pid_t pid_ = -1;
};

}  // namespace sv::test
