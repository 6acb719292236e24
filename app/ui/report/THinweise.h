#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class THinweise;
}

class QCloseEvent;
class QKeyEvent;
class QPlainTextEdit;

namespace sv {

// The hints editor: the 25 lines of the event description, usable while a
// run records. Not modal; Apply and Cancel go to the owner as signals (the
// main window posts its command codes for them).
class THinweise : public QWidget {
  Q_OBJECT

 public:
  explicit THinweise(QWidget* parent = nullptr);
  ~THinweise() override;

  // Shows `lines` (the record's non-empty hint lines); not a change.
  void Fill(const std::vector<std::string>& lines);
  // The memo's lines, to store as hint lines 0 ... 24.
  std::vector<std::string> Lines() const;
  bool IsChanged() const { return new_; }
  QPlainTextEdit* Memo() const;
  bool NoticeShown() const;

 signals:
  void applied();
  void cancelled();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void MemoChanged();
  bool OnOk() const;

  std::unique_ptr<Ui::THinweise> ui_;
  QMetaObject::Connection focusWatch_;
  bool new_ = false;
  bool filling_ = false;
};

}  // namespace sv
