#pragma once

#include <QObject>

class QSocketNotifier;

namespace sv {

// Everything that tells the program the system or the user's session is
// ending, other than the window's own close: SIGTERM, SIGINT and SIGHUP
// (through a signalfd read on the main thread, so no Qt call ever runs in a
// signal handler) and logind's PrepareForShutdown on the system bus.
class ShutdownWatch final : public QObject {
  Q_OBJECT

 public:
  // Blocks the three signals for this thread and every thread created
  // after it, and opens a signalfd for them. Call first thing in main(),
  // before any thread starts. -1 when the descriptor cannot be made (the
  // signals are unblocked again then, so they keep their default effect).
  static int BlockSignals();

  // Watches `signalFd` (from BlockSignals; -1: none) and logind.
  explicit ShutdownWatch(int signalFd, QObject* parent = nullptr);
  ~ShutdownWatch() override;

 signals:
  // The session ends; `why` names the cause for the log.
  void endSession(const QString& why);

 private slots:
  void OnPrepareForShutdown(bool starting);

 private:
  void OnSignalReadable();
  int fd_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace sv
