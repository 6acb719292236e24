// The floor the program's idle cost is compared with in
// scripts/measure-program.sh: a bare Qt window with what the main window
// keeps moving when nothing else happens — two level meters repainted at
// 20 Hz (only where a lit segment changed, as the program does) and a clock
// repainted at every whole second. Prints "floor window shown" once the
// window is on the screen, as the program prints its own line.

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kSegments = 40;

class Meters : public QWidget {
 public:
  Meters() {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 400);
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this] { Step(); });
    timer->start(50);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const int pitch = height() / kSegments;
    for (int b = 0; b < 2; ++b) {
      for (int i = 0; i < lit_[static_cast<std::size_t>(b)]; ++i) {
        const QColor c = i > 34 ? Qt::red : i > 28 ? Qt::yellow : Qt::green;
        p.fillRect(10 + b * 50, height() - (i + 1) * pitch, 40, pitch - 2, c);
      }
    }
  }

 private:
  void Step() {
    // A level that moves like music: a slow swell with a beat on it.
    t_ += 0.05;
    std::array<int, 2> next{};
    for (int b = 0; b < 2; ++b) {
      const double level = 0.6 + 0.25 * std::sin(t_ * 0.3 + b) + 0.15 * std::sin(t_ * 12.6);
      next[static_cast<std::size_t>(b)] = static_cast<int>(std::lround(level * kSegments));
    }
    if (next == lit_) return;
    lit_ = next;
    update();
  }

  double t_ = 0;
  std::array<int, 2> lit_{};
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("floor window"));
  auto* layout = new QVBoxLayout(&window);
  auto* clock = new QLabel;
  QFont f = clock->font();
  f.setPointSize(28);
  clock->setFont(f);
  layout->addWidget(clock);
  layout->addWidget(new Meters);
  auto tick = [clock] {
    clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
  };
  tick();
  QTimer seconds;
  seconds.setSingleShot(true);
  QObject::connect(&seconds, &QTimer::timeout, [&] {
    tick();
    seconds.start(1000 - QTime::currentTime().msec());
  });
  seconds.start(1000 - QTime::currentTime().msec());
  window.resize(300, 500);
  window.show();
  QTimer::singleShot(0, [] {
    std::fputs("floor window shown\n", stdout);
    std::fflush(stdout);
  });
  return QApplication::exec();
}
