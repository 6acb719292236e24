#include "app/ui/calibration/TKalibrierungDialog.h"

#include <QMenu>
#include <QTimer>

#include "app/ui/SessionDialogs.h"
#include "calibration/TKalibrierung.h"
#include "texts/LangText.h"
#include "ui_TKalibrierungDialog.h"

namespace sv {

using calibration::KalOutcome;
using calibration::KalPage;

TKalibrierungDialog::TKalibrierungDialog(calibration::TKalibrierung& wizard, bool ipOffered,
                                         QWidget* parent)
    : QDialog(parent), k_(wizard), ui_(std::make_unique<Ui::TKalibrierungDialog>()) {
  ui_->setupUi(this);
  setWindowTitle(RowText(937));
  QFont tf = ui_->lbTitle->font();
  tf.setBold(true);
  tf.setPointSizeF(tf.pointSizeF() * 1.3);
  ui_->lbTitle->setFont(tf);
  QFont lf = ui_->lbLevel->font();
  lf.setPointSizeF(lf.pointSizeF() * 3);
  lf.setBold(true);
  ui_->lbLevel->setFont(lf);

  ui_->gbMethod->setTitle(RowText(545));
  ui_->rbCalibrator->setText(RowText(546));
  ui_->rbComparison->setText(RowText(547));
  ui_->gbMics->setTitle(RowText(548));
  ui_->rbMicBoth->setText(RowText(550));
  ui_->rbMicMeasurement->setText(RowText(549));
  ui_->rbMicReference->setText(RowText(551));
  ui_->cbIPControl->setText(RowText(950));
  ui_->cbIPControl->setVisible(ipOffered);
  ui_->pbCancel->setText(RowText(403));

  // The nominal level's offers: 94 dB, 114 dB and the previous value.
  auto* menu = new QMenu(ui_->tbRefVal);
  for (double v : {94.0, 114.0, k_.OldRefVal()}) {
    const QString t = QString::fromStdString(calibration::FormatKalNumber(v, 1));
    menu->addAction(t + QStringLiteral(" dB"), this, [this, t] {
      ui_->edRefVal->setText(t);
      Refresh();
    });
  }
  ui_->tbRefVal->setMenu(menu);

  ui_->edCalText1->setText(QString::fromStdString(k_.GetCalText(0)));
  ui_->edCalText2->setText(QString::fromStdString(k_.GetCalText(1)));
  ui_->edRefVal->setText(QString::fromStdString(calibration::FormatKalNumber(k_.GetRefVal(), 1)));
  (k_.Method() == 1 ? ui_->rbComparison : ui_->rbCalibrator)->setChecked(true);

  connect(ui_->edRefVal, &QLineEdit::textEdited, this, [this] { Refresh(); });
  connect(ui_->cbIPControl, &QCheckBox::toggled, this, [this](bool on) { k_.SetIpEnabled(on); });
  connect(ui_->rbCalibrator, &QRadioButton::toggled, this, [this] { TakeEntries(); });
  connect(ui_->pbCancel, &QPushButton::clicked, this, [this] {
    k_.ControlKal(0);
    Refresh();
  });
  connect(ui_->pbMiddle, &QPushButton::clicked, this, [this] {
    k_.MiddleButton();
    Refresh();
  });
  connect(ui_->pbRight, &QPushButton::clicked, this, [this] {
    TakeEntries();
    k_.RightButton();
    Refresh();
  });
  timer_ = new QTimer(this);
  timer_->setInterval(250);
  connect(timer_, &QTimer::timeout, this, &TKalibrierungDialog::OnTimer);
  timer_->start();
  resize(QSize(580, 470) * logicalDpiX() / 96);
  Refresh();
}

TKalibrierungDialog::~TKalibrierungDialog() = default;

void TKalibrierungDialog::TakeEntries() {
  switch (k_.Page()) {
    case KalPage::Method:
      k_.SetMethod(ui_->rbComparison->isChecked() ? 1 : 0);
      k_.SetMicChoice(ui_->rbMicBoth->isChecked() ? 0 : ui_->rbMicReference->isChecked() ? 2 : 1);
      break;
    case KalPage::Description:
      k_.SetCalText(0, ui_->edCalText1->text().toStdString());
      k_.SetCalText(1, ui_->edCalText2->text().toStdString());
      break;
    default:
      break;
  }
}

void TKalibrierungDialog::OnTimer() {
  k_.Tick();
  Refresh();
}

void TKalibrierungDialog::Refresh() {
  if (k_.Page() == KalPage::Closed) {
    timer_->stop();
    if (k_.Outcome() == KalOutcome::Ok)
      accept();
    else
      reject();
    return;
  }
  if (k_.Page() == KalPage::Nominal || k_.Page() == KalPage::Reference)
    k_.SetRefValText(ui_->edRefVal->text().toStdString());
  const calibration::KalView v = k_.View();
  ui_->lbTitle->setText(UiText(v.title));
  ui_->lbText->setText(UiText(v.body));
  ui_->gbMethod->setVisible(v.methodChoice);
  ui_->gbMics->setVisible(v.micChoice);
  ui_->pDescription->setVisible(v.description);
  ui_->lbCalText->setText(RowText(v.descriptionRow));
  ui_->pReference->setVisible(v.reference);
  ui_->lbRefVal->setText(RowText(v.referenceRow));
  ui_->tbRefVal->setVisible(v.referenceOffers);
  ui_->pLevel->setVisible(v.level);
  ui_->lbLevel->setText(UiText(v.levelText));
  ui_->pbLevel->setValue(v.barStep);
  const char* colour = v.barStep <= 3 ? "#d01010" : v.barStep == 4 ? "#e0c000" : "#10a010";
  ui_->pbLevel->setStyleSheet(
      QStringLiteral("QProgressBar::chunk { background: %1; }").arg(QLatin1String(colour)));
  ui_->pbProgress->setVisible(v.progress);
  ui_->pbProgress->setValue(std::max(0, k_.GetProz()));
  ui_->pbRight->setVisible(k_.RightVisible());
  ui_->pbRight->setText(RowText(k_.RightCaption()));
  ui_->pbMiddle->setVisible(k_.MiddleVisible());
  ui_->pbMiddle->setText(RowText(k_.MiddleCaption()));
}

}  // namespace sv
