#include "app/ui/TSvProMaster.h"
#include "app/ui/settings/OpenSettingsDialogs.h"

#include "app/ui/report/TProtokoll.h"

#include <fmt/format.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/EndOfMeasurement.h"
#include "app/core/MainDisplayLayout.h"
#include "app/core/SettingsSummary.h"
#include "app/ui/ProgramFonts.h"
#include "app/ui/QtCommandPoster.h"
#include "app/ui/SessionDialogs.h"
#include "app/ui/TEndOfMeasurement.h"
#include "app/ui/TPopupWindows.h"
#include "app/ui/TRestoreBackup.h"
#include "app/ui/TinfoWindow.h"
#include "app/ui/calibration/TEditKorr.h"
#include "app/ui/calibration/TKalibrierungDialog.h"
#include "app/ui/calibration/TaKorrDialog.h"
#include "app/ui/display/TMainDisplay.h"
#include "app/ui/display/TStatusPanel.h"
#include "app/ui/display/TTextLine.h"
#include "app/ui/graph/TGraphPanel.h"
#include "app/ui/settings/TOptionenMessung.h"
#include "app/ui/settings/TsvpOptionen.h"
#include "audio/AudioMaster.h"
#include "calibration/TKalibrierung.h"
#include "calibration/TaKorr.h"
#include "data/TDaten.h"
#include "data/TSvPresetHandler.h"
#include "platform/CommandCodes.h"
#include "platform/ProgramVersion.h"
#include "platform/ShutdownBlocker.h"
#include "platform/SystemClockWatcher.h"
#include "platform/qt/QtFolderProvider.h"
#include "platform/qt/QtSettingsStore.h"
#include "remote/WebServerControl.h"
#include "settings/ProgramOptionsApply.h"
#include "settings/ProgramOptionsRules.h"
#include "settings/SetupRecordFile.h"
#include "texts/LangText.h"

