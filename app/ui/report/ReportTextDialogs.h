#pragma once

#include <QDialog>
#include <QString>
#include <QValidator>
#include <QWidget>

class QButtonGroup;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace sv {

class TDaten;

// Refuses, as the operator types, what a header field cannot store: a
// character outside Windows-1252 or more characters than the field holds.
// The reason goes out as `refused` so the dialog can show it.
class FieldTextValidator : public QValidator {
  Q_OBJECT

 public:
  FieldTextValidator(int maxChars, QObject* parent);
  State validate(QString& input, int& pos) const override;

 signals:
  void refused(const QString& hint) const;

 private:
  int maxChars_;
};

// A line edit for one header field.
QLineEdit* FieldEdit(int maxChars, QLabel* hintLabel, QWidget* parent = nullptr);

// Keeps a memo within `maxLines` lines of at most `maxChars` characters of
// Windows-1252; returns the hint when something was refused or cut, or an
// empty text. `lineLimitMessage` is called once when lines were dropped.
QString LimitMemo(QPlainTextEdit* memo, int maxLines, int maxChars);

// The report data: the event, the sound system and the import of both from
// an earlier measurement file. Changes nothing until the caller stores it.
class TMessProtokollEingabe : public QDialog {
  Q_OBJECT

 public:
  explicit TMessProtokollEingabe(QWidget* parent = nullptr);
  // Fills both pages from `record`.
  void setData(const TDaten& record);
  // Writes every text into `record` (OK).
  void Store(TDaten& record) const;
  void ShowPage(int page);
  int Page() const;
  // The import page: the folder shown first, the file selected.
  void SetImportRoot(const QString& folder);
  void SelectImportFile(const QString& file);
  // 0 sound system, 1 event, 2 all.
  void SetImportKind(int kind);
  void StartImport();
  QString PreviewText() const { return display_text_; }
  bool ImportOffered() const;

  QLineEdit *edVAName, *edVeranstalter, *edVAOrt1, *edVAOrt2, *edVAAnschrift, *edVAPLZ, *edVAOrt,
      *edVAZeit, *edMessFA, *edUnterzeichnung, *edPATel, *edPATeam;
  QPlainTextEdit *mAblauf, *mPA;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void FillPA(const TDaten& d);
  void FillEvent(const TDaten& d);
  void UpdatePreview();
  QString SelectedPath() const;

  QTabWidget* tabs_ = nullptr;
  QLabel* hint_ = nullptr;
  QTreeView* tree_ = nullptr;
  QFileSystemModel* model_ = nullptr;
  QButtonGroup* kind_ = nullptr;
  QLabel* preview_ = nullptr;
  QPushButton* import_ = nullptr;
  QString display_text_;
  bool limiting_ = false;
};

// The hints editor: the 25 lines of the event description, usable while a
// run records. Apply and Cancel go to the owner as signals.
class THinweise : public QWidget {
  Q_OBJECT

 public:
  explicit THinweise(QWidget* parent = nullptr);
  // Fills the memo with the record's non-empty hint lines.
  void Fill(const TDaten& record);
  // Hint lines 0 ... 24 get the memo's lines, missing ones empty.
  void StoreInto(TDaten& record) const;
  bool IsChanged() const { return new_; }
  QPlainTextEdit* Memo() const { return memo_; }
  bool NoticeShown() const;

 signals:
  void applied();
  void cancelled();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QPlainTextEdit* memo_ = nullptr;
  QLabel* notice_ = nullptr;
  QLabel* hint_ = nullptr;
  bool new_ = false;
  bool filling_ = false;
};

}  // namespace sv
