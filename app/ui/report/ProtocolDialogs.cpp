#include "app/ui/report/ProtocolDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

#include "app/ui/SessionDialogs.h"
#include "data/TDaten.h"
#include "report/ViewerRules.h"
#include "texts/LangText.h"

namespace sv {

namespace {
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

// ---- CSV export settings ---------------------------------------------------

TcsvExportSettings::TcsvExportSettings(const QString& leqLabel, const QString& leqKLabel,
                                       const QString& peakLabel, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(RowText(685));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(RowText(686)), 0, 0);
  cbTrenn = new QComboBox;
  cbTrenn->setObjectName(QStringLiteral("cbTrenn"));
  cbTrenn->addItem(RowText(693), QChar(','));
  cbTrenn->addItem(RowText(695), QChar(';'));
  cbTrenn->addItem(RowText(696), QChar('\t'));
  cbTrenn->addItem(RowText(697), QChar(' '));
  grid->addWidget(cbTrenn, 0, 1);
  grid->addWidget(new QLabel(RowText(688)), 1, 0);
  cbDezi = new QComboBox;
  cbDezi->setObjectName(QStringLiteral("cbDezi"));
  cbDezi->addItem(RowText(692), QChar('.'));
  cbDezi->addItem(RowText(693), QChar(','));
  grid->addWidget(cbDezi, 1, 1);
  cbUseLabels = new QCheckBox(RowText(689));
  cbUseLabels->setChecked(true);
  grid->addWidget(cbUseLabels, 2, 0, 1, 2);
  auto* values = new QGroupBox(RowText(690));
  auto* vl = new QVBoxLayout(values);
  cbLeq = new QCheckBox(leqLabel);
  cbLeqK = new QCheckBox(leqKLabel);
  cbPeak = new QCheckBox(peakLabel);
  for (QCheckBox* b : {cbLeq, cbLeqK, cbPeak}) {
    vl->addWidget(b);
    connect(b, &QCheckBox::toggled, this, &TcsvExportSettings::Update);
  }
  grid->addWidget(values, 3, 0, 1, 2);
  auto* target = new QGroupBox(RowText(691));
  auto* tl = new QHBoxLayout(target);
  auto* choose = new QPushButton(QStringLiteral("..."));
  fileLabel_ = new QLabel(RowText(694));
  tl->addWidget(choose);
  tl->addWidget(fileLabel_, 1);
  connect(choose, &QPushButton::clicked, this, &TcsvExportSettings::ChooseFile);
  grid->addWidget(target, 4, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(RowText(403));
  pbOk = new QPushButton(RowText(687));
  pbOk->setObjectName(QStringLiteral("pbOk"));
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(pbOk);
  grid->addLayout(buttons, 5, 0, 1, 2);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(pbOk, &QPushButton::clicked, this, &QDialog::accept);
  // With the comma as field separator, numbers keep the dot.
  connect(cbTrenn, &QComboBox::currentIndexChanged, this, [this] {
    const bool comma = getSep() == ',';
    if (comma) cbDezi->setCurrentIndex(0);
    cbDezi->setEnabled(!comma);
  });
  cbDezi->setEnabled(false);
  Update();
}

char TcsvExportSettings::getSep() const {
  return static_cast<char>(cbTrenn->currentData().toChar().toLatin1());
}
char TcsvExportSettings::getDezi() const {
  return static_cast<char>(cbDezi->currentData().toChar().toLatin1());
}
bool TcsvExportSettings::getUseHeader() const {
  return cbUseLabels->isChecked();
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
  file_ = file;
  fileLabel_->setText(QFileInfo(file).fileName());
  fileLabel_->setToolTip(file);
  Update();
}

void TcsvExportSettings::Update() {
  pbOk->setVisible(!file_.isEmpty() &&
                   (cbLeq->isChecked() || cbLeqK->isChecked() || cbPeak->isChecked()));
}

// ---- Time selection --------------------------------------------------------

TTimeSelect::TTimeSelect(QWidget* parent) : QDialog(parent) {
  setWindowTitle(RowText(683));
  auto* grid = new QGridLayout(this);
  cbDate = new QComboBox;
  cbDate->setObjectName(QStringLiteral("cbDate"));
  dateLabel_ = new QLabel;
  tpTime = new QTimeEdit;
  tpTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  tpTime->setObjectName(QStringLiteral("tpTime"));
  grid->addWidget(cbDate, 0, 0);
  grid->addWidget(dateLabel_, 0, 0);
  grid->addWidget(tpTime, 0, 1);
  info1_ = new QLabel;
  info2_ = new QLabel;
  grid->addWidget(info1_, 1, 0, 1, 2);
  grid->addWidget(info2_, 2, 0, 1, 2);
  auto* cancel = new QPushButton(RowText(403));
  auto* search = new QPushButton(RowText(684));
  search->setObjectName(QStringLiteral("pbSearch"));
  grid->addWidget(cancel, 3, 0);
  grid->addWidget(search, 3, 1);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(search, &QPushButton::clicked, this, &QDialog::accept);
  connect(tpTime, &QTimeEdit::timeChanged, this, &TTimeSelect::Changed);
  connect(cbDate, &QComboBox::currentIndexChanged, this, &TTimeSelect::Changed);
  cbDate->hide();
}

bool TTimeSelect::DateListShown() const {
  return !cbDate->isHidden();
}

void TTimeSelect::SetTimeLatch(TDateTime newTime) {
  timeLatch_ = oldTime_ = newTime;
  Refresh();
}

void TTimeSelect::setZeiten(TDateTime startZeit, TDateTime endZeit) {
  startTimeLatch_ = startZeit;
  endTimeLatch_ = endZeit;
  const FormatSettings fs = FormatSettings::System();
  refreshing_ = true;
  cbDate->clear();
  const std::vector<TDateTime> days = TimeSelectDays(startZeit, endZeit);
  for (std::size_t i = 0; i < days.size(); ++i)
    cbDate->addItem(Q(FormatShortDate(days[i], fs)), static_cast<int>(i));
  refreshing_ = false;
  cbDate->setVisible(!days.empty());
  dateLabel_->setVisible(days.empty());
  if (!days.empty()) cbDate->setCurrentIndex(0);
  Refresh();
}

void TTimeSelect::Refresh() {
  const FormatSettings fs = FormatSettings::System();
  refreshing_ = true;
  const TimeParts t = DecodeTime(timeLatch_);
  tpTime->setTime(QTime(t.hour, t.minute, t.second));
  refreshing_ = false;
  dateLabel_->setText(Q(FormatShortDate(timeLatch_, fs)));
  info1_->setText(Q(FormatDateTime(startTimeLatch_, fs)) + RowText(40));
  info2_->setText(Q(FormatDateTime(endTimeLatch_, fs)) + RowText(64));
}

void TTimeSelect::Changed() {
  if (refreshing_) return;
  const QTime q = tpTime->time();
  const int day = DateListShown() ? cbDate->currentData().toInt() : 0;
  const TDateTime t = TimeSelectChoice(startTimeLatch_, endTimeLatch_, day,
                                       EncodeTime(q.hour(), q.minute(), q.second(), 0));
  timeLatch_ = t;
  refreshing_ = true;
  const TimeParts p = DecodeTime(t);
  tpTime->setTime(QTime(p.hour, p.minute, p.second));
  refreshing_ = false;
}

// ---- Print dialog ----------------------------------------------------------

TfPrint::TfPrint(const TDaten& record, const QString& fileName, QWidget* parent) : QDialog(parent) {
  const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  choices_ = DefaultPrintChoices(record, lang);
  forced_[0] = record.ForceProtLeq();
  forced_[1] = record.ForceProtLeqK();
  forced_[2] = record.ForceProtPeak();
  setWindowTitle(RowText(699));
  auto* layout = new QVBoxLayout(this);
  const QString event = Q(record.GetVeranstaltung());
  auto* title = new QLabel(event.isEmpty() ? QFileInfo(fileName).fileName() : event);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  const QString names[3] = {Q(record.GetLEQLabel(lang)), Q(record.GetLEQKurzLabel(lang)),
                            Q(record.GetPeakLabel())};
  bool PrintChoices::Quantities::*boxes[3] = {&PrintChoices::Quantities::leq,
                                              &PrintChoices::Quantities::leqK,
                                              &PrintChoices::Quantities::peak};
  // One group: its switch and three quantity boxes.
  auto group = [&](int caption, int switchText, QCheckBox*& part, QCheckBox*(&q)[3],
                   bool PrintChoices::*partFlag,
                   PrintChoices::Quantities PrintChoices::*quantities) {
    auto* box = new QGroupBox(RowText(caption));
    auto* vl = new QVBoxLayout(box);
    part = new QCheckBox(RowText(switchText));
    vl->addWidget(part);
    connect(part, &QCheckBox::toggled, this, [this, partFlag, quantities](bool on) {
      if (showing_) return;
      SwitchPart(choices_.*partFlag, choices_.*quantities, on);
      Show();
    });
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
      q[i] = new QCheckBox(names[i]);
      row->addWidget(q[i]);
      connect(q[i], &QCheckBox::toggled, this,
              [this, partFlag, quantities, member = boxes[i]](bool on) {
                if (showing_) return;
                SetQuantity(choices_.*partFlag, choices_.*quantities, member, on);
                Show();
              });
    }
    vl->addLayout(row);
    layout->addWidget(box);
    return vl;
  };
  QVBoxLayout* logBox =
      group(701, 704, cbReport, cbLog, &PrintChoices::log, &PrintChoices::logQuantities);
  cbLeq120 = new QCheckBox(RowText(705));
  cbLeq120->setVisible(OffersLeq120(record));
  logBox->addWidget(cbLeq120);
  cbLeqFull = new QCheckBox(RowText(716) + QStringLiteral(" (") +
                            QString::number(record.GetDauerInMinuten()) + QLatin1Char(' ') +
                            RowText(717) + QStringLiteral(" )"));
  cbLeqFull->setVisible(OffersLeqFull(record));
  logBox->addWidget(cbLeqFull);
  QVBoxLayout* valueBox =
      group(702, 706, cbValues, cbValueQ, &PrintChoices::values, &PrintChoices::valueQuantities);
  cbMark = new QCheckBox(RowText(707));
  valueBox->addWidget(cbMark);
  QVBoxLayout* graphBox =
      group(703, 708, cbGraph, cbGraphQ, &PrintChoices::graph, &PrintChoices::graphQuantities);
  cbColour = new QCheckBox(RowText(709));
  graphBox->addWidget(cbColour);
  auto* langBox = new QGroupBox(RowText(780));
  auto* ll = new QHBoxLayout(langBox);
  rbGerman = new QRadioButton(RowText(262));
  rbEnglish = new QRadioButton(RowText(263));
  ll->addWidget(rbGerman);
  ll->addWidget(rbEnglish);
  (lang == kLangGerman ? rbGerman : rbEnglish)->setChecked(true);
  layout->addWidget(langBox);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(RowText(403));
  pbPrint = new QPushButton(RowText(289));
  pbPrint->setObjectName(QStringLiteral("pbPrint"));
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(pbPrint);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(pbPrint, &QPushButton::clicked, this, [this] {
    choices_.leq120 = cbLeq120->isVisible() && cbLeq120->isChecked();
    choices_.leqFull = cbLeqFull->isVisible() && cbLeqFull->isChecked();
    choices_.markOverruns = cbMark->isChecked();
    choices_.colour = cbColour->isChecked();
    choices_.language = rbGerman->isChecked() ? kLangGerman : kLangEnglish;
    accept();
  });
  cbLeq120->setChecked(choices_.leq120);
  Show();
}

void TfPrint::Show() {
  showing_ = true;
  auto sync = [](QCheckBox* part, QCheckBox*(&q)[3], bool on, const PrintChoices::Quantities& qs) {
    part->setChecked(on);
    q[0]->setChecked(qs.leq);
    q[1]->setChecked(qs.leqK);
    q[2]->setChecked(qs.peak);
  };
  sync(cbReport, cbLog, choices_.log, choices_.logQuantities);
  sync(cbValues, cbValueQ, choices_.values, choices_.valueQuantities);
  sync(cbGraph, cbGraphQ, choices_.graph, choices_.graphQuantities);
  // A quantity the preset requires is always in the log.
  for (int i = 0; i < 3; ++i) {
    if (forced_[i]) cbLog[i]->setChecked(true);
    cbLog[i]->setEnabled(!forced_[i]);
    cbValueQ[i]->setEnabled(choices_.values);
    cbGraphQ[i]->setEnabled(choices_.graph);
  }
  cbMark->setEnabled(choices_.values);
  cbColour->setEnabled(choices_.graph);
  pbPrint->setVisible(choices_.log || choices_.values || choices_.graph);
  showing_ = false;
}

}  // namespace sv
