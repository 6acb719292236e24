#pragma once

#include <QDialog>
#include <functional>

#include "data/TSvPreset.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace sv {

class TPaintButton;
class TSvPresetHandler;

// The measurement options: the preset that rules the next measurement (with
// its description) and the editor of the user preset. Every edit is stored
// at once as the handler's user preset; the creator puts the user preset
// back on Cancel and reads the choice back on OK.
class TOptionenMessung : public QDialog {
  Q_OBJECT

 public:
  // `currentPresetId` is selected in the preset list ("LastPresetId").
  TOptionenMessung(TSvPresetHandler& handler, int currentPresetId, QWidget* parent = nullptr);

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
  void BuildPresetPage(QWidget* page);
  void BuildEditorPage(QWidget* page);
  void FillPresetList();
  void ShowUserPreset();
  void RebuildDurationList();
  void Store();
  void LoadClicked();
  void SaveClicked();

  TSvPresetHandler& handler_;
  int currentPresetId_;
  TSvPreset uPreLa_;
  bool filling_ = false;  // the controls are being set from uPreLa

  QTabWidget* pages_ = nullptr;
  QComboBox* cbPreset = nullptr;
  QWidget* pbInfo = nullptr;
  QSpinBox* seCGelb = nullptr;
  QSpinBox* seCrot = nullptr;
  QSpinBox* seAGelb = nullptr;
  QSpinBox* seARot = nullptr;
  QCheckBox* cbCheckKalStart = nullptr;
  QCheckBox* cbCheckMax = nullptr;
  QCheckBox* cbCalStop = nullptr;
  QCheckBox* cbEndDirect = nullptr;
  QComboBox* cbLeq10 = nullptr;
  QComboBox* cbLEQTime = nullptr;
  QComboBox* cbLEQFilter = nullptr;
  QComboBox* cbPeakMode = nullptr;
  QComboBox* cbMittelung = nullptr;
  QComboBox* cbNKS = nullptr;
  QComboBox* cbMessdauer = nullptr;
  QLineEdit* edInfo = nullptr;
  TPaintButton* pbLoad = nullptr;
  TPaintButton* pbSave = nullptr;
  TPaintButton* pbApply = nullptr;
  TPaintButton* pbCancel = nullptr;
};

class MeasurementSession;

// Opens the dialog over `parent` as the main window does: filled from the
// session, modal; OK applies the chosen preset and the options, Cancel puts
// the user preset back (FinishMeasurementOptions).
void RunMeasurementOptions(MeasurementSession& session, QWidget* parent);

}  // namespace sv
