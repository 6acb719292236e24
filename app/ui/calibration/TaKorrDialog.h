#pragma once

#include <QDialog>
#include <memory>

#include "app/core/PageKeyGate.h"

class QFileSystemModel;
class QTimer;

namespace Ui {
class TaKorrDialog;
}

namespace sv {

namespace calibration {
class TaKorr;
}

// "Korrekturwerte für die Aufstellung": the correction-factor wizard's
// window (a Designer form). Shows the wizard's steps, forwards the buttons
// and runs its 100-ms timer and the noise level's 25-ms glide; what a step
// shows and which button is offered is the wizard's. While it is open it
// watches the program's input and paint events, so that no key is taken
// for a step not yet shown.
class TaKorrDialog final : public QDialog {
  Q_OBJECT

 public:
  TaKorrDialog(calibration::TaKorr& wizard, bool dualMode, QWidget* parent);
  ~TaKorrDialog() override;

  // Shows the wizard's state (the timer and every control call it).
  void Refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void TakeEntries();
  void LoadPlaces(bool immission);
  void ShowNoiseLevel();
  void OpenFileTree();

  calibration::TaKorr& k_;
  std::unique_ptr<Ui::TaKorrDialog> ui_;
  QFileSystemModel* files_ = nullptr;
  QTimer* timer_ = nullptr;
  QTimer* glide_ = nullptr;
  int shownIndex_ = -1;
  bool shownWarning_ = false;
  // A key pressed before the step it would act on was on screen is dropped.
  PageKeyGate keys_;
};

}  // namespace sv
