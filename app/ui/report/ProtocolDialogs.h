#pragma once

#include <QDialog>
#include <QString>

#include "platform/TDateTime.h"
#include "report/PrintChoices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimeEdit;
class QRadioButton;

namespace sv {

class TDaten;

// The settings of a CSV export: separators, title line, the quantities and
// the target file. The caller presets and reads the three value boxes.
class TcsvExportSettings : public QDialog {
  Q_OBJECT

 public:
  TcsvExportSettings(const QString& leqLabel, const QString& leqKLabel, const QString& peakLabel,
                     QWidget* parent = nullptr);
  char getSep() const;
  char getDezi() const;
  bool getUseHeader() const;
  QString getFile() const { return file_; }
  // The file the save dialog chose; the label shows its name, the hint the
  // full path.
  void SetFile(const QString& file);

  QComboBox* cbTrenn = nullptr;
  QComboBox* cbDezi = nullptr;
  QCheckBox* cbUseLabels = nullptr;
  QCheckBox* cbLeq = nullptr;
  QCheckBox* cbLeqK = nullptr;
  QCheckBox* cbPeak = nullptr;
  QPushButton* pbOk = nullptr;

 private:
  void ChooseFile();
  void Update();
  QLabel* fileLabel_ = nullptr;
  QString file_;
};

// Picks a point in time within a measurement: a date list (or a date label
// when the measurement lies within one day) and a time of day.
class TTimeSelect : public QDialog {
  Q_OBJECT

 public:
  explicit TTimeSelect(QWidget* parent = nullptr);
  void SetTimeLatch(TDateTime newTime);
  void setZeiten(TDateTime startZeit, TDateTime endZeit);
  TDateTime GetTimeLatch() const { return timeLatch_; }
  bool DateListShown() const;

  QComboBox* cbDate = nullptr;
  QTimeEdit* tpTime = nullptr;

 private:
  void Refresh();
  void Changed();
  QLabel* dateLabel_ = nullptr;
  QLabel* info1_ = nullptr;
  QLabel* info2_ = nullptr;
  TDateTime oldTime_ = 0, timeLatch_ = 0, startTimeLatch_ = 0, endTimeLatch_ = 0;
  bool refreshing_ = false;
};

// What to print and in which language. Reads back into PrintChoices only on
// OK.
class TfPrint : public QDialog {
  Q_OBJECT

 public:
  TfPrint(const TDaten& record, const QString& fileName, QWidget* parent = nullptr);
  PrintChoices Choices() const { return choices_; }

  QCheckBox* cbReport = nullptr;
  QCheckBox* cbLog[3] = {};
  QCheckBox* cbLeq120 = nullptr;
  QCheckBox* cbLeqFull = nullptr;
  QCheckBox* cbValues = nullptr;
  QCheckBox* cbValueQ[3] = {};
  QCheckBox* cbMark = nullptr;
  QCheckBox* cbGraph = nullptr;
  QCheckBox* cbGraphQ[3] = {};
  QCheckBox* cbColour = nullptr;
  QRadioButton* rbGerman = nullptr;
  QRadioButton* rbEnglish = nullptr;
  QPushButton* pbPrint = nullptr;

 private:
  void Show();
  PrintChoices choices_;
  bool forced_[3] = {};
  bool showing_ = false;
};

}  // namespace sv
