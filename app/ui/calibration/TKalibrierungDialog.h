#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class QWidget;

namespace sv {

class MeasurementSession;

namespace calibration {
class TKalibrierung;
}

// The level calibration wizard's window: shows the pages of the wizard,
// forwards the buttons and runs its 250-ms timer. All rules are in the
// wizard; the window only shows them.
class TKalibrierungDialog final : public QDialog {
  Q_OBJECT

 public:
  // `ipOffered`: the remote-control box is shown (a network interface is
  // active).
  TKalibrierungDialog(calibration::TKalibrierung& wizard, bool ipOffered, QWidget* parent);

  // Shows the wizard's state (the timer and every button call it).
  void Refresh();

 signals:
  // The wizard's state for the web page changed.
  void remoteStateChanged(int state);

 private:
  void OnTimer();
  void TakeEntries();

  calibration::TKalibrierung& k_;
  QLabel* title_ = nullptr;
  QLabel* body_ = nullptr;
  QWidget* methodBox_ = nullptr;
  QRadioButton* calibrator_ = nullptr;
  QRadioButton* comparison_ = nullptr;
  QWidget* micBox_ = nullptr;
  QRadioButton* micBoth_ = nullptr;
  QRadioButton* micM_ = nullptr;
  QRadioButton* micR_ = nullptr;
  QWidget* textBox_ = nullptr;
  QLineEdit* text1_ = nullptr;
  QLineEdit* text2_ = nullptr;
  QWidget* refBox_ = nullptr;
  QLineEdit* ref_ = nullptr;
  QToolButton* refMenu_ = nullptr;
  QLabel* level_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QCheckBox* ip_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* middle_ = nullptr;
  QPushButton* right_ = nullptr;
  QTimer* timer_ = nullptr;
  int lastState_ = -1;
};

}  // namespace sv
