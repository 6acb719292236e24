#pragma once

#include <QDialog>
#include <memory>

class QTimer;

namespace Ui {
class TKalibrierungDialog;
}

namespace sv {

namespace calibration {
class TKalibrierung;
}

// The level calibration wizard's window (a Designer form): shows the pages
// of the wizard, forwards the buttons and runs its 250-ms timer. What a
// page shows and which button is offered is the wizard's; the window only
// shows it.
class TKalibrierungDialog final : public QDialog {
  Q_OBJECT

 public:
  // `ipOffered`: the remote-control box is shown (a network interface is
  // active).
  TKalibrierungDialog(calibration::TKalibrierung& wizard, bool ipOffered, QWidget* parent);
  ~TKalibrierungDialog() override;

  // Shows the wizard's state (the timer and every button call it).
  void Refresh();

 private:
  void OnTimer();
  void TakeEntries();

  calibration::TKalibrierung& k_;
  std::unique_ptr<Ui::TKalibrierungDialog> ui_;
  QTimer* timer_ = nullptr;
};

}  // namespace sv
