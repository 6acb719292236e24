#pragma once

// Waiting in the settings dialogs' widget tests: for a condition while the
// event loop runs, and for a modal dialog to act on from inside its exec().

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace sv::test {

inline bool WaitUntil(const std::function<bool()>& cond, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Runs `act` on the first shown modal dialog of type D; `done` is set when
// it ran. Gives up after 10 s.
template <typename D>
void WhenModal(std::function<void(D&)> act, bool* done = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QElapsedTimer* since = new QElapsedTimer;
  since->start();
  QObject::connect(timer, &QTimer::timeout, [timer, since, act, done] {
    if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget()); d && d->isVisible()) {
      timer->stop();
      timer->deleteLater();
      delete since;
      act(*d);
      if (done) *done = true;
    } else if (since->elapsed() > 10000) {
      timer->stop();
      timer->deleteLater();
      delete since;
    }
  });
  timer->start();
}

inline std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace sv::test
