#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/FestivalLink.h"
#include "app/core/MainDisplayState.h"
#include "app/core/MainMenuRules.h"
#include "app/core/MeasurementSession.h"
#include "app/core/ProgramFolders.h"
#include "app/core/ProgramRemote.h"
#include "app/core/ProgramSettings.h"
#include "app/core/SessionOperator.h"
#include "app/core/WebFieldAdapter.h"
#include "platform/FolderProvider.h"

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSessionManager;
class QSystemTrayIcon;
class QTimer;

namespace sv {

class QtCommandPoster;
class ShutdownBlocker;
class SystemClockWatcher;
class TEndOfMeasurement;
class TGraphPanel;
class TMainDisplay;

// What an information window shows: a title, a text, buttons that each
// post command code 21 with their action (0 close, 1 audio set-up, 3
// options, 5 correction assistant, 6 calibration), closing itself after
// `timeoutMs` (0: stays).
struct InfoWindowRequest {
  enum class Placement { Centred, AtMouse };
  std::string title;
  std::string text;
  struct Button {
    std::string caption;
    int action = 0;
  };
  std::vector<Button> buttons;
  int timeoutMs = 0;
  Placement placement = Placement::Centred;
};

// The dialogs the window opens that other parts of the program provide.
enum class ProgramDialog {
  BasicSettings,
  AudioSetup,
  Calibration,
  CalibrationAfterRun,
  CorrectionAssistant,
  CorrectionTextsImmission,    // mode 1
  CorrectionTextsMeasurement,  // mode 2
  ProgramOptions,
  MeasurementParameters,
  ProtocolData,
  HintsEditor,
  ProtocolViewer,
  PrintReport,
  RestoreBackup,
  CurrentSettings,
  About,
  ResetAllSettings,
  LoudestPointMeasurement,
  LoudestPointReference,
};

// The program's main window: owns one measurement session and is its
// operator (questions, file dialogs, the pre-start and headroom checks;
// TSvProMasterOperator.cpp) and its view (the typed notifications: live
// values, menus, log, events, the end window, the tray icon;
// TSvProMasterView.cpp). No measurement logic lives here: the threads' posts
// reach the session through the ring, the window's own clicks call it.
class TPopupWindows;

class TSvProMaster : public QMainWindow, public SessionOperator, public SessionView {
  Q_OBJECT

 public:
  struct StartParts {
    // The settings; the program's settings file when null.
    SettingsStore* store = nullptr;
    // The folders; the system's (QtFolderProvider) when null.
    const FolderProvider* folders = nullptr;
    std::vector<std::string> arguments;  // without the program name
    bool engineThreads = true;
    std::function<TickTime()> clock;  // the wall clock when empty
    // Shutdown lock (logind); none when null.
    ShutdownBlocker* blocker = nullptr;
    // The network addresses the web server may use; the machine's when empty.
    std::optional<TANetInfo> netInfo;
    // Where the signing key is; the folder of the settings file when empty.
    std::filesystem::path keyFolder;
  };

  explicit TSvProMaster(QWidget* parent = nullptr);
  ~TSvProMaster() override;

  // The creation steps in their order: settings import, folders, session,
  // command line, welcome window, restore offer, layout, audio, basic
  // settings, auto start. False when the program cannot run (the reason was
  // shown).
  bool Start(StartParts parts);

  MeasurementSession* Session() { return session_.get(); }
  // The web server, its address list and the Art-Net output.
  ProgramRemote* Remote() { return remote_.get(); }
  // The festival view's publisher of this meter.
  FestivalLink* Festival() { return festival_.get(); }
  QAction* Action(MenuItem item) const { return actions_[static_cast<std::size_t>(item)]; }
  QMenu* Menu(MenuItem item) const;
  TEndOfMeasurement* EndWindow() const { return endWindow_; }
  TGraphPanel* Graph() const { return graph_; }
  // The hints editor while it is open.
  class THinweise* HintsEditor() const {
    return hints_;
  }
  const RestoreOffer& Restore() const { return restore_; }

