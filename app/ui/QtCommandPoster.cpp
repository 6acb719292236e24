#include "app/ui/QtCommandPoster.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fmt/format.h>

namespace sv {

MainCommandEvent::MainCommandEvent(int code, std::intptr_t argument)
    : QEvent(EventType()), code_(code), argument_(argument) {}

QEvent::Type MainCommandEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

QtCommandPoster::QtCommandPoster(QObject* target) : target_(target) {
  if (ring_.WakeFd() >= 0) {
    notifier_ = new QSocketNotifier(ring_.WakeFd(), QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] { Deliver(); });
  } else {
    fmt::print(stderr, "Sv2019: no eventfd for the command queue; polling it every 10 ms\n");
    fallback_ = new QTimer();
    fallback_->setInterval(10);
    QObject::connect(fallback_, &QTimer::timeout, [this] { Deliver(); });
    fallback_->start();
  }
}

QtCommandPoster::~QtCommandPoster() {
  delete notifier_;
  delete fallback_;
}

void QtCommandPoster::Deliver() {
  ring_.Acknowledge();
  MainCommand c;
  // A handler may open a modal dialog whose event loop delivers the next
  // commands; taking them one at a time keeps the order either way.
  while (ring_.TakeNext(c)) {
    if (target_ == nullptr) continue;
    MainCommandEvent e(c.code, c.argument);
    QCoreApplication::sendEvent(target_, &e);
  }
  if (const std::uint64_t lost = ring_.Dropped(); lost != reportedDrops_) {
    fmt::print(stderr, "Sv2019: {} command messages were lost: the main thread did not run\n",
               lost - reportedDrops_);
    reportedDrops_ = lost;
  }
}

void DeferredCall::Post(int code, std::intptr_t argument) {
  QMetaObject::invokeMethod(
      context_, [handle = handle_, code, argument] { handle(code, argument); },
      Qt::QueuedConnection);
}

}  // namespace sv
