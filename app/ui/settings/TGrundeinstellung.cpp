#include "app/ui/settings/TGrundeinstellung.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui/SessionDialogs.h"

namespace sv {

TGrundeinstellung::TGrundeinstellung(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TGrundeinstellung"));
  setModal(true);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);

  RadioGroup1 = new QGroupBox(this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  auto* l1 = new QVBoxLayout(RadioGroup1);
  micButtons_ = new QButtonGroup(this);
  for (int i = 0; i < 2; ++i) {
    micItems_[i] = new QRadioButton(RadioGroup1);
    micItems_[i]->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
    micButtons_->addButton(micItems_[i], i);
    l1->addWidget(micItems_[i]);
  }
  RadioGroup2 = new QGroupBox(this);
  RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
  auto* l2 = new QVBoxLayout(RadioGroup2);
  vuButtons_ = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    vuItems_[i] = new QRadioButton(RadioGroup2);
    vuItems_[i]->setObjectName(QStringLiteral("RadioGroup2_%1").arg(i));
    vuButtons_->addButton(vuItems_[i], i);
    l2->addWidget(vuItems_[i]);
  }

  pbOk_ = new QPushButton(QStringLiteral("OK"), this);
  pbOk_->setObjectName(QStringLiteral("pbOk"));
  pbOk_->setDefault(true);
  pbCancel_ = new QPushButton(this);
  pbCancel_->setObjectName(QStringLiteral("pbCancel"));
  pbCancel_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(pbOk_);
  buttons->addWidget(pbCancel_);

  auto* top = new QVBoxLayout(this);
  top->addWidget(RadioGroup1);
  top->addWidget(RadioGroup2);
  top->addLayout(buttons);

  connect(micButtons_, &QButtonGroup::idClicked, this, [this](int id) {
    model_.ClickMicItem(id);
    Show();
  });
  connect(vuButtons_, &QButtonGroup::idClicked, this, [this](int id) {
    model_.ClickVuItem(id);
    Show();
  });
  connect(pbOk_, &QPushButton::clicked, this, &QDialog::accept);
  connect(pbCancel_, &QPushButton::clicked, this, &QDialog::reject);

  ApplyLanguage();
  Show();
}

void TGrundeinstellung::ApplyLanguage() {
  setWindowTitle(RowText(210));
  RadioGroup1->setTitle(RowText(479));
  RadioGroup1->setToolTip(RowText(477));
  micItems_[0]->setText(RowText(481));
  micItems_[1]->setText(RowText(482));
  RadioGroup2->setTitle(RowText(480));
  vuItems_[0]->setText(RowText(483));
  vuItems_[1]->setText(RowText(484));
  vuItems_[2]->setText(RowText(485));
  pbCancel_->setText(RowText(403));
}

void TGrundeinstellung::SetMikroanzahl(int neueMikroAnzahl, bool userSelectEnabled) {
  model_.SetMikroanzahl(neueMikroAnzahl, userSelectEnabled);
  Show();
}

void TGrundeinstellung::setVuAssign(int neuesVuAssign) {
  model_.setVuAssign(neuesVuAssign);
  Show();
}

void TGrundeinstellung::Show() {
  micItems_[model_.MicItem()]->setChecked(true);
  const int vu = model_.VuItem();
  // "Nothing selected" needs the group's exclusivity off for a moment.
  vuButtons_->setExclusive(false);
  for (int i = 0; i < 3; ++i) vuItems_[i]->setChecked(i == vu);
  vuButtons_->setExclusive(true);
  RadioGroup1->setEnabled(model_.MicGroupEnabled());
  RadioGroup2->setEnabled(model_.VuGroupEnabled());
}

}  // namespace sv