  // Captions of every menu, action and window in the current language.
  void ApplyLanguage();
  // The menus' visible, enabled and checked state from the session.
  void ApplyMenuState();
  // The system or the user's session ends: a running run ends (stop mode
  // 2, saved with an emergency copy) and the program closes without asking.
  void EndSessionNow(const QString& why);
  // The program is ending (closed, or the session ends): nothing more is
  // opened or started, and a start-up still in progress stops.
  bool Ended() const { return shutDown_ || endingSession_; }
  // Shows, restores and raises the window (a second start, the tray icon).
  void BringToFront();
  // Opening the "Measure" menu (the readiness information when not ready).
  void MeasureMenuOpened();
  // Opening the "Report" menu.
  void ReportMenuOpened();

  // --- SessionOperator --------------------------------------------------
  void Notify(NoticeKind kind, const std::string& caption, const std::string& text) override;
  Answer Ask(NoticeKind kind, const std::string& caption, const std::string& text,
             AnswerChoice choice, Answer preselected) override;
  std::optional<std::string> ChooseSaveFile(const SaveFileRequest& request) override;
  PreStartAnswer ShowPreStartCheck(const PreStartCheck& check) override;
  int ShowHeadroomCheck(HeadroomCheck& check) override;
  void RunCorrectionAssistant() override;
  std::optional<CalibrationOutcome> RunCalibration(bool after) override;
  void ShowCalibration(calibration::TKalibrierung& wizard) override;
  void ShowCorrection(calibration::TaKorr& wizard) override;
  void OpenMeasurementParameters() override;
  void OpenProtocolData() override;
  void EndHintsEditor(int stopMode) override;

  // --- SessionView ------------------------------------------------------
  void LiveValuesChanged(const LiveState& s) override;
  void IntervalStored() override;
  void RunStarting() override;
  void RunStateChanged() override;
  void LogChanged() override;
  void EventAdded(const SpecialEventEntry& e) override;
  void EventsCleared() override;
  void StatusChanged() override;
  void MenusChanged() override;
  void EndWindowChanged() override;
  void LanguageChanged() override;
  void Repaint(ViewPart part) override;
  void BringUpForLimit() override;
  void DeviceLost(bool runEnded) override;
  void ShowCommandLineFile() override;
  void InfoWindowAction(int button) override;
  void ProtocolViewer(int argument) override;
  void HintsEditorClosed(bool saved) override;
  void ShowHighestPeak(int which) override;
  void WebClientsChanged() override;
  void OpenHintsEditor(int place) override;

  // --- Hooks: where windows of other parts of the program plug in -------
  // The information window (welcome, readiness, highest peak).
  virtual void ShowInfoWindow(const InfoWindowRequest& request);
  virtual void CloseInfoWindow();
  virtual bool InfoWindowOpen() const;
  // A dialog of another part; `file` for the protocol viewer, the printout
  // and the restore dialog.
  virtual void OpenDialog(ProgramDialog dialog, const std::filesystem::path& file = {});
  // The tray icon's warning balloon of an event.
  virtual void ShowTrayWarning(const std::string& text);
  void HideTrayIcon();

  // The main display; the graph panel goes into its graph area.
  TMainDisplay* Display() const { return display_; }
  void SetGraphWidget(QWidget* graph);
  // A click into the graph chose `cursor` (local time): the read-out under
  // the graph shows it, with the run's stored value there if it has one.
  void SetGraphCursor(TDateTime cursor);
  // The display's state from the session now.
  MainDisplayState CurrentDisplayState() const;

