#pragma once

// The basic settings: how many microphones are used and how the two level
// meters are assigned to them. Small, modal and always on top; the creator
// fills it and reads it back only on OK.

#include <QDialog>
#include <memory>

#include "settings/BasicSettingsRules.h"

namespace Ui {
class TGrundeinstellung;
}

class QButtonGroup;
class QRadioButton;

namespace sv {

class TGrundeinstellung : public QDialog {
  Q_OBJECT

 public:
  explicit TGrundeinstellung(QWidget* parent = nullptr);
  ~TGrundeinstellung() override;

  void SetMikroanzahl(int neueMikroAnzahl, bool userSelectEnabled);
  int GetMikroanzahl() const { return model_.GetMikroanzahl(); }
  void setVuAssign(int neuesVuAssign);
  int GetVuAssign() const { return model_.GetVuAssign(); }
  const BasicSettingsModel& Model() const { return model_; }

  void ApplyLanguage();

 private:
  void Show();

  std::unique_ptr<Ui::TGrundeinstellung> ui_;
  BasicSettingsModel model_;
  QButtonGroup* micButtons_;
  QButtonGroup* vuButtons_;
  QRadioButton* micItems_[2];
  QRadioButton* vuItems_[3];
};

}  // namespace sv
