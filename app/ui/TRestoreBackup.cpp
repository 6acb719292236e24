#include "app/ui/TRestoreBackup.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/core/FileSigning.h"
#include "history/HistoryBackup.h"
#include "platform/OperatorNotices.h"
#include "platform/TDateTime.h"
#include "texts/LangText.h"

namespace sv {

namespace {

QString Text(int row) {
  return QString::fromStdString(GetLangText(row));
}

// Turns CR LF pairs into the single line feed that Qt's labels and message boxes use.
QString PlainLines(const std::string& s) {
  QString t = QString::fromStdString(s);
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return t;
}

std::filesystem::path ToPath(const QString& s) {
  return std::filesystem::path(s.toStdString());
}

// Tells the operator in message boxes over the dialog.
class DialogNotices final : public OperatorNotices {
 public:
  explicit DialogNotices(QWidget* parent) : parent_(parent) {}
  void Notify(NoticeKind kind, const std::string& caption, const std::string& text) override {
    const QString c = QString::fromStdString(caption);
    const QString t = PlainLines(text);
    if (kind == NoticeKind::Information)
      QMessageBox::information(parent_, c, t);
    else if (kind == NoticeKind::Warning)
      QMessageBox::warning(parent_, c, t);
    else
      QMessageBox::critical(parent_, c, t);
  }
  // Closing the box without choosing also counts as No, since only an explicit Yes is taken as
  // consent.
  Answer Ask(NoticeKind, const std::string& caption, const std::string& text, AnswerChoice,
             Answer) override {
    const auto b =
        QMessageBox::question(parent_, QString::fromStdString(caption), PlainLines(text));
    return b == QMessageBox::Yes ? Answer::Yes : Answer::No;
  }

 private:
  QWidget* parent_;
};

}  // namespace

// Members are initialised in the header's order, where ownNotices_ comes before notices_, so the
// pointer taken from it is already valid. Swapping the two declarations would break this.
TRestoreBackup::TRestoreBackup(const QString& userDir_, QWidget* parent)
    : QDialog(parent),
      userDir(userDir_),
      model_(new QFileSystemModel(this)),
      tvFolders(new QTreeView(this)),
      lbInfo(new QLabel(this)),
      pbRestore(new QPushButton(Text(813), this)),
      pbCancel(new QPushButton(Text(403), this)),
      ownNotices_(std::make_unique<DialogNotices>(this)),
      notices_(ownNotices_.get()) {
  setObjectName(QStringLiteral("TRestoreBackup"));
  setWindowTitle(Text(232));
  tvFolders->setObjectName(QStringLiteral("tvFolders"));
  lbInfo->setObjectName(QStringLiteral("lbInfo"));
  pbRestore->setObjectName(QStringLiteral("pbRestore"));
  pbCancel->setObjectName(QStringLiteral("pbCancel"));

  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QDir::rootPath());
  tvFolders->setModel(model_);
  // Column 0 holds the name; the file model's further columns are hidden.
  for (int c = 1; c < model_->columnCount(); ++c) tvFolders->hideColumn(c);
  tvFolders->header()->hide();
  // Has to follow setModel, which gives the view a new selection model; a connection made earlier
  // would hang on the old one. currentChanged also covers moving with the keyboard.
  connect(tvFolders->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) SelectFolder(model_->filePath(current));
          });

  lbInfo->setWordWrap(true);
  lbInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbInfo->setMinimumWidth(260);
  lbInfo->setFrameShape(QFrame::StyledPanel);
  lbInfo->setMargin(8);

  auto* top = new QHBoxLayout;
  top->addWidget(tvFolders, 3);
  top->addWidget(lbInfo, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pbCancel);
  buttons->addStretch(1);
  buttons->addWidget(pbRestore);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  resize(640, 420);

  connect(pbCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(pbRestore, &QPushButton::clicked, this, &TRestoreBackup::Restore);
  // Start through Show as well, so that panel, button and info_ agree before a folder is selected.
  BackupFolderInfo none;
  none.infoText = GetLangText(817);
  Show(none);
}

// Defined here because the header only forward-declares OperatorNotices, and the unique_ptr needs
// the full type to delete it.
TRestoreBackup::~TRestoreBackup() = default;

void TRestoreBackup::SetTargetChooser(std::function<QString(const QString&)> chooser) {
  chooser_ = std::move(chooser);
}

void TRestoreBackup::SetNotices(OperatorNotices* notices) {
  // Null switches back to the dialog's own message boxes, so notices_ is never null. A passed
  // object must live as long as it is set here.
  notices_ = notices != nullptr ? notices : ownNotices_.get();
}

QString TRestoreBackup::infoText() const {
  return lbInfo->text();
}

void TRestoreBackup::InitDir(const QString& startDir) {
  // An empty name needs its own test, since QDir takes it as the current directory, which would
  // pass as existing.
  if (startDir.isEmpty() || !QDir(startDir).exists()) return;
  const QModelIndex index = model_->index(QDir(startDir).absolutePath());
  if (!index.isValid()) return;
  tvFolders->setCurrentIndex(index);
  tvFolders->scrollTo(index);
  // The tree reports the selection itself; a folder already current is
  // examined again so that the panel shows its present state.
  SelectFolder(QDir(startDir).absolutePath());
}

void TRestoreBackup::SelectFolder(const QString& folder) {
  Show(ExamineBackupFolder(ToPath(folder), FormatSettings::System(), CurrentLanguage()));
}

void TRestoreBackup::Show(const BackupFolderInfo& info) {
  // Kept as a copy for Restore, so what is restored matches what the panel tells.
  info_ = info;
  lbInfo->setText(PlainLines(info.infoText));
  pbRestore->setVisible(info.okVisible);
}

void TRestoreBackup::Restore() {
  if (!info_.okVisible || info_.restoreDir.empty()) return;
  QString target;
  if (chooser_) {
    target = chooser_(userDir);
  } else {
    QFileDialog dialog(this, QStringLiteral("Speicherort für die Wiederherstellung wählen"),
                       userDir, QStringLiteral("Sonvera Protokoll (*.SVM *.svm)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("svm"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      target = dialog.selectedFiles().front();
  }
  if (target.isEmpty()) return;
  const Status done = RestoreBackup(info_, ToPath(target), notices_, CurrentLanguage());
  if (!done.ok()) {
    notices_->Notify(NoticeKind::Error, GetLangText(812), done.error());
    return;
  }
  // The run's history goes beside the restored file before anything signs it.
  if (const auto history = history::RestoreHistoryBackup(info_.restoreDir, ToPath(target));
      !history)
    notices_->Notify(NoticeKind::Warning, GetLangText(812), history.error());
  RestoreFileName = target;
  // Signed as restored; a failure leaves the file as it is and says why.
  if (!keyFolder_.empty()) {
    const FileSigning s = SignFinishedFile(ToPath(target), signing::SignOrigin::Restored,
                                           keyFolder_, CurrentLanguage());
    if (!s.ok) notices_->Notify(NoticeKind::Warning, UnsignedCaption(CurrentLanguage()), s.message);
  }
  pbRestore->setEnabled(false);
  QTimer::singleShot(100, this, &QDialog::accept);
}

}  // namespace sv