 signals:
  // The window has been shown for the first time (start-up timing).
  void firstShown();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BuildMenus();
  QAction* AddAction(QMenu* menu, MenuItem item, std::function<void()> handler);
  void WelcomeWindow();
  void OfferRestore();
  void StartAudioAtStartUp();
  void ApplyPlacement(const ProgramSettings& s);
  void StorePlacement();
  void SetFontName(const std::string& name);
  void OnInfoWindowAction(int action);
  void OnDeviceLost(bool stopped);
  void OnBringUpForLimit();
  // The highest peak of the interval (0) or the run (1) at the mouse.
  void ShowHighestPeakAt(int which);
  void OnCommitDataRequest(QSessionManager& manager);
  void UpdateShutdownBlocker();
  MeasurementSession::StartResult StartRun();
  void StopMeasurementByOperator();
  void PrintReportFile(const std::filesystem::path& file);
  // The protocol windows (report/MasterProtocolHooks.cpp).
  void OpenProtocolViewer(const std::filesystem::path& file);
  void CloseProtocolViewer();
  void PrintIt(const std::filesystem::path& file);
  void OpenReportData();
  void OpenHintsEditor();
  void EndHinweise(bool save);
  void Quit();
  MenuInputs CurrentMenuInputs() const;
  // The web server, the Art-Net output and the festival view after a
  // change of their settings.
  void ApplyRemoteSettings();
  // The festival view's state in the status bar (hidden when it is off).
  void ShowFestivalState();
  // Where a password typed for the festival view is kept: beside the
  // settings file.
  std::filesystem::path SettingsFolder() const;
  void OpenProgramOptions(int page);
  // The read-out under the graph at its cursor.
  void RefreshReadOut();
  // The web server information: the memo's lines (code 53) and its zoom.
  void UpdateServerInfo();
  void ShowServerInfoZoom();
  // The zoom window showing the log or the events follows them.
  void RefreshZoom(int id);
  // The display's options and layout colours from the settings; true when
  // the colours changed (then the meters, the read-out and, with
  // `repaintFields`, the fields are drawn anew).
  bool ApplyDisplaySettings(bool repaintFields = true);
  void ShowFieldExplanation(int field, QPoint at);
  void ClockMenu(QPoint at);
  // The event memo's pop-up menu ("Clear Event Log").
  void EventMenu(QPoint at);

  std::unique_ptr<SettingsStore> ownStore_;
  SettingsStore* store_ = nullptr;
  std::unique_ptr<QtCommandPoster> poster_;  // the threads' ring into the session
  std::unique_ptr<MainCommandPoster> popupCalls_;  // the information windows' buttons
  std::unique_ptr<MeasurementSession> session_;
  // The one place-description editor, while it is open.
  QPointer<QDialog> editKorr_;
  std::unique_ptr<SystemClockWatcher> clockWatcher_;
  std::unique_ptr<ProgramRemote> remote_;
  std::unique_ptr<FestivalLink> festival_;
  QTimer* tFestival_ = nullptr;  // its notices and state, twice a second
  QLabel* festivalPanel_ = nullptr;
  std::vector<std::string> serverLines_;  // the server information memo
  QTimer* tArtNet_ = nullptr;
  int optionsPage_ = 0;                 // the options page last confirmed
  std::optional<int> optionsPageOnce_;  // a page asked for by a command
  ShutdownBlocker* blocker_ = nullptr;
  std::function<TickTime()> clock_;
  ProgramFolders folders_;
  RestoreOffer restore_;
  CommandLineRequest commandLine_;
  SettingsImport import_ = SettingsImport::NotOffered;

  std::array<QAction*, kMenuItemCount> actions_{};
  std::array<QMenu*, kMenuItemCount> menus_{};
  TMainDisplay* display_ = nullptr;
  TDateTime graphCursor_ = 0;  // the graph's cursor time for the read-out; 0 none
  QPlainTextEdit* log_ = nullptr;
  QPlainTextEdit* events_ = nullptr;
  std::array<QLabel*, 3> statusPanels_{};
  QSystemTrayIcon* tray_ = nullptr;
  QTimer* trayBlink_ = nullptr;  // animates the icon while it is shown
  TPopupWindows* popups_ = nullptr;  // the information and zoom windows
  TEndOfMeasurement* endWindow_ = nullptr;
  TGraphPanel* graph_ = nullptr;        // the level graph with its buttons
  class TProtokoll* viewer_ = nullptr;  // at most one protocol viewer
  int viewerMode_ = 1;                  // its last mode and place
  QRect viewerGeometry_;
  class THinweise* hints_ = nullptr;  // at most one hints editor
  int lastPindex_ = 0;                // the report data dialog's last page

  bool endingSession_ = false;  // the system is ending the session
  bool shutDown_ = false;
  bool shownOnce_ = false;
  bool destroying_ = false;
};

}  // namespace sv