namespace sv {

namespace {

// The tray icon's warning triangle, outlined in red on transparent.
QIcon TrayImage(int s, bool lit) {
  QPixmap pm(s, s);
  // A new pixmap has undefined pixels, so it must be filled before anything is drawn on it.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // For s = 16 the base lies at 16 / 1.414 + 2 = 13.3 and the corners are (8, 3), (13, 13.3) and
  // (3, 13.3). The pen is 3.2 wide, so the outline reaches 1.6 beyond these points and still fits
  // into the picture.
  const double base = s / std::sqrt(2.0) + 2;
  QPainterPath path;
  path.moveTo(s / 2.0, 3);
  path.lineTo(s - 3, base);
  path.lineTo(3, base);
  path.closeSubpath();
  // The two reds are the two phases of the blinking that the timer in Start() drives.
  QPen pen(lit ? QColor(255, 0, 0) : QColor(128, 0, 0));
  pen.setWidthF(0.2 * s);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.drawPath(path);
  return QIcon(pm);
}

// Compares through QString, so the case folding also covers letters outside ASCII.
bool SameNoCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

TSvProMaster::TSvProMaster(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("TSvProMaster"));
  poster_ = std::make_unique<QtCommandPoster>(this);
  popupCalls_ = std::make_unique<DeferredCall>(this, [this](int code, std::intptr_t argument) {
    if (code == kCmdInfoWindowAction) OnInfoWindowAction(static_cast<int>(argument));
  });
  popups_ = new TPopupWindows(*popupCalls_, this);
  popups_->SetProgramClosingQuery([this] { return shutDown_ || endingSession_; });
  display_ = new TMainDisplay(this);
  log_ = display_->LogMemo();
  events_ = display_->EventMemo();
  setCentralWidget(display_);
  connect(display_, &TMainDisplay::fieldClicked, this, &TSvProMaster::ShowFieldExplanation);
  connect(display_, &TMainDisplay::peakPanelClicked, this, [this](int which) {
    if (session_ && session_->MeasurementRunning()) ShowHighestPeakAt(which);
  });
  connect(display_, &TMainDisplay::soundLineClicked, this, [this] {
    if (session_ && !session_->MeasurementRunning() && !session_->Audio().IsAudioStarted())
      OpenDialog(ProgramDialog::AudioSetup);
  });
  connect(display_, &TMainDisplay::clockMenuRequested, this, &TSvProMaster::ClockMenu);
  connect(display_, &TMainDisplay::clipped, this, [this] {
    if (session_) session_->HandleCommand(kCmdFrontForClipping, 1);
  });
  connect(display_, &TMainDisplay::fieldsRightClicked, this, [this](bool upper) {
    if (session_) session_->FieldsRightClicked(upper);
  });
  connect(display_, &TMainDisplay::noiseCommand, this,
          [this](int code, qintptr argument) {
            if (session_) session_->HandleCommand(code, argument);
          });
  graph_ = new TGraphPanel(display_);
  connect(graph_, &TGraphPanel::cursorMoved, this, [this] { RefreshReadOut(); });
  connect(graph_, &TGraphPanel::languageChosen, this, [this](int language) {
    if (session_) session_->SetLanguage(language);
  });
  SetGraphWidget(graph_);
  graph_->SetStripWidth(std::max(0, display_->StripWidth()));
  connect(display_, &TMainDisplay::stripWidthChanged, graph_, &TGraphPanel::SetStripWidth);
  // Clicks on the three memos open the zoom window (or the options).
  log_->viewport()->installEventFilter(this);
  events_->viewport()->installEventFilter(this);
  display_->ServerMemo()->viewport()->installEventFilter(this);
  display_->ServerMemo()->setContextMenuPolicy(Qt::NoContextMenu);
  events_->setContextMenuPolicy(Qt::NoContextMenu);
  for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
    // The third panel holds the run's file name.
    statusPanels_[i] = new TStatusPanel(i == 2, this);
    statusPanels_[i]->setObjectName(QStringLiteral("status%1").arg(i));
    statusPanels_[i]->setMinimumWidth(i == 2 ? 50 : 300);
    statusBar()->addWidget(statusPanels_[i], i == 2 ? 1 : 0);
  }
  festivalPanel_ = new TStatusPanel(false, this);
  festivalPanel_->setObjectName(QStringLiteral("statusFestival"));
  festivalPanel_->hide();
  statusBar()->addPermanentWidget(festivalPanel_);
  BuildMenus();
  ApplyLanguage();
}

TSvProMaster::~TSvProMaster() {
  // Whatever the shutdown still has to say goes to the log: no window may
  // open from a window being destroyed.
  destroying_ = true;
  if (clockWatcher_) clockWatcher_->Stop();
  if (festival_) festival_->Stop(std::chrono::milliseconds(0));
  festival_.reset();
  if (session_ && !shutDown_) {
    StorePlacement();
    session_->Shutdown();
  }
  delete endWindow_;
  endWindow_ = nullptr;
  if (blocker_) blocker_->Release();
  session_.reset();
}

QMenu* TSvProMaster::Menu(MenuItem item) const {
  // Null for an item that is a plain action and not a menu.
  return menus_[static_cast<std::size_t>(item)];
}

// --- Menus -------------------------------------------------------------------

QAction* TSvProMaster::AddAction(QMenu* menu, MenuItem item, std::function<void()> handler) {
  // Without a menu the action goes straight into the menu bar, as ResetVuPeakHold does. The text
  // stays empty until ApplyLanguage() sets it.
  auto* a = menu ? menu->addAction(QString()) : menuBar()->addAction(QString());
  a->setObjectName(QStringLiteral("menuItem%1").arg(static_cast<int>(item)));
  // The inner lambda takes no argument and so drops the checked flag that triggered() sends.
  connect(a, &QAction::triggered, this, [h = std::move(handler)] { h(); });
  actions_[static_cast<std::size_t>(item)] = a;
  return a;
}

