#pragma once

#include <QDialog>
#include <memory>

#include "platform/TDateTime.h"

namespace Ui {
class TTimeSelect;
}

namespace sv {

// Picks a point in time within a measurement: a date list (or a date label
// when the measurement lies within one day) and a time of day, kept within
// the measurement (report/ViewerRules.h).
class TTimeSelect : public QDialog {
  Q_OBJECT

 public:
  explicit TTimeSelect(QWidget* parent = nullptr);
  ~TTimeSelect() override;

  void SetTimeLatch(TDateTime newTime);
  void setZeiten(TDateTime startZeit, TDateTime endZeit);
  TDateTime GetTimeLatch() const { return timeLatch_; }
  bool DateListShown() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Refresh();
  void Changed();

  std::unique_ptr<Ui::TTimeSelect> ui_;
  TDateTime oldTime_ = 0, timeLatch_ = 0, endTimeLatch_ = 0, startTimeLatch_ = 0;
  bool refreshing_ = false;
};

}  // namespace sv
