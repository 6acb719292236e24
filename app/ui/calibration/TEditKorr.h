#pragma once

#include <QDialog>
#include <array>
#include <memory>
#include <string>

namespace Ui {
class TEditKorr;
}

namespace sv {

// The place-description editor (a Designer form, not modal): four lines of
// up to 80 characters of the loudest point (`mode` 1) or of the measuring
// position (2). OK is offered once the first line has more than five
// characters; the creator reads the lines back on OK.
class TEditKorr final : public QDialog {
  Q_OBJECT

 public:
  TEditKorr(int mode, const std::array<std::string, 4>& lines, QWidget* parent);
  ~TEditKorr() override;
  std::array<std::string, 4> Lines() const;

 private:
  std::unique_ptr<Ui::TEditKorr> ui_;
};

}  // namespace sv
