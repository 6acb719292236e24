#pragma once

#include <QWidget>
#include <memory>

#include "app/core/EndOfMeasurement.h"

namespace Ui {
class TEndOfMeasurement;
}

namespace sv {

// The end-of-measurement window: asks for the calibration after the run.
// It paints from the session's EndOfMeasurement state; its buttons are
// signals the main window connects ("Done", "Calibrate" while the
// calibration is not done, "Edit Hints"). Ticking the skip box changes the
// state and repaints.
class TEndOfMeasurement final : public QWidget {
  Q_OBJECT

 public:
  explicit TEndOfMeasurement(EndOfMeasurement& state, QWidget* parent = nullptr);
  ~TEndOfMeasurement() override;
  // Takes the state again (after a calibration, a language switch).
  void Refresh();
  void SetState(EndOfMeasurement& state);
  // The main display's layout: its colours (day or night) and the
  // program's font family (empty: the inherited one).
  void SetLayout(bool isDay, const QString& fontFamily);
  bool IsDay() const { return isDay_; }

 signals:
  void doneClicked();
  void calibrateClicked();
  void hintsClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void PlaceCalibrateMark();

  std::unique_ptr<Ui::TEndOfMeasurement> ui_;
  EndOfMeasurement* state_;
  bool isDay_ = true;
  bool layoutSet_ = false;
};

}  // namespace sv
