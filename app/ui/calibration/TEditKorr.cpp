#include "app/ui/calibration/TEditKorr.h"

#include "app/ui/SessionDialogs.h"
#include "calibration/TaKorr.h"
#include "texts/LangText.h"
#include "ui_TEditKorr.h"

namespace sv {

TEditKorr::TEditKorr(int mode, const std::array<std::string, 4>& lines, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TEditKorr>()) {
  ui_->setupUi(this);
  setWindowTitle(RowText(mode == 1 ? 636 : 638));
  const int heads[2][3] = {{619, 941, 942}, {627, 628, 629}};
  QLabel* headLabels[3] = {ui_->lbHead1, ui_->lbHead2, ui_->lbHead3};
  for (int i = 0; i < 3; ++i) {
    const int row = heads[mode == 1 ? 0 : 1][i];
    headLabels[i]->setText(RowText(row));
    headLabels[i]->setVisible(!GetLangText(row).empty());
  }
  QLineEdit* edits[4] = {ui_->edLine1, ui_->edLine2, ui_->edLine3, ui_->edLine4};
  for (std::size_t i = 0; i < 4; ++i) edits[i]->setText(QString::fromStdString(lines[i]));
  ui_->lbHint->setText(RowText(622));
  ui_->pbCancel->setText(RowText(403));
  connect(ui_->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->pbOk, &QPushButton::clicked, this, &QDialog::accept);
  auto check = [this] {
    ui_->pbOk->setVisible(calibration::PlaceLineAccepted(ui_->edLine1->text().toStdString()));
  };
  connect(ui_->edLine1, &QLineEdit::textChanged, this, check);
  check();
}

TEditKorr::~TEditKorr() = default;

std::array<std::string, 4> TEditKorr::Lines() const {
  return {ui_->edLine1->text().toStdString(), ui_->edLine2->text().toStdString(),
          ui_->edLine3->text().toStdString(), ui_->edLine4->text().toStdString()};
}

}  // namespace sv
