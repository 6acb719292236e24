#include "app/ui/report/TcsvExportSettings.h"

#include <QFileDialog>
#include <QFileInfo>

#include "app/ui/SessionDialogs.h"
#include "ui_TcsvExportSettings.h"

namespace sv {

TcsvExportSettings::TcsvExportSettings(const QString& leqLabel, const QString& leqKLabel,
                                       const QString& peakLabel, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TcsvExportSettings>()) {
  ui_->setupUi(this);
  setWindowTitle(RowText(685));
  ui_->lTrenn->setText(RowText(686));
  for (const CsvListEntry& e : kCsvSeparators) ui_->cbTrenn->addItem(RowText(e.entry), e.character);
  ui_->lDezi->setText(RowText(688));
  for (const CsvListEntry& e : kCsvDecimals) ui_->cbDezi->addItem(RowText(e.entry), e.character);
  ui_->cbUseLabels->setText(RowText(689));
  ui_->gbValues->setTitle(RowText(690));
  ui_->cbLeq->setText(leqLabel);
  ui_->cbLeqK->setText(leqKLabel);
  ui_->cbPeak->setText(peakLabel);
  ui_->gbTarget->setTitle(RowText(691));
  ui_->lFile->setText(RowText(694));
  ui_->pbCancel->setText(RowText(403));
  ui_->pbOk->setText(RowText(687));

  auto changed = [this](auto apply) {
    return [this, apply](auto value) {
      if (showing_) return;
      apply(value);
      Show();
    };
  };
  connect(ui_->cbTrenn, &QComboBox::currentIndexChanged, this,
          changed([this](int i) { SetCsvSeparator(choice_, kCsvSeparators[i].character); }));
  connect(ui_->cbDezi, &QComboBox::currentIndexChanged, this,
          changed([this](int i) { choice_.decimal = kCsvDecimals[i].character; }));
  connect(ui_->cbUseLabels, &QCheckBox::toggled, this,
          changed([this](bool on) { choice_.header = on; }));
  connect(ui_->cbLeq, &QCheckBox::toggled, this, changed([this](bool on) { choice_.leq = on; }));
  connect(ui_->cbLeqK, &QCheckBox::toggled, this, changed([this](bool on) { choice_.leqK = on; }));
  connect(ui_->cbPeak, &QCheckBox::toggled, this, changed([this](bool on) { choice_.peak = on; }));
  connect(ui_->pbFile, &QPushButton::clicked, this, &TcsvExportSettings::ChooseFile);
  connect(ui_->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->pbOk, &QPushButton::clicked, this, &QDialog::accept);
  Show();
}

TcsvExportSettings::~TcsvExportSettings() = default;

void TcsvExportSettings::Fill(const CsvExportChoice& choice) {
  choice_ = choice;
  SetCsvSeparator(choice_, choice_.separator);
  SetFile(QString::fromStdString(choice_.file));
}

void TcsvExportSettings::ChooseFile() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({QStringLiteral("CSV Datei (*.csv)"), QStringLiteral("Textdatei (*.txt)"),
                         QStringLiteral("Alle Dateien (*)")});
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  // The overwrite question is the export's own.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    SetFile(dialog.selectedFiles().front());
}

void TcsvExportSettings::SetFile(const QString& file) {
  choice_.file = file.toStdString();
  ui_->lFile->setText(file.isEmpty() ? RowText(694) : QFileInfo(file).fileName());
  ui_->lFile->setToolTip(file);
  Show();
}

void TcsvExportSettings::Show() {
  showing_ = true;
  auto index = [](const auto& list, char c) {
    int i = 0;
    for (const CsvListEntry& e : list) {
      if (e.character == c) return i;
      ++i;
    }
    return 0;
  };
  ui_->cbTrenn->setCurrentIndex(index(kCsvSeparators, choice_.separator));
  ui_->cbDezi->setCurrentIndex(index(kCsvDecimals, choice_.decimal));
  ui_->cbDezi->setEnabled(CsvDecimalChoosable(choice_));
  ui_->cbUseLabels->setChecked(choice_.header);
  ui_->cbLeq->setChecked(choice_.leq);
  ui_->cbLeqK->setChecked(choice_.leqK);
  ui_->cbPeak->setChecked(choice_.peak);
  ui_->pbOk->setVisible(CsvCanExport(choice_));
  showing_ = false;
}

}  // namespace sv