void TSvProMaster::BuildMenus() {
  auto menu = [this](MenuItem item, QMenu* parent = nullptr) {
    QMenu* m = parent ? parent->addMenu(QString()) : menuBar()->addMenu(QString());
    m->setObjectName(QStringLiteral("menu%1").arg(static_cast<int>(item)));
    menus_[static_cast<std::size_t>(item)] = m;
    actions_[static_cast<std::size_t>(item)] = m->menuAction();
    return m;
  };
  auto dialog = [this](ProgramDialog d) { return [this, d] { OpenDialog(d); }; };
  auto choose = [this](int lang) {
    return [this, lang] {
      if (session_) session_->SetLanguage(lang);
    };
  };

  QMenu* program = menu(MenuItem::MenuProgram);
  AddAction(program, MenuItem::Exit, [this] { close(); });

  QMenu* settings = menu(MenuItem::MenuSettings);
  connect(settings, &QMenu::aboutToShow, this, [this] {
    if (session_) session_->HandleCommand(kCmdEvaluateReadiness, 0);
  });
  AddAction(settings, MenuItem::Configuration, dialog(ProgramDialog::BasicSettings));
  settings->addSeparator();
  AddAction(settings, MenuItem::AudioSetup, dialog(ProgramDialog::AudioSetup));
  settings->addSeparator();
  AddAction(settings, MenuItem::Calibrate, [this] { OpenDialog(ProgramDialog::Calibration); });
  settings->addSeparator();
  // Each entry switches the one loudest-point search, "(REF)" on the
  // reference microphone.
  for (const auto& [item, reference] : {std::pair{MenuItem::LoudestPointMeasurement, false},
                                        std::pair{MenuItem::LoudestPointReference, true}})
    AddAction(settings, item, [this, reference = reference] {
      if (session_) session_->ToggleLoudestPointSearch(reference);
    })->setCheckable(true);
  settings->addSeparator();
  AddAction(settings, MenuItem::GetCorrection, [this] { RunCorrectionAssistant(); });
  settings->addSeparator();
  AddAction(settings, MenuItem::Options, dialog(ProgramDialog::ProgramOptions));
  settings->addSeparator();
  QMenu* language = menu(MenuItem::Language, settings);
  connect(language, &QMenu::aboutToShow, this, &TSvProMaster::ApplyMenuState);
  AddAction(language, MenuItem::LanguageGerman, choose(kLangGerman))
      ->setCheckable(true);
  AddAction(language, MenuItem::LanguageEnglish, choose(kLangEnglish))
      ->setCheckable(true);
  settings->addSeparator();
  AddAction(settings, MenuItem::ResetAllSettings, dialog(ProgramDialog::ResetAllSettings));

  QMenu* data = menu(MenuItem::MenuData);
  AddAction(data, MenuItem::Description, [this] { OpenProtocolData(); });
  data->addSeparator();
  AddAction(data, MenuItem::EditHints, dialog(ProgramDialog::HintsEditor));
  data->addSeparator();
  AddAction(data, MenuItem::PlaceOfImmission, dialog(ProgramDialog::CorrectionTextsImmission));
  AddAction(data, MenuItem::PlaceOfMeasurement, dialog(ProgramDialog::CorrectionTextsMeasurement));

  QMenu* measure = menu(MenuItem::MenuMeasure);
  connect(measure, &QMenu::aboutToShow, this, &TSvProMaster::MeasureMenuOpened);
  AddAction(measure, MenuItem::SelectLimits, [this] { OpenMeasurementParameters(); });
  measure->addSeparator();
  AddAction(measure, MenuItem::StartMeasurement, [this] { StartRun(); });
  AddAction(measure, MenuItem::StopMeasurement, [this] { StopMeasurementByOperator(); });

  QMenu* report = menu(MenuItem::MenuReport);
  connect(report, &QMenu::aboutToShow, this, &TSvProMaster::ReportMenuOpened);
  AddAction(report, MenuItem::ShowReport, [this] {
    if (!session_) return;
    OpenDialog(ProgramDialog::ProtocolViewer, session_->Settings().lastProt);
  });
  AddAction(report, MenuItem::PrintReportFromFile, [this] {
    const QString f =
        QFileDialog::getOpenFileName(this, RowText(204), QString(), QtFilter(GetLangText(203)));
    if (!f.isEmpty()) PrintReportFile(f.toStdString());
  });
  report->addSeparator();
  AddAction(report, MenuItem::PrintLastReport, [this] {
    if (!session_) return;
    const std::filesystem::path last = session_->Settings().lastProt;
    std::error_code ec;
    if (!last.empty() && std::filesystem::exists(last, ec)) {
      PrintReportFile(last);
      return;
    }
    const QString f =
        QFileDialog::getOpenFileName(this, RowText(204), QString(), QtFilter(GetLangText(203)));
    if (!f.isEmpty()) PrintReportFile(f.toStdString());
  });
  report->addSeparator();
  AddAction(report, MenuItem::RestoreCrashedReport,
            [this] { OpenDialog(ProgramDialog::RestoreBackup, restore_.restorePfad); });

  QMenu* info = menu(MenuItem::MenuInfo);
  AddAction(info, MenuItem::CurrentSettings, dialog(ProgramDialog::CurrentSettings));
  info->addSeparator();
  AddAction(info, MenuItem::About, dialog(ProgramDialog::About));
  info->addSeparator();
  AddAction(info, MenuItem::AudioInput, [this] {
    if (!session_) return;
    Notify(NoticeKind::Information, GetLangText(235),
           session_->Audio().AudioSettingsSummary(session_->SetupData().GetSoundCard(),
                                                  session_->MeasurementRunning()));
  });

  QMenu* layoutMenu = menu(MenuItem::MenuLayout);
  connect(layoutMenu, &QMenu::aboutToShow, this, &TSvProMaster::ApplyMenuState);
  AddAction(layoutMenu, MenuItem::Day, [this] {
    if (session_ && !session_->Settings().isDay) {
      session_->Settings().isDay = true;
      graph_->SetDayLayout(true);
      Repaint(ViewPart::GraphBox);
    }
  })->setCheckable(true);
  AddAction(layoutMenu, MenuItem::Night, [this] {
    if (session_ && session_->Settings().isDay) {
      session_->Settings().isDay = false;
      graph_->SetDayLayout(false);
      Repaint(ViewPart::GraphBox);
    }
  })->setCheckable(true);
  layoutMenu->addSeparator();
  AddAction(layoutMenu, MenuItem::FontVerdana, [this] {
    SetFontName("Verdana");
  })->setCheckable(true);
  AddAction(layoutMenu, MenuItem::FontComicSans, [this] {
    SetFontName("Comic Sans MS");
  })->setCheckable(true);

  AddAction(nullptr, MenuItem::ResetVuPeakHold, [this] {
    if (session_) session_->ResetPeakHold();
  });
}

