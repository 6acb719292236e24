#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "data/ReportTexts.h"

namespace Ui {
class TMessProtokollEingabe;
}

class QFileSystemModel;
class QButtonGroup;
class QKeyEvent;
class QPlainTextEdit;

namespace sv {

class TDaten;

// The report data: the event, the sound system and the import of both from
// an earlier measurement file. The creator fills it (setData or Fill) and
// reads the texts back on OK (Texts); nothing is stored before.
class TMessProtokollEingabe : public QDialog {
  Q_OBJECT

 public:
  explicit TMessProtokollEingabe(QWidget* parent = nullptr);
  ~TMessProtokollEingabe() override;

  // Fills both pages from `record`.
  void setData(const TDaten& record);
  void Fill(const ReportTexts& texts);
  // What the pages show now.
  ReportTexts Texts() const;

  void ShowPage(int page);
  int Page() const;
  // The import page: the tree's root (with or without the system's icons)
  // and the file or folder selected, its folders opened.
  void SetImportRoot(const QString& folder, bool icons = true);
  void SelectImportFile(const QString& file);
  void SetImportKind(ImportKind kind);
  void StartImport();
  QString PreviewText() const { return display_text_; }
  bool ImportOffered() const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void UpdatePreview();
  QString SelectedPath() const;
  ImportKind Kind() const;
  void LimitMemo(QPlainTextEdit* memo, std::size_t maxLines);

  std::unique_ptr<Ui::TMessProtokollEingabe> ui_;
  QFileSystemModel* model_ = nullptr;
  QButtonGroup* kind_ = nullptr;
  QString display_text_;
  bool limiting_ = false;
};

}  // namespace sv
