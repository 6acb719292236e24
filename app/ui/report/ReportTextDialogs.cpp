#include "app/ui/report/ReportTextDialogs.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/ui/SessionDialogs.h"
#include "data/TDaten.h"
#include "data/TextFieldCheck.h"
#include "texts/LangText.h"

namespace sv {

namespace {

constexpr int kLineChars = 100;
constexpr int kHintLines = 25;
constexpr int kPALines = 8;
constexpr int kPAStoredLines = 6;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

int Lang() {
  return CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
}

QString Hint(const FieldTextCheck& c, int maxChars) {
  return Q(FieldTextHint(c, static_cast<std::size_t>(maxChars), Lang()));
}

// The memo's lines (a trailing empty line from a final line break counts as
// none).
QStringList Lines(const QPlainTextEdit* memo) {
  QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

void ShowRowLimit(QWidget* parent, int rows) {
  auto* box = new QMessageBox(QMessageBox::Information, RowText(794),
                              RowText(795).replace(QStringLiteral("%s"), QString::number(rows)),
                              QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("RowLimitBox"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace

FieldTextValidator::FieldTextValidator(int maxChars, QObject* parent)
    : QValidator(parent), maxChars_(maxChars) {}

QValidator::State FieldTextValidator::validate(QString& input, int&) const {
  const FieldTextCheck c = CheckFieldText(input.toStdString(), static_cast<std::size_t>(maxChars_));
  if (c.problem == FieldTextCheck::Problem::None) return Acceptable;
  emit refused(Hint(c, maxChars_));
  return Invalid;
}

QLineEdit* FieldEdit(int maxChars, QLabel* hintLabel, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  auto* v = new FieldTextValidator(maxChars, e);
  e->setValidator(v);
  if (hintLabel != nullptr) {
    QObject::connect(v, &FieldTextValidator::refused, hintLabel, &QLabel::setText);
    QObject::connect(e, &QLineEdit::textEdited, hintLabel, [hintLabel] { hintLabel->clear(); });
  }
  return e;
}

QString LimitMemo(QPlainTextEdit* memo, int maxLines, int maxChars) {
  QStringList lines = Lines(memo);
  QString hint;
  bool changed = false;
  if (lines.size() > maxLines) {
    lines = lines.mid(0, maxLines);
    changed = true;
  }
  for (QString& line : lines) {
    // Characters the record cannot store are refused, one by one.
    FieldTextCheck c = CheckFieldText(line.toStdString(), static_cast<std::size_t>(maxChars));
    while (c.problem == FieldTextCheck::Problem::NotStorable) {
      hint = Hint(c, maxChars);
      line.remove(Q(c.character));
      changed = true;
      c = CheckFieldText(line.toStdString(), static_cast<std::size_t>(maxChars));
    }
    if (line.size() > maxChars) {
      line.truncate(maxChars);
      changed = true;
    }
  }
  if (changed) {
    const QSignalBlocker block(memo);
    const int pos = memo->textCursor().position();
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(std::min(pos, static_cast<int>(memo->toPlainText().size())));
    memo->setTextCursor(cursor);
  }
  return hint;
}

// ---- Report data -------------------------------------------------------------

TMessProtokollEingabe::TMessProtokollEingabe(QWidget* parent) : QDialog(parent) {
  setWindowTitle(RowText(668));
  resize(601, 475);
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget;
  layout->addWidget(tabs_, 1);
  hint_ = new QLabel;
  hint_->setObjectName(QStringLiteral("hint"));
  hint_->setStyleSheet(QStringLiteral("color: #b00000"));
  QFont boldFont = font();
  boldFont.setBold(true);
  auto label = [&](int entry, bool bold) {
    auto* l = new QLabel(RowText(entry));
    if (bold) l->setFont(boldFont);
    return l;
  };
  auto edit = [&](int max, const char* name) {
    QLineEdit* e = FieldEdit(max, hint_);
    e->setObjectName(QString::fromLatin1(name));
    e->installEventFilter(this);
    return e;
  };

  auto* event = new QWidget;
  auto* eg = new QGridLayout(event);
  edVAName = edit(100, "edVAName");
  edVeranstalter = edit(100, "edVeranstalter");
  edVAOrt1 = edit(100, "edVAOrt1");
  edVAOrt2 = edit(100, "edVAOrt2");
  edVAAnschrift = edit(100, "edVAAnschrift");
  edVAPLZ = edit(6, "edVAPLZ");
  edVAOrt = edit(60, "edVAOrt");
  edVAZeit = edit(60, "edVAZeit");
  eg->addWidget(label(646, false), 0, 0);
  eg->addWidget(edVAName, 0, 1, 1, 2);
  eg->addWidget(label(647, true), 1, 0);
  eg->addWidget(edVeranstalter, 1, 1, 1, 2);
  eg->addWidget(label(648, true), 2, 0);
  eg->addWidget(edVAOrt1, 2, 1, 1, 2);
  eg->addWidget(edVAOrt2, 3, 1, 1, 2);
  eg->addWidget(label(649, true), 4, 0);
  eg->addWidget(edVAAnschrift, 4, 1, 1, 2);
  eg->addWidget(label(650, true), 5, 0);
  eg->addWidget(edVAPLZ, 5, 1);
  eg->addWidget(edVAOrt, 5, 2);
  eg->addWidget(label(651, false), 6, 0);
  eg->addWidget(edVAZeit, 6, 1, 1, 2);
  eg->addWidget(label(652, false), 7, 0, 1, 3);
  mAblauf = new QPlainTextEdit;
  mAblauf->setObjectName(QStringLiteral("mAblauf"));
  mAblauf->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mAblauf->installEventFilter(this);
  eg->addWidget(mAblauf, 8, 0, 1, 3);
  tabs_->addTab(event, RowText(645));

  auto* pa = new QWidget;
  auto* pg = new QGridLayout(pa);
  edMessFA = edit(100, "edMessFA");
  edUnterzeichnung = edit(60, "edUnterzeichnung");
  edPATel = edit(60, "edPATel");
  edPATeam = edit(100, "edPATeam");
  pg->addWidget(label(654, true), 0, 0);
  pg->addWidget(edMessFA, 0, 1);
  pg->addWidget(label(655, true), 1, 0);
  pg->addWidget(edUnterzeichnung, 1, 1);
  pg->addWidget(label(656, false), 2, 0);
  pg->addWidget(edPATel, 2, 1);
  pg->addWidget(label(657, false), 3, 0);
  pg->addWidget(edPATeam, 3, 1);
  pg->addWidget(label(658, false), 4, 0, 1, 2);
  mPA = new QPlainTextEdit;
  mPA->setObjectName(QStringLiteral("mPA"));
  mPA->installEventFilter(this);
  pg->addWidget(mPA, 5, 0, 1, 2);
  tabs_->addTab(pa, RowText(653));

  auto* imp = new QWidget;
  auto* ig = new QHBoxLayout(imp);
  model_ = new QFileSystemModel(this);
  model_->setNameFilters(
      {QStringLiteral("*.svm"), QStringLiteral("*.SVM"), QStringLiteral("*.Svm")});
  model_->setNameFilterDisables(false);
  model_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
  tree_ = new QTreeView;
  tree_->setObjectName(QStringLiteral("tree"));
  tree_->setModel(model_);
  for (int c = 1; c < model_->columnCount(); ++c) tree_->hideColumn(c);
  tree_->header()->hide();
  tree_->setMinimumSize(309, 338);
  ig->addWidget(tree_, 1);
  auto* right = new QVBoxLayout;
  auto* kinds = new QGroupBox(RowText(662));
  auto* kl = new QVBoxLayout(kinds);
  kind_ = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(RowText(663 + i));
    kind_->addButton(r, i);
    kl->addWidget(r);
  }
  kind_->button(0)->setChecked(true);
  right->addWidget(kinds);
  preview_ = new QLabel;
  preview_->setObjectName(QStringLiteral("preview"));
  preview_->setWordWrap(true);
  preview_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  preview_->setMinimumSize(241, 212);
  preview_->setMargin(5);
  right->addWidget(preview_, 1);
  import_ = new QPushButton(RowText(661));
  import_->setObjectName(QStringLiteral("pbImport"));
  import_->hide();
  right->addWidget(import_);
  ig->addLayout(right);
  tabs_->addTab(imp, RowText(660));
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TMessProtokollEingabe::UpdatePreview);
  connect(kind_, &QButtonGroup::idClicked, this, &TMessProtokollEingabe::UpdatePreview);
  connect(import_, &QPushButton::clicked, this, &TMessProtokollEingabe::StartImport);

  layout->addWidget(hint_);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(RowText(403));
  cancel->setObjectName(QStringLiteral("pbCancel"));
  auto* apply = new QPushButton(RowText(427));
  apply->setObjectName(QStringLiteral("pbApply"));
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(apply);
  layout->addLayout(buttons);
  layout->addWidget(label(659, true));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply, &QPushButton::clicked, this, &QDialog::accept);

  // The memo limits, on every change.
  connect(mAblauf, &QPlainTextEdit::textChanged, this, [this] {
    if (limiting_) return;
    limiting_ = true;
    const bool tooMany = Lines(mAblauf).size() > kHintLines;
    const QString h = LimitMemo(mAblauf, kHintLines, kLineChars);
    if (!h.isEmpty()) hint_->setText(h);
    if (tooMany) ShowRowLimit(this, kHintLines);
    limiting_ = false;
  });
  connect(mPA, &QPlainTextEdit::textChanged, this, [this] {
    if (limiting_) return;
    limiting_ = true;
    const bool tooMany = Lines(mPA).size() > kPALines;
    const QString h = LimitMemo(mPA, kPALines, kLineChars);
    if (!h.isEmpty()) hint_->setText(h);
    if (tooMany) ShowRowLimit(this, kPALines);
    limiting_ = false;
  });
  SetImportRoot(QDir::homePath());
}

void TMessProtokollEingabe::FillPA(const TDaten& d) {
  edPATeam->setText(Q(d.GetPATeam()));
  edMessFA->setText(Q(d.GetMessFirma()));
  edPATel->setText(Q(d.GetPAKontakt()));
  edUnterzeichnung->setText(Q(d.GetUnterzeichner()));
  QStringList lines;
  for (int i = 0; i < kPALines; ++i) {
    const std::string t = d.GetPAText(i);
    if (!t.empty()) lines << Q(t);
  }
  mPA->setPlainText(lines.join(QLatin1Char('\n')));
}

void TMessProtokollEingabe::FillEvent(const TDaten& d) {
  edVeranstalter->setText(Q(d.GetVeranstalter()));
  edVAOrt1->setText(Q(d.GetLocationText(0)));
  edVAOrt2->setText(Q(d.GetLocationText(1)));
  edVAOrt->setText(Q(d.GetORT()));
  edVAPLZ->setText(Q(d.GetPLZ()));
  edVAAnschrift->setText(Q(d.GetAdresse()));
  edVAName->setText(Q(d.GetVeranstaltung()));
  edVAZeit->setText(Q(d.GetZeitraum()));
}

void TMessProtokollEingabe::setData(const TDaten& record) {
  FillPA(record);
  FillEvent(record);
  // All 25 hint lines, empty ones included.
  QStringList lines;
  for (int i = 0; i < kHintLines; ++i) lines << Q(record.GetHinweisText(i));
  while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  mAblauf->setPlainText(lines.join(QLatin1Char('\n')));
}

void TMessProtokollEingabe::Store(TDaten& record) const {
  record.SetVeranstaltung(edVAName->text().toStdString());
  record.SetVeranstalter(edVeranstalter->text().toStdString());
  record.SetLocationText(edVAOrt1->text().toStdString(), 0);
  record.SetLocationText(edVAOrt2->text().toStdString(), 1);
  record.SetAdresse(edVAAnschrift->text().toStdString());
  record.SetPLZ(edVAPLZ->text().toStdString());
  record.SetORT(edVAOrt->text().toStdString());
  record.SetZeitraum(edVAZeit->text().toStdString());
  record.SetMessFirma(edMessFA->text().toStdString());
  record.SetUnterzeichner(edUnterzeichnung->text().toStdString());
  record.SetPAKontakt(edPATel->text().toStdString());
  record.SetPATeam(edPATeam->text().toStdString());
  const QStringList hints = Lines(mAblauf);
  for (int i = 0; i < kHintLines; ++i)
    record.SetHinweisText(i < hints.size() ? hints[i].toStdString() : std::string(), i);
  // The protocol shows six sound-system lines; the record's last two stay.
  const QStringList pa = Lines(mPA);
  for (int i = 0; i < kPAStoredLines; ++i)
    record.SetPAText(i < pa.size() ? pa[i].toStdString() : std::string(), i);
}

void TMessProtokollEingabe::ShowPage(int page) {
  tabs_->setCurrentIndex(page);
}
int TMessProtokollEingabe::Page() const {
  return tabs_->currentIndex();
}

void TMessProtokollEingabe::SetImportRoot(const QString& folder) {
  tree_->setRootIndex(model_->setRootPath(folder));
}

void TMessProtokollEingabe::SelectImportFile(const QString& file) {
  const QModelIndex index = model_->index(file);
  tree_->setCurrentIndex(index);
  UpdatePreview();
}

void TMessProtokollEingabe::SetImportKind(int kind) {
  kind_->button(kind)->setChecked(true);
  UpdatePreview();
}

QString TMessProtokollEingabe::SelectedPath() const {
  const QModelIndex index = tree_->currentIndex();
  return index.isValid() ? model_->filePath(index) : QString();
}

bool TMessProtokollEingabe::ImportOffered() const {
  return !import_->isHidden();
}

void TMessProtokollEingabe::UpdatePreview() {
  const QString path = SelectedPath();
  const QFileInfo info(path);
  if (!path.isEmpty() && info.isFile() &&
      info.suffix().compare(QStringLiteral("svm"), Qt::CaseInsensitive) == 0) {
    // Only the header; an unreadable file gives the texts of a fresh record.
    TDaten d;
    d.LoadFromFile(path.toStdString(), true);
    const FormatSettings fs = FormatSettings::System();
    const QString br = QStringLiteral("\r\n");
    QString t = info.fileName() + br;
    t += Q(d.GetVeranstaltung()) + br + RowText(666) + Q(FormatDateTime(d.GetStartTime(), fs)) +
         br + br;
    const int kind = kind_->checkedId();
    if (kind == 1 || kind == 2) {
      t += Q(d.GetLocationText(0)) + br;
      for (const std::string& s : {d.GetLocationText(1), d.GetAdresse()})
        if (!s.empty()) t += Q(s) + br;
      t += Q(d.GetPLZ()) + QLatin1Char(' ') + Q(d.GetORT()) + br + br;
    }
    if (kind == 0 || kind == 2) {
      t += Q(d.GetPAText(0)) + br;
      for (const std::string& s :
           {d.GetPAText(1), d.GetPAText(2), d.GetPAText(3), d.GetPAKontakt()})
        if (!s.empty()) t += Q(s) + br;
    }
    display_text_ = t;
    import_->show();
  } else {
    display_text_ = RowText(667);
    import_->hide();
  }
  preview_->setText(QString(display_text_).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  preview_->setStyleSheet(display_text_.isEmpty() ? QString()
                                                  : QStringLiteral("border: 1px solid black"));
}

void TMessProtokollEingabe::StartImport() {
  const QString path = SelectedPath();
  if (!QFileInfo(path).isFile() || import_->isHidden()) return;
  TDaten d;
  d.LoadFromFile(path.toStdString(), true);
  const int kind = kind_->checkedId();
  if (kind == 0 || kind == 2) FillPA(d);
  if (kind == 1 || kind == 2) {
    FillEvent(d);
    QStringList lines;
    for (int i = 0; i < kHintLines; ++i) {
      const std::string t = d.GetHinweisText(i);
      if (!t.empty()) lines << Q(t);
    }
    mAblauf->setPlainText(lines.join(QLatin1Char('\n')));
  }
  ShowPage(kind == 0 ? 1 : 0);
}

bool TMessProtokollEingabe::eventFilter(QObject* o, QEvent* e) {
  // Enter anywhere, the memos included, applies; Escape cancels.
  if (e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TMessProtokollEingabe::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

// ---- Hints editor ------------------------------------------------------------

THinweise::THinweise(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("THinweise"));
  setWindowTitle(RowText(670));
  resize(675, 249);
  auto* layout = new QVBoxLayout(this);
  memo_ = new QPlainTextEdit;
  memo_->setObjectName(QStringLiteral("memo"));
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(memo_, 1);
  hint_ = new QLabel;
  hint_->setStyleSheet(QStringLiteral("color: #b00000"));
  layout->addWidget(hint_);
  auto* panel = new QHBoxLayout;
  auto* cancel = new QPushButton(RowText(403));
  cancel->setObjectName(QStringLiteral("pbCancel"));
  auto* apply = new QPushButton(RowText(427));
  apply->setObjectName(QStringLiteral("pbApply"));
  notice_ = new QLabel(RowText(669));
  notice_->setObjectName(QStringLiteral("notice"));
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setStyleSheet(QStringLiteral("border: 1px solid red"));
  notice_->setFixedSize(339, 42);
  notice_->hide();
  panel->addWidget(cancel);
  panel->addStretch();
  panel->addWidget(notice_);
  panel->addStretch();
  panel->addWidget(apply);
  layout->addLayout(panel);
  connect(apply, &QPushButton::clicked, this, &THinweise::applied);
  connect(cancel, &QPushButton::clicked, this, &THinweise::cancelled);
  connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
    if (filling_) return;
    filling_ = true;
    notice_->setVisible(Lines(memo_).size() > kHintLines - 1);
    const QString h = LimitMemo(memo_, kHintLines, kLineChars);
    if (!h.isEmpty()) hint_->setText(h);
    new_ = true;
    filling_ = false;
  });
}

void THinweise::Fill(const TDaten& record) {
  filling_ = true;
  QStringList lines;
  for (int i = 0; i < kHintLines; ++i) {
    const std::string t = record.GetHinweisText(i);
    if (!t.empty()) lines << Q(t);
  }
  memo_->setPlainText(lines.join(QLatin1Char('\n')));
  notice_->setVisible(lines.size() > kHintLines - 1);
  new_ = false;
  filling_ = false;
}

void THinweise::StoreInto(TDaten& record) const {
  const QStringList lines = Lines(memo_);
  for (int i = 0; i < kHintLines; ++i)
    record.SetHinweisText(i < lines.size() ? lines[i].toStdString() : std::string(), i);
}

bool THinweise::NoticeShown() const {
  return !notice_->isHidden();
}

void THinweise::closeEvent(QCloseEvent* e) {
  e->ignore();
  hide();
  emit cancelled();
}

void THinweise::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    emit cancelled();
    return;
  }
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !memo_->hasFocus()) {
    emit applied();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace sv
