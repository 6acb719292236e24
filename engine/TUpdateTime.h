#pragma once

#include <atomic>
#include <thread>

#include "platform/CommandCodes.h"
#include "platform/MainCommand.h"
#include "platform/TDateTime.h"

namespace sv {

// Asks the main window to repaint the clock at every whole second of the
// local clock. Each due time is an absolute wall-clock instant, so a clock
// that is set forward fires at once; a clock set back is caught by the
// 4-second bound on every wait, after which the next whole second is taken
// afresh from the current time.
class TUpdateTime {
 public:
  explicit TUpdateTime(MainCommandPoster* poster);
  ~TUpdateTime();
  TUpdateTime(const TUpdateTime&) = delete;
  TUpdateTime& operator=(const TUpdateTime&) = delete;

  void SetPostingAllowed(bool allowed) { postingAllowed_.store(allowed); }
  // False when the timer could not be created.
  bool Start();
  void Terminate();

  // The next whole second after the local time `nowLocal`.
  static TDateTime NextWholeSecond(TDateTime nowLocal);

 private:
  void ThreadMain();

  MainCommandPoster* poster_;
  std::atomic<bool> postingAllowed_{true};
  std::atomic<bool> terminate_{false};
  int timerFd_ = -1;
  int wakeFd_ = -1;
  std::thread thread_;
};

}  // namespace sv
