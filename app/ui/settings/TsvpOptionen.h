#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "settings/ProgramOptionsRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace sv {

class TDMXData;
class TIpHandling;
class TPaintButton;
class IpSwitchList;

// The program options on seven pages. The dialog holds no settings: its
// creator fills it (SetValues) and reads it back on OK (Values). Only the
// Art-Net page writes into the Art-Net data at once, so the creator keeps
// a backup and puts it back on Cancel.
class TsvpOptionen : public QDialog {
  Q_OBJECT

 public:
  // Without Art-Net data the Art-Net page is disabled; without an address
  // list the address page shows an empty list.
  TsvpOptionen(TDMXData* dmx, const TIpHandling* ips, QWidget* parent = nullptr);

  void SetValues(const ProgramOptionsValues& v);
  ProgramOptionsValues Values() const;

  void Select_Window(int windowId);
  int GetSelectedWindowID() const;
  bool IsIpActive(int id) const;
  void showFNL();
  void showDNL();
  void checkAutoStart();

  // The folder, file and colour choices; the system's dialogs by default. An
  // empty string or an invalid colour is a cancelled dialog.
  std::function<QString(const QString& title, const QString& startDir)> chooseFolder;
  std::function<QString(const QString& current)> chooseFile;
  std::function<QColor(const QColor& current)> chooseColour;
  // The channel set dialog of a state (0, 1, 2); RunDmxSetup by default.
  std::function<void(int mode)> openChannelSet;

  // The Art-Net page's reset: the three control boxes on, node 0, universe
  // 0, port 6454, the default address, and the data's packet reloaded.
  void ResetArtNet();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QWidget* BuildLayoutPage();
  QWidget* BuildSavePage();
  QWidget* BuildIpPage();
  QWidget* BuildInfoPage();
  QWidget* BuildRecordingPage();
  QWidget* BuildDmxPage();
  QWidget* BuildOptionsPage();
  void ShowRecordingLabels();
  void ShowColours();
  void ArtNetFieldMenu(QLineEdit* field, const std::string& defaultText,
                       const std::string& openedText, const QPoint& at);

  TDMXData* dmx_;
  const TIpHandling* ips_;
  // Values the dialog keeps that no control holds as such.
  std::string fnl_, dnl_;
  std::array<int, 4> colours_{};
  bool filling_ = false;
  // The Art-Net values found when the dialog opened ("Last used").
  std::string dmxOldIP_;
  int dmxOldPort_ = 0, dmxOldNode_ = 0, dmxOldUniverse_ = 0;

  QTabWidget* pages_ = nullptr;
  std::array<QComboBox*, 4> displays_{};  // cbOben, cbMitte, cbUntenLinks, cbUntenRechts
  QCheckBox* cbShowInfoOnClick = nullptr;
  QCheckBox* cbAutoFilename = nullptr;
  QCheckBox* cbUseFileName = nullptr;
  QCheckBox* cbAutoStart = nullptr;
  QCheckBox* cbReadOnly = nullptr;
  QLabel* lbDir = nullptr;
  QLabel* lbFile = nullptr;
  QComboBox* cbIntervall = nullptr;
  QSpinBox* sePort = nullptr;
  IpSwitchList* pbIp = nullptr;
  QComboBox* cbBlink = nullptr;
  QComboBox* cbAEMode = nullptr;
  QComboBox* cbAELimit = nullptr;
  QComboBox* cbRLZ = nullptr;
  QCheckBox* cbShowProgress = nullptr;
  QCheckBox* cbRecPeak = nullptr;
  QSlider* tbRecVor = nullptr;
  QSlider* tbRecNach = nullptr;
  QSlider* tbRecMax = nullptr;
  std::array<QLabel*, 3> recLabels_{};
  QCheckBox* cbUseDMX = nullptr;
  QLineEdit* edDMXIP = nullptr;
  QLineEdit* edDMXPort = nullptr;
  QSpinBox* seDMXNode = nullptr;
  QSpinBox* seDMXUni = nullptr;
  QCheckBox* cbDMXUsePeak = nullptr;
  QCheckBox* cbDMXUseLeq = nullptr;
  QCheckBox* cbDMXUseLeqK = nullptr;
  QWidget* tsDMX = nullptr;
  QCheckBox* cbUmrandung = nullptr;
  QCheckBox* cbSlowPC = nullptr;
  QCheckBox* cbUsePics = nullptr;
  QCheckBox* cbUseMyDocuments = nullptr;
  QCheckBox* cbCheckKorrStart = nullptr;
  QCheckBox* cbCheckKorrSetup = nullptr;
  QCheckBox* cbOverwritePrompt = nullptr;
  std::array<QWidget*, 4> shapes_{};  // sLEQ, sLEQK, sPeak, sGitter
  QCheckBox* cbBlockWin = nullptr;
  QCheckBox* cbEnableVGL = nullptr;
  TPaintButton* pbOK = nullptr;
  TPaintButton* pbCancel = nullptr;
};

}  // namespace sv
