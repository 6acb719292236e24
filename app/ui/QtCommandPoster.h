#pragma once

#include <QEvent>
#include <QPointer>

#include "platform/MainCommand.h"

class QObject;

namespace sv {

// One command message as a Qt event: the main window's event() hands it to
// the session. Posted events of one priority arrive in posting order.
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

// Posts command messages to the main window from any thread.
class QtCommandPoster final : public MainCommandPoster {
 public:
  explicit QtCommandPoster(QObject* target) : target_(target) {}
  void Post(int code, std::intptr_t argument) override;

 private:
  // Set once before any thread may post; read only afterwards.
  QObject* target_;
};

}  // namespace sv