void TSvProMaster::ApplyLanguage() {
  for (std::size_t i = 0; i < kMenuItemCount; ++i) {
    const auto item = static_cast<MenuItem>(i);
    const QString caption = UiText(MenuCaption(item));
    if (menus_[i])
      menus_[i]->setTitle(caption);
    else if (actions_[i])
      actions_[i]->setText(caption);
  }
  setWindowTitle(RowText(101));
  if (tray_) tray_->setToolTip(RowText(101));
  if (graph_) graph_->ApplyLanguage();
  if (endWindow_) endWindow_->Refresh();
  ApplyMenuState();
}

MenuInputs TSvProMaster::CurrentMenuInputs() const {
  MenuInputs in;
  in.language = CurrentLanguage();
  if (!session_) return in;
  MeasurementSession& s = *session_;
  const ProgramSettings& o = s.Settings();
  in.running = s.MeasurementRunning() || s.EndWindow().has_value();
  in.twoMicrophones = o.useTwoMics;
  in.correctionMode = s.SetupData().GetKorrArt();
  std::error_code ec;
  in.lastProt = o.lastProt;
  in.lastProtExists = !o.lastProt.empty() && std::filesystem::exists(o.lastProt, ec);
  in.releaseTime = o.rlz;
  in.isDay = o.isDay;
  in.fontName = o.fontName;
  in.readiness = s.StatusID();
  in.calibrationEnabled = s.Actions().calibrationEnabled;
  in.correctionEnabled = s.Actions().correctionEnabled;
  in.loudestPoint = !s.IsFindPeak() ? 0 : s.UseSecondIn() ? 2 : 1;
  return in;
}

