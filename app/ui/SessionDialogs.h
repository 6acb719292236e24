#pragma once

#include <QDialog>

#include "app/core/SessionOperator.h"

class QLineEdit;

namespace sv {

// The pre-start check: the run's file, event, location, the configuration
// and the calibration's state, with "Measure", "Calibrate" and "Cancel".
// A click on the error lines calibrates, on the location the protocol
// data, on the configuration the measurement parameters.
class PreStartCheckDialog final : public QDialog {
  Q_OBJECT

 public:
  PreStartCheckDialog(const PreStartCheck& check, QWidget* parent);
  PreStartAnswer answer() const { return answer_; }

 private:
  void Answer(PreStartAnswer a);
  PreStartAnswer answer_ = PreStartAnswer::Cancel;
};

// The headroom check: its heading and text, the three limiter lines the
// operator may fill in, "Measure anyway" and "Cancel".
class HeadroomCheckDialog final : public QDialog {
  Q_OBJECT

 public:
  HeadroomCheckDialog(HeadroomCheck& check, QWidget* parent);
  // kHeadroomMeasureAnyway, or 0.
  int result_code() const { return result_; }

 private:
  HeadroomCheck& check_;
  QLineEdit* lines_[3] = {};
  int result_ = 0;
};

// "\r\n" of the text table as Qt line breaks.
QString UiText(const std::string& s);
QString RowText(int row);
// "Text|*.svm|Other|*.x" of the text table as a Qt file filter.
QString QtFilter(const std::string& filter);

}  // namespace sv
