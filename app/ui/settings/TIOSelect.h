#pragma once

// "Audio Device Setup": the audio mode and, per mode, the input device and
// channels, the channel assignment, the pink-noise output and the format
// options. The creator fills it (Fill) and reads it back only on OK
// (Choice). Everything it lists is read from the backends when it opens and
// when the operator changes what a list depends on; a device that vanishes
// while it is open is marked as gone and cannot be chosen.

#include <QDialog>
#include <QTimer>
#include <cstddef>
#include <memory>

#include "audio/AudioSettings.h"
#include "settings/IODeviceSource.h"
#include "settings/IOSelectRules.h"

class QComboBox;
class QRadioButton;

namespace Ui {
class TIOSelect;
}

namespace sv {

class OperatorNotices;

class TIOSelect : public QDialog {
  Q_OBJECT

 public:
  // `source` lists the devices; `notices` shows the control panel's text
  // and its failures (message boxes when null). Neither is owned.
  explicit TIOSelect(IODeviceSource& source, OperatorNotices* notices = nullptr,
                     QWidget* parent = nullptr);
  ~TIOSelect() override;

  // Fills every control from the settings and the number of microphones.
  void Fill(const AudioSettings& s, bool twoMics);
  // The wave devices to preselect; refills the wave lists.
  void setWaveIDs(int inID, int outID, bool twoMics);

  // What the controls hold now.
  IOSelectChoice Choice() const;
  bool validWave() const { return validWave_; }
  // Wave-input devices the system has (for Cancel's fall-back).
  std::size_t WaveInputCount() const;

  // Looks again which listed devices are still there (every 2 s while shown).
  void RefreshPresence();
  // Captions in the current language.
  void ApplyLanguage();

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void FillWaveLists();
  void ReadAsioChannels();
  void FillWasLists();
  void WasRescan();
  void ShowList(QComboBox* box, const IOList& list);
  void UpdateView();
  // The size of the page shown (after a change of mode or of what a list holds).
  void FitToPage();
  void UpdateCapabilityLine();
  int Mode() const;
  void SelectMode(int mode);
  void ControlPanel();

  std::unique_ptr<Ui::TIOSelect> ui_;
  IODeviceSource& source_;
  OperatorNotices* notices_;
  QTimer presence_;

  // Fields of the dialog.
  int inID = -1;
  int outID = -1;
  bool validWave_ = false;
  bool dualMic = false;
  bool wasInitialised_ = false;
  std::string wasDevString;
  std::string storedWasIn_, storedWasOut_;
  int storedAsioIn_ = 0, storedAsioInV_ = 0, storedAsioOut_ = 0;

  IOList waveIn_, waveOut_, asioDevices_, asioIn_, asioInV_, asioOut_, wasIn_, wasOut_;

  QRadioButton* modeButtons_[3];
};

}  // namespace sv