void TSvProMaster::ApplyMenuState() {
  const MainMenuState st = ComputeMainMenu(CurrentMenuInputs());
  for (std::size_t i = 0; i < kMenuItemCount; ++i) {
    QAction* a = actions_[i];
    if (!a) continue;
    const auto& it = st.items[i];
    a->setVisible(it.visible);
    if (static_cast<MenuItem>(i) != MenuItem::MenuMeasure) a->setEnabled(it.enabled);
    if (a->isCheckable()) a->setChecked(it.checked);
  }
  auto hint = [](QAction* a, const std::string& text) {
    if (!a) return;
    a->setToolTip(UiText(text));
    a->setStatusTip(UiText(text));
  };
  hint(Action(MenuItem::PrintLastReport), st.printLastHint);
  if (session_) {
    hint(Action(MenuItem::Calibrate), session_->Actions().calibrationHint);
    hint(Action(MenuItem::GetCorrection), session_->Actions().correctionHint);
  }
}

void TSvProMaster::MeasureMenuOpened() {
  if (!session_) return;
  // Must come before the menu state is computed, because CurrentMenuInputs() reads the readiness
  // from the session.
  session_->UpdateReadiness();
  const MainMenuState st = ComputeMainMenu(CurrentMenuInputs());
  // When nothing has to be explained, the menu opens as usual.
  if (!st.readinessInfo.show) return;
  // Not ready: the window explains what is missing instead of the menu.
  const ReadinessInfo& ri = st.readinessInfo;
  const TSvPreset& p = session_->CurrentPreset();
  Action(MenuItem::StartMeasurement)
      ->setText(RowText(225) + " (" + UiText(CurrentLanguage() == kLangGerman ? p.InfoD : p.InfoE) +
                ")");
  InfoWindowRequest r;
  r.title = session_->StatusHint();
  r.text = GetLangText(ri.textRow);
  // The left button has action 0 and just dismisses the window. The right one carries the remedy's
  // action, which OnInfoWindowAction() turns into a dialog or an assistant.
  r.buttons = {{GetLangText(19), 0}, {GetLangText(ri.buttonRow), ri.action}};
  r.timeoutMs = 15000;
  r.placement = InfoWindowRequest::Placement::AtMouse;
  // OnInfoWindowAction() enables the menu again, whichever action arrives.
  Menu(MenuItem::MenuMeasure)->setEnabled(false);
  // This runs inside aboutToShow, when the menu is not yet on the screen and cannot be closed; the
  // zero timer closes it on the next turn of the event loop.
  QTimer::singleShot(0, Menu(MenuItem::MenuMeasure), &QMenu::close);
  ShowInfoWindow(r);
}

void TSvProMaster::ReportMenuOpened() {
  ApplyMenuState();
}

// --- Start-up ----------------------------------------------------------------

