#include "app/ui/calibration/TKalibrierungDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ui/SessionDialogs.h"
#include "calibration/TKalibrierung.h"
#include "texts/LangText.h"

namespace sv {

using calibration::KalOutcome;
using calibration::KalPage;

TKalibrierungDialog::TKalibrierungDialog(calibration::TKalibrierung& wizard, bool ipOffered,
                                         QWidget* parent)
    : QDialog(parent), k_(wizard) {
  setObjectName(QStringLiteral("TKalibrierung"));
  setWindowTitle(RowText(937));
  auto* v = new QVBoxLayout(this);
  title_ = new QLabel(this);
  QFont tf = title_->font();
  tf.setBold(true);
  tf.setPointSizeF(tf.pointSizeF() * 1.3);
  title_->setFont(tf);
  v->addWidget(title_);
  body_ = new QLabel(this);
  body_->setWordWrap(true);
  body_->setObjectName(QStringLiteral("body"));
  v->addWidget(body_);

  methodBox_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(methodBox_);
    l->addWidget(new QLabel(RowText(545), methodBox_));
    calibrator_ = new QRadioButton(RowText(546), methodBox_);
    comparison_ = new QRadioButton(RowText(547), methodBox_);
    l->addWidget(calibrator_);
    l->addWidget(comparison_);
  }
  v->addWidget(methodBox_);
  micBox_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(micBox_);
    l->addWidget(new QLabel(RowText(548), micBox_));
    micBoth_ = new QRadioButton(RowText(550), micBox_);
    micM_ = new QRadioButton(RowText(549), micBox_);
    micR_ = new QRadioButton(RowText(551), micBox_);
    l->addWidget(micBoth_);
    l->addWidget(micM_);
    l->addWidget(micR_);
    micBoth_->setChecked(true);
  }
  v->addWidget(micBox_);
  textBox_ = new QWidget(this);
  {
    auto* l = new QVBoxLayout(textBox_);
    l->addWidget(new QLabel(RowText(514), textBox_));
    text1_ = new QLineEdit(textBox_);
    text2_ = new QLineEdit(textBox_);
    text1_->setMaxLength(60);
    text2_->setMaxLength(60);
    l->addWidget(text1_);
    l->addWidget(text2_);
  }
  v->addWidget(textBox_);
  refBox_ = new QWidget(this);
  {
    auto* l = new QHBoxLayout(refBox_);
    ref_ = new QLineEdit(refBox_);
    ref_->setObjectName(QStringLiteral("refVal"));
    refMenu_ = new QToolButton(refBox_);
    refMenu_->setText(QStringLiteral("▾"));
    refMenu_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(refMenu_);
    auto offer = [this, menu](double v) {
      const QString t = QString::fromStdString(calibration::FormatKalNumber(v, 1));
      menu->addAction(t + QStringLiteral(" dB"), this, [this, t] {
        ref_->setText(t);
        Refresh();
      });
    };
    offer(94.0);
    offer(114.0);
    offer(k_.OldRefVal());
    refMenu_->setMenu(menu);
    l->addWidget(ref_);
    l->addWidget(new QLabel(QStringLiteral("dB"), refBox_));
    l->addWidget(refMenu_);
    connect(ref_, &QLineEdit::textEdited, this, [this] { Refresh(); });
  }
  v->addWidget(refBox_);
  level_ = new QLabel(this);
  level_->setObjectName(QStringLiteral("level"));
  QFont lf = level_->font();
  lf.setPointSizeF(lf.pointSizeF() * 3);
  lf.setBold(true);
  level_->setFont(lf);
  level_->setAlignment(Qt::AlignCenter);
  v->addWidget(level_);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 6);
  bar_->setTextVisible(false);
  v->addWidget(bar_);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  v->addWidget(progress_);
  ip_ = new QCheckBox(RowText(950), this);
  ip_->setVisible(ipOffered);
  connect(ip_, &QCheckBox::toggled, this, [this](bool on) { k_.SetIpEnabled(on); });
  v->addWidget(ip_);
  v->addStretch(1);
  auto* buttons = new QHBoxLayout;
  cancel_ = new QPushButton(RowText(403), this);
  middle_ = new QPushButton(this);
  right_ = new QPushButton(this);
  right_->setObjectName(QStringLiteral("right"));
  middle_->setObjectName(QStringLiteral("middle"));
  right_->setDefault(true);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  buttons->addWidget(middle_);
  buttons->addWidget(right_);
  v->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    k_.ControlKal(0);
    Refresh();
  });
  connect(middle_, &QPushButton::clicked, this, [this] {
    k_.MiddleButton();
    Refresh();
  });
  connect(right_, &QPushButton::clicked, this, [this] {
    TakeEntries();
    k_.RightButton();
    Refresh();
  });
  connect(calibrator_, &QRadioButton::toggled, this, [this] { TakeEntries(); });
  text1_->setText(QString::fromStdString(k_.GetCalText(0)));
  text2_->setText(QString::fromStdString(k_.GetCalText(1)));
  ref_->setText(QString::fromStdString(calibration::FormatKalNumber(k_.GetRefVal(), 1)));
  (k_.Method() == 1 ? comparison_ : calibrator_)->setChecked(true);
  timer_ = new QTimer(this);
  timer_->setInterval(250);
  connect(timer_, &QTimer::timeout, this, &TKalibrierungDialog::OnTimer);
  timer_->start();
  resize(QSize(560, 460) * logicalDpiX() / 96);
  Refresh();
}

