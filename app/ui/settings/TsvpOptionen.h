#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "settings/ProgramOptionsRules.h"

class QLineEdit;

namespace Ui {
class TsvpOptionen;
}

class QLabel;
class QListWidget;

namespace sv {

class TDMXData;
class TIpHandling;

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
  ~TsvpOptionen() override;

  void SetValues(const ProgramOptionsValues& v);
  ProgramOptionsValues Values() const;

  void Select_Window(int windowId);
  int GetSelectedWindowID() const;
  bool IsIpActive(int id) const;
  // The page "Regulations watched" (kPageRules): a list of the built-in
  // rules to check.
  QListWidget* RulesList() const { return rules_; }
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
  void ApplyLanguage();
  void FillLists();
  void ConnectSavePage();
  void ConnectIpPage();
  void ConnectRecordingPage();
  void ConnectDmxPage();
  void ShowRecordingLabels();
  void ShowColours();

  std::unique_ptr<Ui::TsvpOptionen> ui_;
  QListWidget* rules_ = nullptr;
  QLabel* rulesNote_ = nullptr;
  TDMXData* dmx_;
  const TIpHandling* ips_;
  // Values the dialog keeps that no control holds as such.
  std::string fnl_, dnl_;
  std::array<int, 4> colours_{};
  // The Art-Net values found when the dialog opened ("Last used").
  std::string dmxOldIP_;
  int dmxOldPort_ = 0, dmxOldNode_ = 0, dmxOldUniverse_ = 0;
};

}  // namespace sv
