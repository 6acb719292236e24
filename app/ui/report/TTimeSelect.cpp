#include "app/ui/report/TTimeSelect.h"

#include <QKeyEvent>
#include <QTime>

#include "app/ui/SessionDialogs.h"
#include "app/ui/SvDrawing.h"
#include "report/ViewerRules.h"
#include "ui_TTimeSelect.h"

namespace sv {

namespace {
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

TTimeSelect::TTimeSelect(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TTimeSelect>()) {
  ui_->setupUi(this);
  setWindowTitle(RowText(683));
  ui_->pbCancel->SetCaption(RowText(403));
  ui_->pbSearch->SetCaption(RowText(684));
  connect(ui_->pbCancel, &TPaintButton::clicked, this, &QDialog::reject);
  connect(ui_->pbSearch, &TPaintButton::clicked, this, &QDialog::accept);
  connect(ui_->tpTime, &QTimeEdit::timeChanged, this, &TTimeSelect::Changed);
  connect(ui_->cbDate, &QComboBox::currentIndexChanged, this, &TTimeSelect::Changed);
  ui_->cbDate->hide();
}

TTimeSelect::~TTimeSelect() = default;

void TTimeSelect::keyPressEvent(QKeyEvent* e) {
  // The drawn buttons take no focus: Enter searches, Escape cancels, from
  // the date list and the time picker alike.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    ui_->pbSearch->click();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    ui_->pbCancel->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool TTimeSelect::DateListShown() const {
  return !ui_->cbDate->isHidden();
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
  ui_->cbDate->clear();
  const std::vector<TDateTime> days = TimeSelectDays(startZeit, endZeit);
  for (std::size_t i = 0; i < days.size(); ++i)
    ui_->cbDate->addItem(Q(FormatShortDate(days[i], fs)), static_cast<int>(i));
  refreshing_ = false;
  ui_->cbDate->setVisible(!days.empty());
  ui_->lDate->setVisible(days.empty());
  if (!days.empty()) ui_->cbDate->setCurrentIndex(0);
  Refresh();
}

void TTimeSelect::Refresh() {
  const FormatSettings fs = FormatSettings::System();
  refreshing_ = true;
  const TimeParts t = DecodeTime(timeLatch_);
  ui_->tpTime->setTime(QTime(t.hour, t.minute, t.second));
  refreshing_ = false;
  ui_->lDate->setText(Q(FormatShortDate(timeLatch_, fs)));
  ui_->lInfo1->setText(Q(FormatDateTime(startTimeLatch_, fs)) + RowText(40));
  ui_->lInfo2->setText(Q(FormatDateTime(endTimeLatch_, fs)) + RowText(64));
}

void TTimeSelect::Changed() {
  if (refreshing_) return;
  const QTime q = ui_->tpTime->time();
  const int day = DateListShown() ? ui_->cbDate->currentData().toInt() : 0;
  const TDateTime t = TimeSelectChoice(startTimeLatch_, endTimeLatch_, day,
                                       EncodeTime(q.hour(), q.minute(), q.second(), 0));
  timeLatch_ = t;
  refreshing_ = true;
  const TimeParts p = DecodeTime(t);
  ui_->tpTime->setTime(QTime(p.hour, p.minute, p.second));
  refreshing_ = false;
}

}  // namespace sv