void TKalibrierungDialog::TakeEntries() {
  switch (k_.Page()) {
    case KalPage::Method:
      k_.SetMethod(comparison_->isChecked() ? 1 : 0);
      k_.SetMicChoice(micBoth_->isChecked() ? 0 : micR_->isChecked() ? 2 : 1);
      break;
    case KalPage::Description:
      k_.SetCalText(0, text1_->text().toStdString());
      k_.SetCalText(1, text2_->text().toStdString());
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
  if (k_.Page() == KalPage::Nominal || k_.Page() == KalPage::Reference)
    k_.SetRefValText(ref_->text().toStdString());
  const KalPage p = k_.Page();
  const bool comparison = k_.Method() == 1;
  methodBox_->setVisible(p == KalPage::Method && k_.ComparisonOffered());
  micBox_->setVisible(p == KalPage::Method && k_.CalMode() == 1);
  textBox_->setVisible(p == KalPage::Description);
  refBox_->setVisible(p == KalPage::Nominal || p == KalPage::Reference);
  level_->setVisible(p == KalPage::LiveLevel);
  bar_->setVisible(p == KalPage::LiveLevel);
  progress_->setVisible(p == KalPage::Measuring);
  const bool mR = k_.GetMicId() == 2;
  QString title, body;
  switch (p) {
    case KalPage::Method:
      title = RowText(492);
      break;
    case KalPage::Description:
      title = RowText(mR ? 517 : 516);
      body = RowText(552);
      break;
    case KalPage::Nominal:
      title = RowText(537);
      body = RowText(553);
      break;
    case KalPage::Reference:
      title = RowText(547);
      body = RowText(544) + QStringLiteral("\n\n") + RowText(543);
      break;
    case KalPage::Preparation:
      title = RowText(mR ? 498 : 496);
      if (comparison)
        body = RowText(mR ? 519 : 518) + QLatin1Char(' ') + RowText(520) + QLatin1Char('\n') +
               RowText(521) + QStringLiteral("\n\n") + RowText(526);
      else
        body = RowText(mR ? 524 : 525) + QLatin1Char('\n') + RowText(522) + QLatin1Char('\n') +
               RowText(523) + QStringLiteral("\n\n") + RowText(526);
      break;
    case KalPage::LiveLevel: {
      title = RowText(mR ? 498 : 496);
      const auto& l = k_.LiveLevel();
      if (l.valid && l.lowInput) {
        level_->setText(QStringLiteral("---"));
        body = RowText(604) + QLatin1Char('\n') + RowText(comparison ? 511 : 512);
      } else if (l.valid) {
        level_->setText(QString::number(static_cast<long>(std::lround(l.display))) +
                        QStringLiteral(" dB"));
        body = RowText(915) + QStringLiteral(": ") +
               QString::fromStdString(calibration::FormatKalNumber(l.crest, 1));
      }
      bar_->setValue(l.barStep);
      const char* colour = l.barStep <= 3 ? "red" : l.barStep == 4 ? "yellow" : "green";
      bar_->setStyleSheet(
          QStringLiteral("QProgressBar::chunk { background: %1; }").arg(QLatin1String(colour)));
      break;
    }
    case KalPage::Measuring:
      title = RowText(k_.MeasuringLabel());
      progress_->setValue(std::max(0, k_.GetProz()));
      break;
    case KalPage::Warning:
      title = UiText(k_.WarningHeader());
      body = UiText(k_.WarningText());
      break;
    case KalPage::Result:
      title = RowText(mR ? 517 : 516);
      body = UiText(k_.ResultText());
      break;
    case KalPage::Closed:
      timer_->stop();
      if (k_.Outcome() == KalOutcome::Ok)
        accept();
      else
        reject();
      return;
  }
  title_->setText(title);
  body_->setText(body);
  right_->setVisible(k_.RightVisible());
  right_->setText(RowText(k_.RightCaption()));
  middle_->setVisible(k_.MiddleVisible());
  middle_->setText(RowText(k_.MiddleCaption()));
  const int state = k_.RemoteState();
  if (state != lastState_) {
    lastState_ = state;
    emit remoteStateChanged(state);
  }
}

}  // namespace sv