bool TSvProMaster::Start(StartParts parts) {
  // 1. The tray icon.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(this);
    const int s = style()->pixelMetric(QStyle::PM_SmallIconSize);
    tray_->setIcon(TrayImage(s, true));
    tray_->setToolTip(RowText(101));
    // The two images, made once; the icon blinks only while it is shown.
    const QIcon images[2] = {TrayImage(s, true), TrayImage(s, false)};
    trayBlink_ = new QTimer(tray_);
    trayBlink_->setInterval(500);
    connect(trayBlink_, &QTimer::timeout, tray_,
            [this, images0 = images[0], images1 = images[1], lit = std::make_shared<bool>(true)] {
              *lit = !*lit;
              tray_->setIcon(*lit ? images0 : images1);
            });
    auto toFront = [this] {
      HideTrayIcon();
      showMaximized();
      BringToFront();
    };
    connect(tray_, &QSystemTrayIcon::activated, this, toFront);
    connect(tray_, &QSystemTrayIcon::messageClicked, this, toFront);
  }
  connect(qApp, &QGuiApplication::commitDataRequest, this, &TSvProMaster::OnCommitDataRequest,
          Qt::DirectConnection);

  // 3. The previous version's settings.
  if (parts.store) {
    store_ = parts.store;
  } else {
    ownStore_ = std::make_unique<QtSettingsStore>();
    store_ = ownStore_.get();
  }
  import_ = ImportPreviousSettings(*store_, [this] {
    return Ask(NoticeKind::Question, GetLangText(101), GetLangText(793), AnswerChoice::YesNo,
               Answer::Yes) == Answer::Yes;
  });
  // A session that ends while a start-up question is open ends the start.
  if (Ended()) return true;

  // 6./8. The folders.
  QtFolderProvider systemFolders;
  const FolderProvider& provider = parts.folders ? *parts.folders : systemFolders;
  Result<ProgramFolders> folders = MakeProgramFolders(provider);
  if (!folders) {
    Notify(NoticeKind::Error, GetLangText(101), folders.error());
    return false;
  }
  folders_ = *folders;
  if (import_ == SettingsImport::Imported) CopyPreviousSetupFile(folders_);

  // 9. The start values.
  ProgramSettings start;
  LoadStartSettings(*store_, start);
  blocker_ = parts.blocker;

  // 10./12. The session: engine, audio, records, presets, the set-up record.
  MeasurementSession::Parts sp;
  sp.store = store_;
  sp.op = this;
  sp.view = this;
  sp.poster = poster_.get();
  sp.folders = folders_;
  clock_ = parts.clock;
  if (parts.clock) sp.clock = parts.clock;
  sp.engineThreads = parts.engineThreads;
  // The key lives beside the settings file the program reads.
  if (!parts.keyFolder.empty())
    sp.keyFolder = parts.keyFolder;
  else if (const auto* qt = dynamic_cast<const QtSettingsStore*>(store_))
    sp.keyFolder = qt->Folder();
  else
    sp.keyFolder = SigningKeyFolder();
  session_ = std::make_unique<MeasurementSession>(sp);
  // The network addresses (before the settings select some), the web
  // server and the Art-Net data.
  remote_ =
      std::make_unique<ProgramRemote>(*poster_, folders_.htmlDocs,
                                      parts.netInfo ? std::make_unique<TIpHandling>(*parts.netInfo)
                                                    : std::make_unique<TIpHandling>());
  remote_->Ips().SetUseState(session_->Settings().useIps);
  remote_->LoadArtNet(*store_);
  tArtNet_ = new QTimer(this);
  tArtNet_->setInterval(static_cast<int>(TArtNetSender::kTimerPeriod.count()));
  connect(tArtNet_, &QTimer::timeout, this, [this] {
    if (!remote_ || !session_) return;
    if (!remote_->ArtNet().tArtNetTimer(ArtNetInputsOf(session_->Live()))) tArtNet_->stop();
  });
  // The browsers see each live set the window shows (nobody reads the feed
  // while the server is off; the server's start publishes the present set).
  session_->Publisher().Subscribe([this](const LiveState& s) {
    if (remote_ && remote_->WebActive()) PublishToWebFeed(s, remote_->Feed());
  });
  // The festival view: refusals and the queue's overflow in the event list
  // and on stderr, the state in the status bar.
  festival_ = std::make_unique<FestivalLink>(
      *session_, FestivalLink::Options{true, [](const std::string& line) {
                                         fmt::print(stderr, "Sv2019: {}\n", line);
                                       }});
  tFestival_ = new QTimer(this);
  tFestival_->setInterval(500);
  connect(tFestival_, &QTimer::timeout, this, [this] {
    if (!festival_) return;
    festival_->Poll();
    ShowFestivalState();
  });

  // 11. The command line.
  commandLine_ = ParseProgramArguments(parts.arguments);
  if (!commandLine_.presetFile.empty()) {
    TSvPresetHandler& presets = session_->Presets();
    presets.LoadUserPreset(commandLine_.presetFile);
    presets.SetCurrent(TSvPresetHandler::kUserId);
    session_->ApplyPresetAndSettings();
  }
  SetFontName(session_->Settings().fontName);

  // 13. The welcome window.
  if (!start.autoStart) WelcomeWindow();

  // 15. A crashed run's backups.
  OfferRestore();
  if (Ended()) return true;

  // 17. The layout and the placement.
  WorkArea area;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->availableGeometry();
    area = {r.left(), r.top(), r.width(), r.height()};
  }
  ProgramSettings& o = session_->Settings();
  const LayoutLoad layout = LoadLayout(*store_, o, area);
  popups_->SetZoomWindowPos(QPoint(o.zoomWindowX, o.zoomWindowY));
  ApplyPlacement(o);
  graph_->Attach(*session_);
  graph_->SetDayLayout(o.isDay);

  // 18. Correction factors of an earlier session.
  TDaten& setup = session_->SetupData();
  if (!layout.recordingWasRunning && o.checkStart &&
      (setup.GetKorrPeak() != 0 || setup.GetKorrLEQ() != 0)) {
    if (Ask(NoticeKind::Question, GetLangText(101), GetLangText(266), AnswerChoice::YesNo,
            Answer::Yes) == Answer::Yes) {
      setup.SetKorrPeak(0);
      setup.SetKorrLEQ(0);
      setup.SetKorrFlat(0);
      setup.SetKorrTime(0);
      session_->ValidateCalibration(false);
    }
  }

  if (Ended()) return true;

  // The settings are applied: the remote outputs follow them.
  ApplyRemoteSettings();

  // 19. Audio.
  StartAudioAtStartUp();
  if (Ended()) return true;

  // 20. Menus, calibration.
  ApplyMenuState();
  ApplyDisplaySettings();

  // 21. The basic configuration.
  if (!o.grundEinstellung) OpenDialog(ProgramDialog::BasicSettings);
  if (Ended()) return true;

  // 22. Pink-noise level.
  session_->Audio().SetLevel(-60);

  // The system clock.
  clockWatcher_ = std::make_unique<SystemClockWatcher>();
  if (parts.engineThreads) {
    (void)clockWatcher_->Start([this] {
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (session_) session_->SystemTimeChanged();
          },
          Qt::QueuedConnection);
    });
  }

  // 23. Auto start or the file of the command line.
  if (start.autoStart) {
    CloseInfoWindow();
    const auto r = StartRun();
    if (r != MeasurementSession::StartResult::Started)
      fmt::print(stderr, "Sv2019: the automatic start did not start a measurement ({})\n",
                 static_cast<int>(r));
  } else if (!commandLine_.measurementFile.empty()) {
    std::error_code ec;
    if (std::filesystem::exists(commandLine_.measurementFile, ec))
      QTimer::singleShot(0, this, [this] { ShowCommandLineFile(); });
  }
  return true;
}

