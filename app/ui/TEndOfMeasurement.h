#pragma once

#include <QWidget>

#include "app/core/EndOfMeasurement.h"

class QCheckBox;
class QLabel;
class QPushButton;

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
  // Takes the state again (after a calibration, a language switch).
  void Refresh();
  void SetState(EndOfMeasurement& state);

 private:
  EndOfMeasurement* state_;
  MainCommandPoster& poster_;
  QPushButton* pbHints_;
  QPushButton* pbKal_;
  QPushButton* pbDone_;
  QCheckBox* cbNoKal_;
  QLabel* pbInfo_;
  QLabel* pbSymbol_;
  QWidget* kalMark_;
};

}  // namespace sv
