#include "app/ui/report/TMessProtokollEingabe.h"

#include <QAbstractFileIconProvider>
#include <QButtonGroup>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "app/ui/SessionDialogs.h"
#include "app/ui/SvDrawing.h"
#include "app/ui/report/FieldTextEdit.h"
#include "data/TDaten.h"
#include "texts/LangText.h"
#include "ui_TMessProtokollEingabe.h"

namespace sv {

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

class NoIcons final : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType) const override { return {}; }
  QIcon icon(const QFileInfo&) const override { return {}; }
};

void ShowRowLimit(QWidget* parent, std::size_t rows) {
  auto* box = new QMessageBox(QMessageBox::Information, RowText(794),
                              RowText(795).replace(QStringLiteral("%s"), QString::number(rows)),
                              QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("RowLimitBox"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace

TMessProtokollEingabe::TMessProtokollEingabe(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TMessProtokollEingabe>()) {
  ui_->setupUi(this);
  setFixedSize(601, 475);
  setWindowTitle(RowText(668));
  ui_->pcPages->setTabText(0, RowText(645));
  ui_->pcPages->setTabText(1, RowText(653));
  ui_->pcPages->setTabText(2, RowText(660));
  const std::pair<QLabel*, int> labels[] = {
      {ui_->lVAName, 646},      {ui_->lVeranstalter, 647}, {ui_->lVAOrt1, 648},
      {ui_->lVAAnschrift, 649}, {ui_->lVAPLZ, 650},        {ui_->lVAZeit, 651},
      {ui_->lAblauf, 652},      {ui_->lMessFA, 654},       {ui_->lUnterzeichnung, 655},
      {ui_->lPATel, 656},       {ui_->lPATeam, 657},       {ui_->lPA, 658},
      {ui_->lRequired, 659}};
  for (const auto& [label, entry] : labels) label->setText(RowText(entry));
  ui_->pbCancel->SetCaption(RowText(403));
  ui_->pbApply->SetCaption(RowText(427));
  ui_->lHint->setStyleSheet(QStringLiteral("color: #b00000"));

  // Every header field takes what its record field can store.
  for (const ReportFieldLimit& f : kReportFieldLimits) {
    auto* edit = findChild<QLineEdit*>(QString::fromLatin1(f.objectName));
    LimitFieldText(edit, static_cast<int>(f.maxChars), ui_->lHint);
    edit->installEventFilter(this);
  }
  ui_->mAblauf->installEventFilter(this);
  ui_->mPA->installEventFilter(this);
  connect(ui_->mAblauf, &QPlainTextEdit::textChanged, this,
          [this] { LimitMemo(ui_->mAblauf, kHintLines); });
  connect(ui_->mPA, &QPlainTextEdit::textChanged, this, [this] { LimitMemo(ui_->mPA, kPALines); });

  // The import page: folders and measurement files.
  model_ = new QFileSystemModel(this);
  model_->setNameFilters(
      {QStringLiteral("*.svm"), QStringLiteral("*.SVM"), QStringLiteral("*.Svm")});
  model_->setNameFilterDisables(false);
  model_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
  ui_->tvFiles->setModel(model_);
  for (int c = 1; c < model_->columnCount(); ++c) ui_->tvFiles->hideColumn(c);
  ui_->rgImport->setTitle(RowText(662));
  kind_ = new QButtonGroup(this);
  QRadioButton* const kinds[3] = {ui_->rbImport0, ui_->rbImport1, ui_->rbImport2};
  for (int i = 0; i < 3; ++i) {
    kinds[i]->setText(RowText(663 + i));
    kind_->addButton(kinds[i], i);
  }
  ui_->pPreview->setBackgroundRole(QPalette::Button);
  ui_->pbImport->SetCaption(RowText(661));
  ui_->pbImport->hide();
  connect(ui_->tvFiles->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TMessProtokollEingabe::UpdatePreview);
  connect(kind_, &QButtonGroup::idClicked, this, &TMessProtokollEingabe::UpdatePreview);
  connect(ui_->pbImport, &TPaintButton::clicked, this, &TMessProtokollEingabe::StartImport);

  connect(ui_->pbCancel, &TPaintButton::clicked, this, &QDialog::reject);
  connect(ui_->pbApply, &TPaintButton::clicked, this, &QDialog::accept);
  SetImportRoot(QDir::homePath());
  UpdatePreview();
}

TMessProtokollEingabe::~TMessProtokollEingabe() = default;

void TMessProtokollEingabe::LimitMemo(QPlainTextEdit* memo, std::size_t maxLines) {
  if (limiting_) return;
  limiting_ = true;
  bool tooMany = false;
  const QString hint = KeepMemoWithinLimits(memo, maxLines, kMemoLineChars, &tooMany);
  if (!hint.isEmpty()) ui_->lHint->setText(hint);
  if (tooMany) ShowRowLimit(this, maxLines);
  limiting_ = false;
}

void TMessProtokollEingabe::setData(const TDaten& record) {
  Fill(ReadReportTexts(record));
}

void TMessProtokollEingabe::Fill(const ReportTexts& t) {
  for (const ReportFieldLimit& f : kReportFieldLimits)
    findChild<QLineEdit*>(QString::fromLatin1(f.objectName))->setText(Q(t.*f.text));
  ShowMemoLines(ui_->mAblauf, t.ablauf);
  ShowMemoLines(ui_->mPA, t.pa);
}

ReportTexts TMessProtokollEingabe::Texts() const {
  ReportTexts t;
  for (const ReportFieldLimit& f : kReportFieldLimits)
    t.*f.text = findChild<QLineEdit*>(QString::fromLatin1(f.objectName))->text().toStdString();
  t.ablauf = MemoLines(ui_->mAblauf);
  t.pa = MemoLines(ui_->mPA);
  return t;
}

void TMessProtokollEingabe::ShowPage(int page) {
  ui_->pcPages->setCurrentIndex(page);
}
int TMessProtokollEingabe::Page() const {
  return ui_->pcPages->currentIndex();
}

void TMessProtokollEingabe::SetImportRoot(const QString& folder, bool icons) {
  // Without the system's icons (a slow machine) the tree shows none.
  static const NoIcons kNoIcons;
  if (!icons) model_->setIconProvider(const_cast<NoIcons*>(&kNoIcons));
  ui_->tvFiles->setRootIndex(model_->setRootPath(folder));
}

void TMessProtokollEingabe::SelectImportFile(const QString& file) {
  const QModelIndex index = model_->index(file);
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) ui_->tvFiles->expand(up);
  ui_->tvFiles->setCurrentIndex(index);
  ui_->tvFiles->scrollTo(index);
  UpdatePreview();
}

void TMessProtokollEingabe::SetImportKind(ImportKind kind) {
  kind_->button(static_cast<int>(kind))->setChecked(true);
  UpdatePreview();
}

ImportKind TMessProtokollEingabe::Kind() const {
  return static_cast<ImportKind>(std::max(0, kind_->checkedId()));
}

QString TMessProtokollEingabe::SelectedPath() const {
  const QModelIndex index = ui_->tvFiles->currentIndex();
  return index.isValid() ? model_->filePath(index) : QString();
}

bool TMessProtokollEingabe::ImportOffered() const {
  return !ui_->pbImport->isHidden();
}

void TMessProtokollEingabe::UpdatePreview() {
  const QString path = SelectedPath();
  const QFileInfo info(path);
  if (IsImportFile(path.toStdString(), info.isFile())) {
    // Only the header; an unreadable file gives the texts of a fresh record.
    TDaten d;
    (void)d.LoadFromFile(path.toStdString(), true);
    display_text_ = Q(ImportPreview(info.fileName().toStdString(), d, Kind(),
                                    FormatSettings::System(), CurrentLanguage()));
    ui_->pbImport->show();
  } else {
    display_text_ = RowText(667);
    ui_->pbImport->hide();
  }
  ui_->pPreview->setText(
      QString(display_text_).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  ui_->pPreview->setStyleSheet(display_text_.isEmpty() ? QString()
                                                       : QStringLiteral("border: 1px solid black"));
}

void TMessProtokollEingabe::StartImport() {
  const QString path = SelectedPath();
  if (!QFileInfo(path).isFile() || ui_->pbImport->isHidden()) return;
  // An unreadable file imports the texts of a fresh record, as its preview showed.
  TDaten d;
  (void)d.LoadFromFile(path.toStdString(), true);
  ReportTexts t = Texts();
  ImportReportTexts(d, Kind(), t);
  Fill(t);
  ShowPage(ImportPage(Kind()));
}

bool TMessProtokollEingabe::eventFilter(QObject* o, QEvent* e) {
  // Enter anywhere, the memos included, applies.
  if (e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ui_->pbApply->click();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TMessProtokollEingabe::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    ui_->pbApply->click();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    ui_->pbCancel->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace sv
