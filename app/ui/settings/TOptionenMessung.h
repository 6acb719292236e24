#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "data/TSvPreset.h"
#include "settings/MeasurementOptionsApply.h"

namespace Ui {
class TOptionenMessung;
}

namespace sv {

class OperatorNotices;
class TSvPresetHandler;

// The measurement options: the preset that rules the next measurement (with
// its description) and the editor of the user preset. Every edit is stored
// at once as the handler's user preset; the creator fills the check options
// and the free duration (Fill), reads the choice back on OK (Result) and
// puts the user preset back on Cancel.
class TOptionenMessung : public QDialog {
  Q_OBJECT

 public:
  // `currentPresetId` is selected in the preset list ("LastPresetId").
  TOptionenMessung(TSvPresetHandler& handler, int currentPresetId, QWidget* parent = nullptr);
  ~TOptionenMessung() override;

  // The check boxes as the opener sets them (each stored into the user
  // preset like a click) and the free duration.
  void Fill(const MeasurementOptionsOpening& opening);
  // What OK hands back.
  MeasurementOptionsResult Result() const;

  void setLeqTime(int leqTime);
  int getLeqTime() const;
  void setMesszeit(int messZeit);
  int getMessZeit() const;
  int GetPresetId() const;
  int NksPosition() const;

  // The file choices of Load and Save; a dialog of the system by default.
  // An empty answer is a cancelled dialog.
  std::function<QString(const QString& title, const QString& dir, const QString& filter)>
      chooseLoadFile;
  std::function<QString(const QString& title, const QString& dir, const QString& filter)>
      chooseSaveFile;

  const TSvPreset& uPreLa() const { return uPreLa_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ApplyLanguage();
  void ConnectEditor();
  void FillPresetList();
  void ShowUserPreset();
  void ShowDescription();
  void RebuildDurationList();
  void Store();
  void LoadClicked();
  void SaveClicked();

  std::unique_ptr<Ui::TOptionenMessung> ui_;
  TSvPresetHandler& handler_;
  int currentPresetId_;
  TSvPreset uPreLa_;
  bool filling_ = false;  // the controls are being set from uPreLa
};

class MeasurementSession;

// Opens the dialog over `parent` as the main window does: filled from the
// session, modal; OK applies the chosen preset and the options, Cancel puts
// the user preset back (FinishMeasurementOptions).
void RunMeasurementOptions(MeasurementSession& session, OperatorNotices& notices, QWidget* parent);

}  // namespace sv
