#include "app/ui/settings/TGrundeinstellung.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

#include "app/ui/SessionDialogs.h"
#include "ui_TGrundeinstellung.h"

namespace sv {

TGrundeinstellung::TGrundeinstellung(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TGrundeinstellung>()) {
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  micItems_[0] = ui_->RadioGroup1_0;
  micItems_[1] = ui_->RadioGroup1_1;
  vuItems_[0] = ui_->RadioGroup2_0;
  vuItems_[1] = ui_->RadioGroup2_1;
  vuItems_[2] = ui_->RadioGroup2_2;
  micButtons_ = new QButtonGroup(this);
  for (int i = 0; i < 2; ++i) micButtons_->addButton(micItems_[i], i);
  vuButtons_ = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) vuButtons_->addButton(vuItems_[i], i);

  connect(micButtons_, &QButtonGroup::idClicked, this, [this](int id) {
    model_.ClickMicItem(id);
    Show();
  });
  connect(vuButtons_, &QButtonGroup::idClicked, this, [this](int id) {
    model_.ClickVuItem(id);
    Show();
  });
  connect(ui_->pbOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->pbCancel, &QPushButton::clicked, this, &QDialog::reject);

  ApplyLanguage();
  Show();
}

TGrundeinstellung::~TGrundeinstellung() = default;

void TGrundeinstellung::ApplyLanguage() {
  setWindowTitle(RowText(210));
  ui_->RadioGroup1->setTitle(RowText(479));
  ui_->RadioGroup1->setToolTip(RowText(477));
  micItems_[0]->setText(RowText(481));
  micItems_[1]->setText(RowText(482));
  ui_->RadioGroup2->setTitle(RowText(480));
  vuItems_[0]->setText(RowText(483));
  vuItems_[1]->setText(RowText(484));
  vuItems_[2]->setText(RowText(485));
  ui_->pbCancel->setText(RowText(403));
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
  ui_->RadioGroup1->setEnabled(model_.MicGroupEnabled());
  ui_->RadioGroup2->setEnabled(model_.VuGroupEnabled());
}

}  // namespace sv