void TSvProMaster::WelcomeWindow() {
  InfoWindowRequest r;
  r.title = "Sonvera Pro, Version " + GetVersionString();
  r.text = GetLangText(568);
  r.buttons = {{GetLangText(562), 0}};
  r.timeoutMs = 15000;
  ShowInfoWindow(r);
}

void TSvProMaster::OfferRestore() {
  const Result<RestoreOffer> offer = PrepareRestoreOffer(
      folders_, *store_, clock_ ? clock_().local : Now(), session_->Settings().autoStart);
  if (!offer) {
    Notify(NoticeKind::Warning, GetLangText(101), offer.error());
    restore_.restorePfad = folders_.userPfad;
    return;
  }
  restore_ = *offer;
  if (!restore_.historyProblem.empty())
    Notify(NoticeKind::Warning, GetLangText(101), restore_.historyProblem);
  if (restore_.openDialog) OpenDialog(ProgramDialog::RestoreBackup, restore_.restorePfad);
}

void TSvProMaster::StartAudioAtStartUp() {
  // No device chosen yet (or a stored one that is gone): the operator picks
  // one; nothing measures on a device nobody chose.
  if (session_->InputDeviceChosen()) session_->StartAudio();
  if (!session_->Audio().IsAudioStarted()) OpenDialog(ProgramDialog::AudioSetup);
}

void TSvProMaster::ApplyPlacement(const ProgramSettings& s) {
  // The size is never less than 200 x 150, whatever was stored. With left = 100 and right = 150
  // the width of 50 becomes 200.
  setGeometry(s.left, s.top, std::max(200, s.right - s.left), std::max(150, s.bottom - s.top));
}

