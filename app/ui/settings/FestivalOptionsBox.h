#pragma once

#include <QGroupBox>
#include <functional>

#include "settings/FestivalOptions.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sv {

// The festival view's group on the communication page of the program
// options: the switch, the broker, the password (typed, or a password
// file), the CA file, the meter's id and name. It holds no settings: the
// dialog fills it and reads it back (settings/FestivalOptions.h says what
// OK does with them). A broker or id that cannot work turns its field red.
class FestivalOptionsBox final : public QGroupBox {
  Q_OBJECT

 public:
  explicit FestivalOptionsBox(QWidget* parent = nullptr);

  void ApplyLanguage();
  void SetValues(const FestivalOptionsValues& v);
  FestivalOptionsValues Values() const;

  // The file choice of the two file buttons; the system's dialog by
  // default. An empty string is a cancelled dialog.
  std::function<QString(const QString& current)> chooseFile;

 private:
  void ShowState();
  QLineEdit* AddRow(const char* name, QLabel** label, QPushButton** browse = nullptr);

  QCheckBox* on_ = nullptr;
  QLineEdit* broker_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* passwordFile_ = nullptr;
  QLineEdit* caFile_ = nullptr;
  QLineEdit* meterId_ = nullptr;
  QLineEdit* meterName_ = nullptr;
  QPushButton* browsePassword_ = nullptr;
  QPushButton* browseCa_ = nullptr;
  QLabel* lbBroker_ = nullptr;
  QLabel* lbPassword_ = nullptr;
  QLabel* lbPasswordFile_ = nullptr;
  QLabel* lbCaFile_ = nullptr;
  QLabel* lbMeterId_ = nullptr;
  QLabel* lbMeterName_ = nullptr;
  QLabel* note_ = nullptr;
};

}  // namespace sv
