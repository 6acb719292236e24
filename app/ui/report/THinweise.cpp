#include "app/ui/report/THinweise.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include "app/ui/ProgramFonts.h"
#include "app/ui/SessionDialogs.h"
#include "app/ui/SvDrawing.h"
#include "app/ui/report/FieldTextEdit.h"
#include "data/ReportTexts.h"
#include "ui_THinweise.h"

namespace sv {

THinweise::THinweise(QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::THinweise>()) {
  ui_->setupUi(this);
  setWindowTitle(RowText(670));
  resize(675, 249);
  ui_->pbCancel->SetCaption(RowText(403));
  ui_->pbApply->SetCaption(RowText(427));
  ui_->lHint->setStyleSheet(QStringLiteral("color: #b00000"));
  ui_->lNotice->setText(RowText(669));
  ui_->lNotice->setFont(QFont(ResolveFontFamily(QStringLiteral("Arial")), 10));
  ui_->lNotice->setBackgroundRole(QPalette::Button);
  ui_->lNotice->setStyleSheet(QStringLiteral("border: 1px solid red"));
  ui_->lNotice->hide();
  connect(ui_->pbApply, &TPaintButton::clicked, this, &THinweise::applied);
  connect(ui_->pbCancel, &TPaintButton::clicked, this, &THinweise::cancelled);
  connect(ui_->mHinweise, &QPlainTextEdit::textChanged, this, &THinweise::MemoChanged);
  // With the button panel focused, Enter applies: "Apply" shows it with an
  // inner frame.
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                        [this] { ui_->pbApply->SetFocusFrame(OnOk()); });
}

THinweise::~THinweise() {
  // The children's focus changes while they go must not reach a half-gone
  // editor.
  disconnect(focusWatch_);
}

QPlainTextEdit* THinweise::Memo() const {
  return ui_->mHinweise;
}

void THinweise::MemoChanged() {
  if (filling_) return;
  filling_ = true;
  ui_->lNotice->setVisible(MemoLines(ui_->mHinweise).size() > kHintLines - 1);
  const QString hint = KeepMemoWithinLimits(ui_->mHinweise, kHintLines, kMemoLineChars);
  if (!hint.isEmpty()) ui_->lHint->setText(hint);
  new_ = true;
  filling_ = false;
}

void THinweise::Fill(const std::vector<std::string>& lines) {
  filling_ = true;
  ShowMemoLines(ui_->mHinweise, lines);
  ui_->lNotice->setVisible(lines.size() > kHintLines - 1);
  new_ = false;
  filling_ = false;
}

std::vector<std::string> THinweise::Lines() const {
  return MemoLines(ui_->mHinweise);
}

bool THinweise::NoticeShown() const {
  return !ui_->lNotice->isHidden();
}

bool THinweise::OnOk() const {
  const QWidget* f = focusWidget();
  return f != nullptr && (f == ui_->pButtons || ui_->pButtons->isAncestorOf(f));
}

void THinweise::closeEvent(QCloseEvent* e) {
  // The close box is Cancel; the owner releases the editor. (While the
  // program ends, the editor goes with its window and tells nobody.)
  e->ignore();
  hide();
  emit cancelled();
}

void THinweise::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    ui_->pbCancel->click();
    return;
  }
  // Enter applies only from the button panel; in the memo it is a new line.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && OnOk()) {
    ui_->pbApply->click();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace sv
