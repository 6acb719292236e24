#include "audio/PulseConnection.h"

#include <fmt/format.h>

namespace sv {

PulseConnection::~PulseConnection() {
  Shutdown();
}

void PulseConnection::SetLostHandler(LostHandler handler, void* user) {
  lostHandler_ = handler;
  lostUser_ = user;
}

void PulseConnection::SetEventHandler(EventHandler handler, void* user) {
  eventHandler_ = handler;
  eventUser_ = user;
}

Status PulseConnection::Connect(const std::string& server, std::chrono::milliseconds timeout) {
  // A ready connection is kept as it is, even if another server is named.
  if (IsReady()) return {};
  if (loop_ == nullptr) {
    // The loop lives until Shutdown, so that other threads may take its lock
    // at any time, also while a lost connection is replaced.
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return Status::Fail("The PulseAudio event loop could not be created.");
    if (pa_threaded_mainloop_start(loop_) < 0) {
      pa_threaded_mainloop_free(loop_);
      // Back to null, so that a later Connect tries again and Shutdown has nothing to free.
      loop_ = nullptr;
      return Status::Fail("The PulseAudio event thread could not be started.");
    }
  }

  std::string failure;
  pa_threaded_mainloop_lock(loop_);
  DropContext();
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Sv2019");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "sv2019");
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Sv2019", props);
  pa_proplist_free(props);
  if (context_ == nullptr) {
    failure = "the connection object could not be created";
  } else {
    pa_context_set_state_callback(context_, &PulseConnection::OnContextState, this);
    pa_context_set_subscribe_callback(context_, &PulseConnection::OnSubscribe, this);
    // A null name lets the library pick its default server; the flag below keeps it from starting
    // one.
    const char* where = server.empty() ? nullptr : server.c_str();
    if (pa_context_connect(context_, where, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      failure = pa_strerror(pa_context_errno(context_));
    } else {
      WaitUntil([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; }, timeout);
      if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
        // The error must be read before DropContext releases the context. A code of 0 means
        // nothing failed, the wait just ran out.
        const int err = pa_context_errno(context_);
        failure = err != 0 ? pa_strerror(err) : "no answer in time";
      }
    }
    // A failed attempt leaves context_ null but keeps the loop running for the next one.
    if (!failure.empty()) DropContext();
  }
  pa_threaded_mainloop_unlock(loop_);

  if (!failure.empty()) {
    return Status::Fail(fmt::format(
        "The sound server (PulseAudio{}{}) cannot be reached: {}. Check that the sound server "
        "runs, then rescan the devices.",
        server.empty() ? "" : " at ", server, failure));
  }
  return {};
}

// Needs the loop lock. The callbacks are detached before the disconnect, which would otherwise
// report a state change, so a deliberate drop never reaches the lost handler.
void PulseConnection::DropContext() {
  ready_.store(false, std::memory_order_release);
  everReady_ = false;
  if (context_ == nullptr) return;
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_set_subscribe_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

void PulseConnection::Shutdown() {
  if (loop_ == nullptr) return;
  pa_threaded_mainloop_lock(loop_);
  DropContext();
  pa_threaded_mainloop_unlock(loop_);
  // Stopping joins the loop thread, so the lock must be released first and Shutdown must not run
  // on that thread.
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
}

bool PulseConnection::Subscribe(pa_subscription_mask_t mask, std::chrono::milliseconds timeout) {
  if (!ContextGood()) return false;
  // Lives on this stack frame, which is sound because WaitOperation cancels an unfinished
  // operation before returning, so the callback cannot write here later.
  struct Outcome {
    PulseConnection* self;
    int success = -1;
  } outcome{this};
  pa_operation* op = pa_context_subscribe(
      context_, mask,
      [](pa_context*, int success, void* user) {
        auto* o = static_cast<Outcome*>(user);
        o->success = success;
        o->self->Signal();
      },
      &outcome);
  if (!WaitOperation(op, timeout)) return false;
  return outcome.success > 0;
}

bool PulseConnection::WaitOperation(pa_operation* op, std::chrono::milliseconds timeout) {
  if (op == nullptr) return false;
  // Whether or not the call had a callback of its own that signals, the
  // operation's end wakes the wait: an operation nobody signals would keep
  // the caller waiting for the whole timeout.
  pa_operation_set_state_callback(
      op, [](pa_operation*, void* user) { static_cast<PulseConnection*>(user)->Signal(); }, this);
  const bool done =
      WaitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeout);
  const bool completed = pa_operation_get_state(op) == PA_OPERATION_DONE;
  pa_operation_set_state_callback(op, nullptr, nullptr);
  if (!done) pa_operation_cancel(op);
  pa_operation_unref(op);
  return completed;
}

std::string PulseConnection::LastErrorText() const {
  return context_ ? pa_strerror(pa_context_errno(context_)) : "not connected";
}

int PulseConnection::LastErrno() const {
  // Without a context there is no code to ask for, so callers still get a nonzero error.
  return context_ ? pa_context_errno(context_) : PA_ERR_CONNECTIONTERMINATED;
}

bool PulseConnection::ContextGood() const {
  // Good includes the states while still connecting, so this is weaker than being ready.
  return context_ != nullptr && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
}

void PulseConnection::OnContextState(pa_context* c, void* user) {
  auto* self = static_cast<PulseConnection*>(user);
  const pa_context_state_t state = pa_context_get_state(c);
  if (state == PA_CONTEXT_READY) {
    self->everReady_ = true;
    self->ready_.store(true, std::memory_order_release);
  } else if (!PA_CONTEXT_IS_GOOD(state)) {
    self->ready_.store(false, std::memory_order_release);
    // A context that fails before it was ever ready is reported by Connect's result instead. The
    // handler runs on the loop thread, so it must not call Connect or Shutdown, which take the
    // lock and may stop that thread.
    if (self->everReady_ && self->lostHandler_) self->lostHandler_(self->lostUser_);
  }
  self->Signal();
}

void PulseConnection::OnSubscribe(pa_context*, pa_subscription_event_type_t t, std::uint32_t idx,
                                  void* user) {
  auto* self = static_cast<PulseConnection*>(user);
  if (self->eventHandler_) self->eventHandler_(self->eventUser_, t, idx);
}

// The timer fires once, setting the flag and waking the waiter. The flag must outlive the event,
// which needs DisarmTimer even after it has fired. Without a context the result is null.
pa_time_event* PulseConnection::ArmTimer(std::chrono::milliseconds timeout, TimerFlag* flag) {
  if (context_ == nullptr) return nullptr;
  flag->self = this;
  flag->fired = false;
  // The deadline is absolute, in microseconds on the library's monotonic clock: a timeout of 250
  // ms adds 250000.
  const pa_usec_t when = pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()) * 1000;
  return pa_context_rttime_new(
      context_, when,
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
        auto* f = static_cast<TimerFlag*>(user);
        f->fired = true;
        f->self->Signal();
      },
      flag);
}

void PulseConnection::DisarmTimer(pa_time_event* e) {
  // Requires an event from ArmTimer, not null, and a loop that still exists, so disarm before
  // Shutdown.
  pa_threaded_mainloop_get_api(loop_)->time_free(e);
}

}  // namespace sv
