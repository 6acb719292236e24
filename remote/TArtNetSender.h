#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "remote/TDMXData.h"

namespace sv {

// The statuses the traffic light follows: -1 none, 0 normal, 1 warning,
// 2 over the limit.
struct ArtNetInputs {
  int statusPeak = -1;
  int statusLeq = -1;
  int statusLeqK = -1;
  bool measurementRunning = false;
};

// The Art-Net output of the main window: a UDP sender and the 200 ms timer
// tick. Not thread-safe by itself: the owner calls it from one thread (or
// under its own lock) together with every change of the TDMXData.
class TArtNetSender {
 public:
  static constexpr std::chrono::milliseconds kTimerPeriod{200};

  explicit TArtNetSender(TDMXData& data);
  ~TArtNetSender();
  TArtNetSender(const TArtNetSender&) = delete;
  TArtNetSender& operator=(const TArtNetSender&) = delete;

  // Opens the sender on the address and port in force and switches to live
  // output; runs StopArtNet when the output is off or anything fails.
  // True when the output runs.
  bool StartArtNet();
  // Disables the timer, closes the sender and makes the next packet reload.
  void StopArtNet();
  // One timer tick: sends one packet for the inputs. A failed send stops
  // the output. False when nothing was sent.
  bool tArtNetTimer(const ArtNetInputs& in);

  bool Enabled() const { return enabled_; }
  // The sender's last status report, for the status bar ("ARTNet: " + text).
  std::string StatusText() const { return status_; }
  unsigned long PacketsSent() const { return sent_; }

 private:
  void DrainIncoming();

  TDMXData& data_;
  int fd_ = -1;
  bool enabled_ = false;
  std::string status_;
  unsigned long sent_ = 0;
  unsigned char destination_[16] = {};  // sockaddr_in
};

// Calls a function every period on a thread of its own, on absolute
// deadlines of the steady clock so that the rhythm does not drift. For
// programs without a window's timer; the function must do its own locking.
class TIntervalThread {
 public:
  TIntervalThread() = default;
  ~TIntervalThread() { Stop(); }
  TIntervalThread(const TIntervalThread&) = delete;
  TIntervalThread& operator=(const TIntervalThread&) = delete;

  void Start(std::chrono::milliseconds period, std::function<void()> tick);
  void Stop();
  bool Running() const { return thread_.joinable(); }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
};

}  // namespace sv
