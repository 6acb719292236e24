#include "app/ui/QtCommandPoster.h"

#include <QCoreApplication>

namespace sv {

MainCommandEvent::MainCommandEvent(int code, std::intptr_t argument)
    : QEvent(EventType()), code_(code), argument_(argument) {}

QEvent::Type MainCommandEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void QtCommandPoster::Post(int code, std::intptr_t argument) {
  // postEvent is thread-safe and takes the event; events of one receiver and
  // priority keep their order.
  if (target_) QCoreApplication::postEvent(target_, new MainCommandEvent(code, argument));
}

}  // namespace sv