void TSvProMaster::StorePlacement() {
  if (!session_) return;
  ProgramSettings& o = session_->Settings();
  // The viewer and the zoom window close and leave their places for the
  // next time.
  CloseProtocolViewer();
  if (popups_) {
    popups_->CloseZoom();
    o.zoomWindowX = popups_->ZoomWindowPos().x();
    o.zoomWindowY = popups_->ZoomWindowPos().y();
  }
  const QRect r = isMaximized() ? normalGeometry() : geometry();
  o.left = r.left();
  o.top = r.top();
  o.right = r.left() + r.width();
  o.bottom = r.top() + r.height();
  o.showCmd = isMaximized() ? 3 : isMinimized() ? 2 : 1;
}

void TSvProMaster::SetFontName(const std::string& name) {
  if (!session_) return;
  ProgramSettings& o = session_->Settings();
  if (SameNoCase(o.fontName, name) && centralWidget()->property("fontSet").toBool()) return;
  o.fontName = name;
  QFont f = centralWidget()->font();
  f.setFamily(ResolveFontFamily(QString::fromStdString(name)));
  centralWidget()->setFont(f);
  centralWidget()->setProperty("fontSet", true);
  display_->SetFontFamily(f.family());
  if (endWindow_) endWindow_->SetLayout(o.isDay, f.family());
  ApplyMenuState();
}

// --- Closing -----------------------------------------------------------------

void TSvProMaster::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!shownOnce_) {
    shownOnce_ = true;
    QTimer::singleShot(0, this, [this] { Repaint(ViewPart::MeterLayout); });
    emit firstShown();
  }
}

void TSvProMaster::closeEvent(QCloseEvent* e) {
  CloseInfoWindow();
  if (!shutDown_ && session_) {
    if (!endingSession_) {
      if (session_->MeasurementRunning() || session_->EndWindow().has_value()) {
        Notify(NoticeKind::Warning, GetLangText(78), GetLangText(76) + "\r\n" + GetLangText(77));
        e->ignore();
        return;
      }
      if (Ask(NoticeKind::Question, GetLangText(80), GetLangText(79), AnswerChoice::YesNo,
              Answer::Yes) != Answer::Yes) {
        e->ignore();
        return;
      }
    }
    shutDown_ = true;
    if (clockWatcher_) clockWatcher_->Stop();
    if (tArtNet_) tArtNet_->stop();
    if (tFestival_) tFestival_->stop();
    // The last records go out while the broker takes them, up to 2 s.
    if (festival_) festival_->Stop(std::chrono::seconds(2));
    if (remote_) {
      remote_->ArtNet().StopArtNet();
      remote_->StopWebServer();
      remote_->SaveArtNet(*store_);
    }
    StorePlacement();
    session_->Shutdown();
    if (endWindow_) endWindow_->hide();
    if (blocker_) blocker_->Release();
    HideTrayIcon();
  }
  e->accept();
}

void TSvProMaster::EndSessionNow(const QString& why) {
  if (shutDown_) return;
  fmt::print(stderr, "Sv2019: the session ends ({})\n", why.toStdString());
  // Set before EndSession(), so that notices and questions raised by it go to stderr and cannot
  // wait for an operator.
  endingSession_ = true;
  CloseInfoWindow();
  if (session_) session_->EndSession();
  Quit();
}

void TSvProMaster::Quit() {
  // Makes closeEvent() go straight to the shutdown. The call of exit() then ends the event loop
  // even if another window is still open.
  endingSession_ = true;
  close();
  QCoreApplication::exit(0);
}

void TSvProMaster::OnCommitDataRequest(QSessionManager& manager) {
  // With a run in progress and the wish to refuse shutdowns, the run simply goes on. In all other
  // cases the session is ended at once, within this signal.
  if (session_ && session_->MeasurementRunning() && session_->Settings().blockWinExit) {
    // cancel() is called only after the session manager has allowed interaction with the user.
    if (manager.allowsInteraction()) manager.cancel();
    return;
  }
  EndSessionNow(QStringLiteral("session manager"));
}

}  // namespace sv
