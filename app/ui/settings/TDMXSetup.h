#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TDMXSetup;
}

namespace sv {

class TDMXData;

// The channel set of one state (0 normal, 1 warning, 2 over the limit),
// edited in place in the Art-Net data, so the lights show every change at
// once. The opener keeps a backup and puts it back unless "Apply" closed
// the dialog (RunDmxSetup).
class TDMXSetup : public QDialog {
  Q_OBJECT

 public:
  TDMXSetup(TDMXData& dmx, int mode, QWidget* parent = nullptr);
  ~TDMXSetup() override;

  int Selected() const;
  void Select(int channel);
  int PageStart() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void SetValue(int value);
  void Show();
  void ShowMenu(const QPoint& at);

  std::unique_ptr<Ui::TDMXSetup> ui_;
  TDMXData& dmx_;
  int mode_;
};

// BackItUp(1), preview of the set, the dialog at `at` (moved onto the
// screen); Cancel or the close box restores backup 1; then live output.
// True when the changes were kept.
bool RunDmxSetup(TDMXData& dmx, int mode, QWidget* parent, const QPoint& at);

}  // namespace sv
