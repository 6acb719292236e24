#include "app/ui/report/TfPrint.h"

#include <QFileInfo>
#include <QKeyEvent>

#include "app/ui/SessionDialogs.h"
#include "data/TDaten.h"
#include "texts/LangText.h"
#include "ui_TfPrint.h"

namespace sv {

TfPrint::TfPrint(const TDaten& record, const QString& fileName, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TfPrint>()) {
  ui_->setupUi(this);
  const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  choices_ = DefaultPrintChoices(record, lang);
  forced_[0] = record.ForceProtLeq();
  forced_[1] = record.ForceProtLeqK();
  forced_[2] = record.ForceProtPeak();
  minutes_ = record.GetDauerInMinuten();
  const QString event = QString::fromStdString(record.GetVeranstaltung());
  ui_->lEvent->setText(event.isEmpty() ? QFileInfo(fileName).fileName() : event);
  names_[0] = QString::fromStdString(record.GetLEQLabel(lang));
  names_[1] = QString::fromStdString(record.GetLEQKurzLabel(lang));
  names_[2] = QString::fromStdString(record.GetPeakLabel());
  ui_->cbLeq120->setVisible(OffersLeq120(record));
  ui_->cbLeqFull->setVisible(OffersLeqFull(record));
  QCheckBox* const boxes[3][3] = {{ui_->cbLogLeq, ui_->cbLogLeqK, ui_->cbLogPeak},
                                  {ui_->cbValueLeq, ui_->cbValueLeqK, ui_->cbValuePeak},
                                  {ui_->cbGraphLeq, ui_->cbGraphLeqK, ui_->cbGraphPeak}};
  QCheckBox* const parts[3] = {ui_->cbReport, ui_->cbValues, ui_->cbGraph};
  bool PrintChoices::*partFlags[3] = {&PrintChoices::log, &PrintChoices::values,
                                      &PrintChoices::graph};
  PrintChoices::Quantities PrintChoices::*quantities[3] = {
      &PrintChoices::logQuantities, &PrintChoices::valueQuantities, &PrintChoices::graphQuantities};
  bool PrintChoices::Quantities::*members[3] = {&PrintChoices::Quantities::leq,
                                                &PrintChoices::Quantities::leqK,
                                                &PrintChoices::Quantities::peak};
  for (int g = 0; g < 3; ++g) {
    connect(parts[g], &QCheckBox::toggled, this,
            [this, part = partFlags[g], q = quantities[g]](bool on) {
              if (showing_) return;
              SwitchPart(choices_.*part, choices_.*q, on);
              Show();
            });
    for (int i = 0; i < 3; ++i) {
      boxes_[g][i] = boxes[g][i];
      connect(boxes[g][i], &QCheckBox::toggled, this,
              [this, part = partFlags[g], q = quantities[g], m = members[i]](bool on) {
                if (showing_) return;
                SetQuantity(choices_.*part, choices_.*q, m, on);
                Show();
              });
    }
  }
  auto flag = [this](QCheckBox* box, bool PrintChoices::*f) {
    connect(box, &QCheckBox::toggled, this, [this, f](bool on) {
      if (!showing_) choices_.*f = on;
    });
  };
  flag(ui_->cbLeq120, &PrintChoices::leq120);
  flag(ui_->cbLeqFull, &PrintChoices::leqFull);
  flag(ui_->cbMark, &PrintChoices::markOverruns);
  flag(ui_->cbColour, &PrintChoices::colour);
  connect(ui_->rbGerman, &QRadioButton::toggled, this, [this](bool on) {
    if (!showing_ && on) choices_.language = kLangGerman;
  });
  connect(ui_->rbEnglish, &QRadioButton::toggled, this, [this](bool on) {
    if (!showing_ && on) choices_.language = kLangEnglish;
  });
  rules_ = new QCheckBox(ui_->gbReport);
  rules_->setObjectName(QStringLiteral("cbRules"));
  rules_->setVisible(false);
  ui_->gbReportLayout->addWidget(rules_);
  flag(rules_, &PrintChoices::rules);
  connect(rules_, &QCheckBox::toggled, this, [this] {
    if (!showing_) Show();
  });
  connect(ui_->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->pbPrint, &QPushButton::clicked, this, &QDialog::accept);
  ApplyLanguage();
  Show();
}

TfPrint::~TfPrint() = default;

void TfPrint::OfferRules(bool offered) {
  rules_->setVisible(offered);
  if (!offered) choices_.rules = false;
  Show();
}

void TfPrint::ApplyLanguage() {
  setWindowTitle(RowText(699));
  ui_->gbReport->setTitle(RowText(701));
  ui_->gbValues->setTitle(RowText(702));
  ui_->gbGraph->setTitle(RowText(703));
  ui_->cbReport->setText(RowText(704));
  rules_->setText(CurrentLanguage() == kLangGerman
                      ? QStringLiteral("Beurteilung nach Regelwerken (aus dem Verlauf der Messung)")
                      : QStringLiteral("Verdicts of the regulations (from the run's history)"));
  ui_->cbLeq120->setText(RowText(705));
  ui_->cbLeqFull->setText(RowText(716) + QStringLiteral(" (") + QString::number(minutes_) +
                          QLatin1Char(' ') + RowText(717) + QStringLiteral(" )"));
  ui_->cbValues->setText(RowText(706));
  ui_->cbMark->setText(RowText(707));
  ui_->cbGraph->setText(RowText(708));
  ui_->cbColour->setText(RowText(709));
  ui_->gbLanguage->setTitle(RowText(780));
  ui_->rbGerman->setText(RowText(262));
  ui_->rbEnglish->setText(RowText(263));
  ui_->pbCancel->setText(RowText(403));
  ui_->pbPrint->setText(RowText(698));
  for (auto& group : boxes_)
    for (int i = 0; i < 3; ++i) group[i]->setText(names_[i]);
}

void TfPrint::Show() {
  showing_ = true;
  const PrintDialogView v = ViewPrintChoices(choices_, forced_);
  const PrintDialogView::Group* groups[3] = {&v.log, &v.values, &v.graph};
  QCheckBox* const parts[3] = {ui_->cbReport, ui_->cbValues, ui_->cbGraph};
  for (int g = 0; g < 3; ++g) {
    parts[g]->setChecked(groups[g]->on);
    for (int i = 0; i < 3; ++i) {
      boxes_[g][i]->setChecked(groups[g]->checked[i]);
      boxes_[g][i]->setEnabled(groups[g]->enabled[i]);
    }
  }
  ui_->cbLeq120->setChecked(choices_.leq120);
  ui_->cbLeqFull->setChecked(choices_.leqFull);
  ui_->cbMark->setChecked(choices_.markOverruns);
  ui_->cbMark->setEnabled(v.markEnabled);
  ui_->cbColour->setChecked(choices_.colour);
  rules_->setChecked(choices_.rules);
  ui_->cbColour->setEnabled(v.colourEnabled);
  ui_->rbGerman->setChecked(choices_.language == kLangGerman);
  ui_->rbEnglish->setChecked(choices_.language != kLangGerman);
  ui_->pbPrint->setVisible(v.printShown);
  showing_ = false;
}

void TfPrint::keyPressEvent(QKeyEvent* e) {
  if ((e->modifiers() & Qt::ControlModifier) && (e->key() == Qt::Key_D || e->key() == Qt::Key_E)) {
    emit languageRequested(e->key() == Qt::Key_D ? kLangGerman : kLangEnglish);
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace sv
