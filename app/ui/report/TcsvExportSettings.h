#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "data/CsvExportRules.h"

namespace Ui {
class TcsvExportSettings;
}

namespace sv {

// The settings of a CSV export: separators, title line, the quantities and
// the target file. The creator presets it (the three value boxes from the
// record's flags) and reads the choice back on OK.
class TcsvExportSettings : public QDialog {
  Q_OBJECT

 public:
  TcsvExportSettings(const QString& leqLabel, const QString& leqKLabel, const QString& peakLabel,
                     QWidget* parent = nullptr);
  ~TcsvExportSettings() override;

  void Fill(const CsvExportChoice& choice);
  const CsvExportChoice& Choice() const { return choice_; }
  char getSep() const { return choice_.separator; }
  char getDezi() const { return choice_.decimal; }
  bool getUseHeader() const { return choice_.header; }
  QString getFile() const { return QString::fromStdString(choice_.file); }
  // The file the save dialog chose; the label shows its name, the hint the
  // full path.
  void SetFile(const QString& file);

 private:
  void ChooseFile();
  void Show();

  std::unique_ptr<Ui::TcsvExportSettings> ui_;
  CsvExportChoice choice_;
  bool showing_ = false;
};

}  // namespace sv
