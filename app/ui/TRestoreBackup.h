#pragma once

// The restore dialog: the operator picks a backup folder in a folder tree;
// the panel tells what it holds; "Restore Backup" rebuilds the measurement
// file from the newest backup files and saves it where the operator says.
// The dialog ends with OK only after a successful restore.

#include <QDialog>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>

#include "data/BackupRestore.h"

class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

namespace sv {

class OperatorNotices;

class TRestoreBackup : public QDialog {
  Q_OBJECT

 public:
  // `userDir`: the user data folder (where the save dialog starts).
  // Texts in CurrentLanguage().
  explicit TRestoreBackup(const QString& userDir, QWidget* parent = nullptr);
  ~TRestoreBackup() override;

  // Selects `startDir` in the folder tree when it exists.
  void InitDir(const QString& startDir);
  // The restored measurement file (empty until a restore succeeded).
  QString GetRestoreFile() const { return RestoreFileName; }

  // Examines `folder` as if the operator had selected it.
  void SelectFolder(const QString& folder);
  // What the selected folder holds.
  const BackupFolderInfo& Info() const { return info_; }
  QString infoText() const;

  // Who is asked for the target file: by default a save dialog; returns an
  // empty name for Cancel.
  void SetTargetChooser(std::function<QString(const QString& startDir)> chooser);
  // Where the result is told; by default message boxes. Not owned.
  void SetNotices(OperatorNotices* notices);
  // Where the restored file is signed ("restored after a crash"): the
  // installation key's folder. Unset, it stays unsigned.
  void SetKeyFolder(const std::filesystem::path& folder) { keyFolder_ = folder; }

  // The "Restore Backup" button's action.
  void Restore();

 private:
  void Show(const BackupFolderInfo& info);

  QString userDir;
  QString RestoreFileName;
  BackupFolderInfo info_;
  QFileSystemModel* model_;
  QTreeView* tvFolders;
  QLabel* lbInfo;
  QPushButton* pbRestore;
  QPushButton* pbCancel;
  std::function<QString(const QString&)> chooser_;
  std::unique_ptr<OperatorNotices> ownNotices_;
  OperatorNotices* notices_;
  std::filesystem::path keyFolder_;
};

}  // namespace sv
