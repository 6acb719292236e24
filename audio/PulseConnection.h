#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/Result.h"

namespace sv {

// One connection to a PulseAudio server, served by libpulse's threaded main
// loop (its own event thread). Every call into libpulse on the connection's
// objects must hold the loop lock (`PulseLock`), except from inside a libpulse
// callback, which already runs under it.
class PulseConnection {
 public:
  // Called on the event thread when the connection to the server fails or
  // ends unexpectedly. Must not block.
  using LostHandler = void (*)(void* user);
  // Called on the event thread for every subscribed server event.
  using EventHandler = void (*)(void* user, pa_subscription_event_type_t type, std::uint32_t index);

  PulseConnection() = default;
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Connects to `server` (empty: the default server, $PULSE_SERVER if set)
  // and waits at most `timeout` until the connection is ready. A connection
  // that is already ready is kept; a failed one is replaced. The caller must
  // have released every stream of a failed connection first.
  Status Connect(const std::string& server, std::chrono::milliseconds timeout);
  // Closes the connection and stops the event thread. Safe to call twice;
  // no other thread may use the connection any more.
  void Shutdown();
  // True while the connection is ready (thread-safe).
  bool IsReady() const { return ready_.load(std::memory_order_acquire); }

  // Both handlers are read on the event thread; set them before Connect.
  void SetLostHandler(LostHandler handler, void* user);
  void SetEventHandler(EventHandler handler, void* user);
  // Subscribes to the server events of `mask`; the lock must be held.
  bool Subscribe(pa_subscription_mask_t mask, std::chrono::milliseconds timeout);

  pa_context* context() const { return context_; }
  pa_threaded_mainloop* mainloop() const { return loop_; }

  // Waits, with the lock held, until `op` completes, the connection fails or
  // `timeout` passes; cancels it unless it completed. Takes over the reference.
  bool WaitOperation(pa_operation* op, std::chrono::milliseconds timeout);
  // Waits, with the lock held, until `done()` is true, the connection fails or
  // `timeout` passes. Returns done(). Wakes on every Signal().
  template <typename Pred>
  bool WaitUntil(Pred done, std::chrono::milliseconds timeout);
  // Wakes the waiters of WaitOperation/WaitUntil (from a callback).
  void Signal() { pa_threaded_mainloop_signal(loop_, 0); }

  // The libpulse error text of the last failing call on this connection.
  std::string LastErrorText() const;
  int LastErrno() const;

 private:
  static void OnContextState(pa_context* c, void* user);
  static void OnSubscribe(pa_context* c, pa_subscription_event_type_t t, std::uint32_t idx,
                          void* user);

  struct TimerFlag {
    PulseConnection* self = nullptr;
    bool fired = false;
  };
  // Arms a timer that sets the flag and wakes the waiters after `timeout`.
  pa_time_event* ArmTimer(std::chrono::milliseconds timeout, TimerFlag* flag);
  void DisarmTimer(pa_time_event* e);
  bool ContextGood() const;
  // Closes and frees the context; the lock must be held.
  void DropContext();

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::atomic<bool> ready_{false};
  LostHandler lostHandler_ = nullptr;
  void* lostUser_ = nullptr;
  EventHandler eventHandler_ = nullptr;
  void* eventUser_ = nullptr;
  bool everReady_ = false;
};

// Holds the loop lock of a connection for a scope.
class PulseLock {
 public:
  explicit PulseLock(const PulseConnection& c) : loop_(c.mainloop()) {
    if (loop_) pa_threaded_mainloop_lock(loop_);
  }
  ~PulseLock() {
    if (loop_) pa_threaded_mainloop_unlock(loop_);
  }
  PulseLock(const PulseLock&) = delete;
  PulseLock& operator=(const PulseLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

template <typename Pred>
bool PulseConnection::WaitUntil(Pred done, std::chrono::milliseconds timeout) {
  if (done()) return true;
  TimerFlag flag;
  pa_time_event* timer = ArmTimer(timeout, &flag);
  if (timer == nullptr) return done();
  while (!done() && !flag.fired && ContextGood()) pa_threaded_mainloop_wait(loop_);
  DisarmTimer(timer);
  return done();
}

}  // namespace sv
