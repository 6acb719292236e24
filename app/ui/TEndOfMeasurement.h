#pragma once

#include <QWidget>
#include <memory>

#include "app/core/EndOfMeasurement.h"

namespace Ui {
class TEndOfMeasurement;
}

namespace sv {

class MainCommandPoster;

// The end-of-measurement window: asks for the calibration after the run.
// It paints from the session's EndOfMeasurement state and posts the
// buttons' codes to the main window: "Done" 270, "Calibrate" 271,
// "Edit Hints" 269 with 1. Ticking the skip box changes the state and
// repaints.
class TEndOfMeasurement final : public QWidget {
  Q_OBJECT

 public:
  TEndOfMeasurement(EndOfMeasurement& state, MainCommandPoster& poster, QWidget* parent = nullptr);
  ~TEndOfMeasurement() override;
  // Takes the state again (after a calibration, a language switch).
  void Refresh();
  void SetState(EndOfMeasurement& state);
  // The main display's layout: its colours (day or night) and the
  // program's font family (empty: the inherited one).
  void SetLayout(bool isDay, const QString& fontFamily);
  bool IsDay() const { return isDay_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void PlaceCalibrateMark();

  std::unique_ptr<Ui::TEndOfMeasurement> ui_;
  EndOfMeasurement* state_;
  MainCommandPoster& poster_;
  bool isDay_ = true;
  bool layoutSet_ = false;
};

}  // namespace sv
