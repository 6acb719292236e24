#pragma once

#include <QEvent>
#include <functional>

#include "platform/CommandRing.h"
#include "platform/MainCommand.h"

class QObject;
class QSocketNotifier;
class QTimer;

namespace sv {

// One command message as a Qt event: the main window's event() hands it to
// the session.
class MainCommandEvent final : public QEvent {
 public:
  MainCommandEvent(int code, std::intptr_t argument);
  static QEvent::Type EventType();
  int code() const { return code_; }
  std::intptr_t argument() const { return argument_; }

 private:
  int code_;
  std::intptr_t argument_;
};

// Posts command messages to the main window from any thread, in posting
// order. The engine's threads post from their ticks, so a post allocates
// nothing and takes no lock: the command goes into a ring and an eventfd
// wakes the main thread, which sends the commands to the window one by one.
// Create it on the main thread.
class QtCommandPoster final : public MainCommandPoster {
 public:
  explicit QtCommandPoster(QObject* target);
  ~QtCommandPoster() override;

  void Post(int code, std::intptr_t argument) override { ring_.Post(code, argument); }
  // Delivers everything posted so far (the main thread only).
  void Deliver();
  std::uint64_t Dropped() const { return ring_.Dropped(); }

 private:
  // Set once before any thread may post; read only afterwards.
  QObject* target_;
  RingCommandPoster ring_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* fallback_ = nullptr;  // only when no eventfd could be made
  std::uint64_t reportedDrops_ = 0;
};

// For the window's own widgets that speak the table's codes (the
// information windows): their code goes to `handle` on the main thread's
// event loop once the current event is done, never through the threads'
// ring. Main thread only.
class DeferredCall final : public MainCommandPoster {
 public:
  DeferredCall(QObject* context, std::function<void(int, std::intptr_t)> handle)
      : context_(context), handle_(std::move(handle)) {}
  void Post(int code, std::intptr_t argument) override;

 private:
  QObject* context_;
  std::function<void(int, std::intptr_t)> handle_;
};

}  // namespace sv
