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

QMessageBox::Icon IconOf(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::Information:
      return QMessageBox::Information;
    case NoticeKind::Warning:
      return QMessageBox::Warning;
    case NoticeKind::Error:
      return QMessageBox::Critical;
    case NoticeKind::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButton ButtonOf(Answer a) {
  switch (a) {
    case Answer::Ok:
      return QMessageBox::Ok;
    case Answer::Cancel:
      return QMessageBox::Cancel;
    case Answer::Yes:
      return QMessageBox::Yes;
    case Answer::No:
      return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

// The tray icon's warning triangle, outlined in red on transparent.
QIcon TrayImage(int s, bool lit) {
  QPixmap pm(s, s);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double base = s / std::sqrt(2.0) + 2;
  QPainterPath path;
  path.moveTo(s / 2.0, 3);
  path.lineTo(s - 3, base);
  path.lineTo(3, base);
  path.closeSubpath();
  QPen pen(lit ? QColor(255, 0, 0) : QColor(128, 0, 0));
  pen.setWidthF(0.2 * s);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.drawPath(path);
  return QIcon(pm);
}

bool SameNoCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

TSvProMaster::TSvProMaster(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("TSvProMaster"));
  poster_ = std::make_unique<QtCommandPoster>(this);
  popups_ = new TPopupWindows(*poster_, this);
  popups_->SetProgramClosingQuery([this] { return shutDown_ || endingSession_; });
  display_ = new TMainDisplay(this);
  log_ = display_->LogMemo();
  events_ = display_->EventMemo();
  setCentralWidget(display_);
  connect(display_, &TMainDisplay::fieldClicked, this, &TSvProMaster::ShowFieldExplanation);
  connect(display_, &TMainDisplay::peakPanelClicked, this, [this](int which) {
    if (session_ && session_->MeasurementRunning()) poster_->Post(kCmdShowHighestPeak, which);
  });
  connect(display_, &TMainDisplay::soundLineClicked, this, [this] {
    if (session_ && !session_->MeasurementRunning() && !session_->Audio().IsAudioStarted())
      OpenDialog(ProgramDialog::AudioSetup);
  });
  connect(display_, &TMainDisplay::clockMenuRequested, this, &TSvProMaster::ClockMenu);
  connect(display_, &TMainDisplay::clipped, this,
          [this] { poster_->Post(kCmdFrontForClipping, 1); });
  connect(display_, &TMainDisplay::fieldsRightClicked, this, [this](bool upper) {
    if (session_) session_->FieldsRightClicked(upper);
  });
  connect(display_, &TMainDisplay::noiseCommand, this,
          [this](int code, qintptr argument) { poster_->Post(code, argument); });
  graph_ = new TGraphPanel(*poster_, display_);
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
  BuildMenus();
  ApplyLanguage();
}

TSvProMaster::~TSvProMaster() {
  // Whatever the shutdown still has to say goes to the log: no window may
  // open from a window being destroyed.
  destroying_ = true;
  if (clockWatcher_) clockWatcher_->Stop();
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
  return menus_[static_cast<std::size_t>(item)];
}

// --- Menus -------------------------------------------------------------------

QAction* TSvProMaster::AddAction(QMenu* menu, MenuItem item, std::function<void()> handler) {
  auto* a = menu ? menu->addAction(QString()) : menuBar()->addAction(QString());
  a->setObjectName(QStringLiteral("menuItem%1").arg(static_cast<int>(item)));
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
  auto post = [this](int code, std::intptr_t arg) {
    return [this, code, arg] { poster_->Post(code, arg); };
  };

  QMenu* program = menu(MenuItem::MenuProgram);
  AddAction(program, MenuItem::Exit, [this] { close(); });

  QMenu* settings = menu(MenuItem::MenuSettings);
  connect(settings, &QMenu::aboutToShow, this, [this] { poster_->Post(kCmdEvaluateReadiness, 0); });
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
  AddAction(language, MenuItem::LanguageGerman, post(kCmdLanguage, kLangGerman))
      ->setCheckable(true);
  AddAction(language, MenuItem::LanguageEnglish, post(kCmdLanguage, kLangEnglish))
      ->setCheckable(true);
  settings->addSeparator();
  AddAction(settings, MenuItem::ResetAllSettings, dialog(ProgramDialog::ResetAllSettings));

  QMenu* data = menu(MenuItem::MenuData);
  AddAction(data, MenuItem::Description, [this] { OpenProtocolData(); });
  data->addSeparator();
  AddAction(data, MenuItem::EditHints, post(kCmdOpenHints, 0));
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
      poster_->Post(kCmdRepaintGraphToo, 0);
    }
  })->setCheckable(true);
  AddAction(layoutMenu, MenuItem::Night, [this] {
    if (session_ && session_->Settings().isDay) {
      session_->Settings().isDay = false;
      graph_->SetDayLayout(false);
      poster_->Post(kCmdRepaintGraphToo, 0);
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
  session_->UpdateReadiness();
  const MainMenuState st = ComputeMainMenu(CurrentMenuInputs());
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
  r.buttons = {{GetLangText(19), 0}, {GetLangText(ri.buttonRow), ri.action}};
  r.timeoutMs = 15000;
  r.placement = InfoWindowRequest::Placement::AtMouse;
  Menu(MenuItem::MenuMeasure)->setEnabled(false);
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
    ArtNetInputs in;
    in.statusPeak = session_->Limits().statusPeak();
    in.measurementRunning = session_->MeasurementRunning();
    in.statusLeq = in.measurementRunning ? session_->Limits().statusLeq() : -1;
    in.statusLeqK = session_->Limits().statusLeqK();
    if (!remote_->ArtNet().tArtNetTimer(in)) tArtNet_->stop();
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
      poster_->Post(kCmdShowCommandLineFile, 0);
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
  if (restore_.openDialog) OpenDialog(ProgramDialog::RestoreBackup, restore_.restorePfad);
}

void TSvProMaster::StartAudioAtStartUp() {
  session_->StartAudio();
  if (!session_->Audio().IsAudioStarted()) OpenDialog(ProgramDialog::AudioSetup);
}

void TSvProMaster::ApplyPlacement(const ProgramSettings& s) {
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

// --- Commands ----------------------------------------------------------------

bool TSvProMaster::event(QEvent* e) {
  if (e->type() == MainCommandEvent::EventType()) {
    auto* c = static_cast<MainCommandEvent*>(e);
    if (session_) {
      runningBefore_ = session_->MeasurementRunning() || session_->EndWindow().has_value();
      session_->HandleCommand(c->code(), c->argument());
    }
    return true;
  }
  return QMainWindow::event(e);
}

void TSvProMaster::WindowCommand(int code, std::intptr_t argument) {
  switch (code) {
    case kCmdBringUpForLimit:
      OnBringUpForLimit();
      break;
    case kCmdDeviceLost:
      OnDeviceLost(runningBefore_);
      break;
    case kCmdShowCommandLineFile:
      OpenDialog(ProgramDialog::ProtocolViewer, commandLine_.measurementFile);
      break;
    case kCmdInfoWindowAction:
      OnInfoWindowAction(static_cast<int>(argument));
      break;
    case kCmdEvaluateReadiness:
    case kCmdReadinessAfterAudio:
      StatusChanged();
      break;
    case kCmdShowHighestPeak:
      ShowHighestPeak(static_cast<int>(argument));
      break;
    case kCmdLanguage:
      if (argument == kLangGerman || argument == kLangEnglish) {
        SetCurrentLanguage(static_cast<int>(argument));
        ApplyLanguage();
        display_->ApplyLanguage();
        DisplayCommand(kCmdSoundCardLine, 0);
        DisplayCommand(kCmdForgetUpperTexts, 0);
        if (session_ && !session_->MeasurementRunning()) session_->ApplyPresetAndSettings();
      }
      break;
    case kCmdOpenHints:
      OpenDialog(ProgramDialog::HintsEditor);
      break;
    case kCmdProtocolViewer:
      if (argument == 2 || argument == 3) CloseProtocolViewer();
      break;
    case kCmdUpdateServerInfo:
      UpdateServerInfo();
      break;
    case kCmdHintsSaved:
    case kCmdHintsCancelled:
      EndHinweise(code == kCmdHintsSaved);
      break;
    default:
      // Repaints and the display's own commands belong to the display
      // and the graph.
      DisplayCommand(code, argument);
      if (graph_) graph_->HandleCommand(code, argument);
      break;
  }
}

void TSvProMaster::OnInfoWindowAction(int action) {
  CloseInfoWindow();
  if (Menu(MenuItem::MenuMeasure)) Menu(MenuItem::MenuMeasure)->setEnabled(true);
  switch (action) {
    case 1:
      OpenDialog(ProgramDialog::AudioSetup);
      break;
    case 3:
      optionsPageOnce_ = kPageSave;  // the logging page
      OpenDialog(ProgramDialog::ProgramOptions);
      break;
    case 5:
      RunCorrectionAssistant();
      break;
    case 6:
      OpenDialog(ProgramDialog::Calibration);
      break;
    default:
      break;
  }
}

void TSvProMaster::OnDeviceLost(bool stopped) {
  if (stopped) {
    // Let the stop's windows settle before the question.
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (session_->Audio().AskDeviceLost(stopped) == Answer::Yes)
    OpenDialog(ProgramDialog::AudioSetup);
  else
    Quit();
}

void TSvProMaster::OnBringUpForLimit() {
  const int mode = session_->Settings().aeMode;
  if (mode == 3 || mode == 4) showMaximized();
  if ((mode == 2 || mode == 4) && !isActiveWindow()) {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
    BringToFront();
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    show();
  } else if (isMinimized()) {
    showNormal();
  }
}

void TSvProMaster::ShowHighestPeak(int which) {
  if (!session_ || !session_->MeasurementRunning()) return;
  if (which == 0 && !session_->protDaten().GetIsInterval()) return;
  const auto info = session_->HighestPeakInfo(which == 1, FormatSettings::System());
  const QPoint at = QCursor::pos();
  popups_->ShowInfoWindow(std::max(1, at.x()), std::max(1, at.y()), 0, 0, QString(), 0,
                          UiText(GetLangText(19)), 5000, UiText(info.header), UiText(info.text));
}

void TSvProMaster::BringToFront() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

MeasurementSession::StartResult TSvProMaster::StartRun() {
  if (!session_ || Ended()) return MeasurementSession::StartResult::NoEngine;
  const auto r = session_->StartMeasurement();
  // The session switches the menus before the run is marked as running.
  MenusChanged();
  return r;
}

void TSvProMaster::StopMeasurementByOperator() {
  if (session_) session_->stopMessung(1);
}

void TSvProMaster::PrintReportFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    Notify(NoticeKind::Warning, GetLangText(112),
           GetLangText(110) + file.string() + "\r\n" + GetLangText(111));
    return;
  }
  OpenDialog(ProgramDialog::PrintReport, file);
}

// --- Session view ------------------------------------------------------------

void TSvProMaster::LogChanged() {
  if (!session_) return;
  QStringList lines;
  for (const auto& l : session_->Log().Lines()) lines << UiText(l);
  log_->setPlainText(lines.join('\n'));
  RefreshZoom(kZoomMeasurementLog);
}

void TSvProMaster::RefreshZoom(int id) {
  if (!popups_ || popups_->lastZoomId() != id || !popups_->ZoomWindow() ||
      !popups_->ZoomWindow()->isVisible())
    return;
  if (id == kZoomMeasurementLog)
    popups_->ShowZoom(log_->toPlainText(), RowText(868), id);
  else if (id == kZoomEvents)
    popups_->ShowZoom(events_->toPlainText(), RowText(861), id);
}

bool TSvProMaster::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::MouseButtonPress || !display_)
    return QMainWindow::eventFilter(watched, e);
  const auto* m = static_cast<QMouseEvent*>(e);
  if (watched == log_->viewport() && m->button() == Qt::LeftButton) {
    if (log_->document()->blockCount() > 1)
      popups_->ShowZoom(log_->toPlainText(), RowText(868), kZoomMeasurementLog);
    return true;
  }
  if (watched == events_->viewport() && m->button() == Qt::LeftButton) {
    HideTrayIcon();
    if (!events_->toPlainText().isEmpty())
      popups_->ShowZoom(events_->toPlainText(), RowText(861), kZoomEvents);
    return true;
  }
  if (watched == events_->viewport() && m->button() == Qt::RightButton) {
    EventMenu(m->globalPosition().toPoint());
    return true;
  }
  if (watched == display_->ServerMemo()->viewport()) {
    if (m->button() == Qt::RightButton ||
        (m->button() == Qt::LeftButton && session_ && session_->MeasurementRunning())) {
      ShowServerInfoZoom();
    } else if (m->button() == Qt::LeftButton) {
      optionsPageOnce_ = kPageIp;  // the communication page
      OpenDialog(ProgramDialog::ProgramOptions);
    }
    return true;
  }
  return QMainWindow::eventFilter(watched, e);
}

void TSvProMaster::UpdateServerInfo() {
  if (!remote_ || !session_) return;
  const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  serverLines_ = BuildServerInfoLines(remote_->Ips(), session_->Settings().ipPort,
                                      remote_->WebSessions(), lang, FormatSettings::System());
  QStringList lines;
  for (const auto& l : serverLines_) lines << UiText(l);
  display_->ServerMemo()->setPlainText(lines.join('\n'));
  if (popups_ && popups_->lastZoomId() == kZoomWebServer && popups_->ZoomWindow() &&
      popups_->ZoomWindow()->isVisible())
    ShowServerInfoZoom();
}

void TSvProMaster::ShowServerInfoZoom() {
  if (!remote_) return;
  const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  if (const auto text = ShowServerInfoZoomText(&remote_->Ips(), serverLines_, lang))
    popups_->ShowZoom(UiText(*text), UiText(ServerInfoZoomTitle(lang)), kZoomWebServer);
}

void TSvProMaster::EventAdded(const SpecialEventEntry& e) {
  const FormatSettings fs = FormatSettings::System();
  // Newest first, as the session keeps them.
  QStringList lines;
  if (session_)
    for (const SpecialEventEntry& x : session_->EventList()) lines << UiText(EventLine(x, fs));
  display_->SetEventsVisible(true);
  events_->setPlainText(lines.join('\n'));
  RefreshZoom(kZoomEvents);
  if (e.showIcon) ShowTrayWarning(e.text + "\r\n" + FormatDateTime(e.time, fs));
}

void TSvProMaster::EventsCleared() {
  HideTrayIcon();
  events_->clear();
  display_->SetEventsVisible(false);
  RefreshZoom(kZoomEvents);
}

void TSvProMaster::EventMenu(QPoint at) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("popEvents"));
  QAction* clear = menu.addAction(RowText(869));
  clear->setEnabled(session_ && !session_->MeasurementRunning() && !session_->EndWindow());
  connect(clear, &QAction::triggered, this, [this] {
    if (session_) session_->ClearEventList();
  });
  menu.exec(at);
}

void TSvProMaster::ShowTrayWarning(const std::string& text) {
  if (!tray_) return;
  tray_->hide();
  tray_->setToolTip(RowText(101) + ": " + UiText(text).section('\n', 0, 0));
  tray_->show();
  trayBlink_->start();
  tray_->showMessage(RowText(101), UiText(text), QSystemTrayIcon::Warning, 60000);
}

void TSvProMaster::HideTrayIcon() {
  if (!tray_) return;
  trayBlink_->stop();
  tray_->hide();
}

void TSvProMaster::StatusChanged() {
  if (!session_) return;
  for (int i = 0; i < 3; ++i)
    statusPanels_[static_cast<std::size_t>(i)]->setText(UiText(session_->StatusPanel(i)));
  // The correction factors, rebuilt whenever the readiness is evaluated.
  const TDaten& setup = session_->SetupData();
  statusPanels_[1]->setText(UiText(CorrectionStatusText(
      setup.GetKorrPeak(), setup.GetKorrLEQ(), FormatSettings::System().decimalSeparator)));
}

void TSvProMaster::MenusChanged() {
  ApplyMenuState();
  UpdateShutdownBlocker();
  if (viewer_ != nullptr && session_)
    viewer_->SetMeasurementRunning(session_->MeasurementRunning());
}

void TSvProMaster::UpdateShutdownBlocker() {
  if (!blocker_ || !session_) return;
  if (session_->MeasurementRunning()) {
    if (!blocker_->Held()) {
      // A delay lock always, so a shutdown waits for the run to be saved;
      // a block lock when the operator wants shutdowns refused.
      const Status st = blocker_->Acquire(GetLangText(76), session_->Settings().blockWinExit
                                                               ? ShutdownPolicy::Block
                                                               : ShutdownPolicy::Delay);
      if (!st.ok()) fmt::print(stderr, "Sv2019: no shutdown lock: {}\n", st.error());
    }
  } else {
    blocker_->Release();
  }
}

void TSvProMaster::EndWindowChanged() {
  EndOfMeasurement* state = session_ ? session_->EndWindowState() : nullptr;
  if (!state) {
    if (endWindow_) {
      endWindow_->hide();
      endWindow_->deleteLater();
      endWindow_ = nullptr;
    }
    return;
  }
  if (!endWindow_) {
    endWindow_ = new TEndOfMeasurement(*state, *poster_, this);
  } else {
    endWindow_->SetState(*state);
  }
  endWindow_->SetLayout(session_->Settings().isDay, centralWidget()->font().family());
  endWindow_->Refresh();
  endWindow_->show();
  endWindow_->raise();
}

// --- Operator ----------------------------------------------------------------

void TSvProMaster::Notify(NoticeKind kind, const std::string& caption, const std::string& text) {
  if (destroying_ || endingSession_) {
    fmt::print(stderr, "Sv2019: {}: {}\n", caption, text);
    return;
  }
  QMessageBox box(IconOf(kind), UiText(caption), UiText(text), QMessageBox::Ok, this);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.exec();
}

Answer TSvProMaster::Ask(NoticeKind kind, const std::string& caption, const std::string& text,
                         AnswerChoice choice, Answer preselected) {
  if (destroying_ || endingSession_) {
    fmt::print(stderr, "Sv2019: {}: {} ({})\n", caption, text,
               "answered by its preselected button");
    return preselected;
  }
  QMessageBox::StandardButtons buttons;
  switch (choice) {
    case AnswerChoice::Ok:
      buttons = QMessageBox::Ok;
      break;
    case AnswerChoice::OkCancel:
      buttons = QMessageBox::Ok | QMessageBox::Cancel;
      break;
    case AnswerChoice::YesNo:
      buttons = QMessageBox::Yes | QMessageBox::No;
      break;
    case AnswerChoice::YesNoCancel:
      buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      break;
  }
  QMessageBox box(IconOf(kind), UiText(caption), UiText(text), buttons, this);
  box.setDefaultButton(ButtonOf(preselected));
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  switch (box.exec()) {
    case QMessageBox::Ok:
      return Answer::Ok;
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    default:
      return Answer::Cancel;
  }
}

std::optional<std::string> TSvProMaster::ChooseSaveFile(const SaveFileRequest& request) {
  QFileDialog dlg(this, UiText(request.title), QString::fromStdString(request.folder.string()),
                  QtFilter(request.filter));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
  dlg.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  return dlg.selectedFiles().front().toStdString();
}

PreStartAnswer TSvProMaster::ShowPreStartCheck(const PreStartCheck& check) {
  PreStartCheckDialog dlg(check, this);
  dlg.exec();
  return dlg.answer();
}

int TSvProMaster::ShowHeadroomCheck(HeadroomCheck& check) {
  HeadroomCheckDialog dlg(check, this);
  dlg.exec();
  return dlg.result_code();
}

void TSvProMaster::RunCorrectionAssistant() {
  OpenDialog(ProgramDialog::CorrectionAssistant);
}

std::optional<CalibrationOutcome> TSvProMaster::RunCalibration(bool after) {
  // The session shows the wizard (ShowCalibration).
  (void)after;
  return std::nullopt;
}

void TSvProMaster::ShowCalibration(calibration::TKalibrierung& wizard) {
  // The remote-control box is offered when the web page is served.
  TKalibrierungDialog dlg(wizard, remote_ && remote_->WebActive(), this);
  dlg.exec();
  PublishToWeb();
}

void TSvProMaster::ShowCorrection(calibration::TaKorr& wizard) {
  TaKorrDialog dlg(wizard, session_ && session_->Settings().useTwoMics, this);
  dlg.exec();
}

void TSvProMaster::OpenMeasurementParameters() {
  OpenDialog(ProgramDialog::MeasurementParameters);
}

void TSvProMaster::OpenProtocolData() {
  OpenDialog(ProgramDialog::ProtocolData);
}

// --- Hooks -------------------------------------------------------------------

void TSvProMaster::ShowInfoWindow(const InfoWindowRequest& request) {
  // The first button is the left one ("Close", "Next"), a second one the
  // right one (the remedy); any other click posts 0.
  QString leftText, rightText;
  std::intptr_t leftValue = 0, rightValue = 0;
  if (!request.buttons.empty()) {
    leftText = UiText(request.buttons[0].caption);
    leftValue = request.buttons[0].action;
  }
  if (request.buttons.size() > 1) {
    rightText = UiText(request.buttons[1].caption);
    rightValue = request.buttons[1].action;
  }
  int x = 0, y = 0;
  if (request.placement == InfoWindowRequest::Placement::AtMouse) {
    const QPoint at = QCursor::pos();
    x = std::max(1, at.x());
    y = std::max(1, at.y());
  }
  TinfoWindow* w =
      popups_->ShowInfoWindow(x, y, 0, rightValue, rightText, leftValue, leftText,
                              request.timeoutMs, UiText(request.title), UiText(request.text));
  if (w) w->setObjectName(QStringLiteral("InfoWindow"));
}

void TSvProMaster::CloseInfoWindow() {
  if (popups_) popups_->CloseInfoWindow();
}

bool TSvProMaster::InfoWindowOpen() const {
  return popups_ && popups_->InfoWindow() != nullptr && popups_->InfoWindow()->isVisible();
}

void TSvProMaster::OpenDialog(ProgramDialog dialog, const std::filesystem::path& file) {
  if (Ended()) return;
  const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  // The settings and the report data are not changed under a running
  // loudest-point search.
  if (session_ &&
      (dialog == ProgramDialog::ProgramOptions || dialog == ProgramDialog::BasicSettings ||
       dialog == ProgramDialog::MeasurementParameters || dialog == ProgramDialog::ProtocolData))
    session_->EndLoudestPointSearch();
  switch (dialog) {
    case ProgramDialog::About:
      popups_->ShowAbout(AboutTexts(GetVersionString(), lang));
      return;
    case ProgramDialog::CurrentSettings:
      if (session_) {
        SummaryDevices devices;
        const AudioSettings& a = session_->Audio().Settings();
        if (AudioBackend* wave = session_->Audio().Backend(kModeWave)) {
          const auto inputs = wave->InputDevices();
          const int id = session_->Settings().kalIoId;
          if (id >= 0 && id < static_cast<int>(inputs.size()))
            devices.waveCalDevice = inputs[static_cast<std::size_t>(id)].name;
        }
        if (AudioBackend* b = session_->Audio().Backend(a.IOMode))
          devices.asioChannel = b->Describe(a, session_->Audio().IsAudioStarted()).currentInputName;
        popups_->ShowCurrentSettings(CurrentSettingsTexts(
            session_->CurrentPreset(), ReadSetupSummaryValues(session_->SetupData()),
            session_->Settings(), devices, FormatSettings::System(), lang));
      }
      return;
    case ProgramDialog::ResetAllSettings:
      if (session_ && ResetAllSettings(session_->Settings(), *this, lang, store_)) {
        session_->Rings().SetChannelMode(kChannelModeNone);
        ApplyMenuState();
      }
      return;
    case ProgramDialog::ProgramOptions:
      if (session_) OpenProgramOptions(optionsPageOnce_.value_or(optionsPage_));
      optionsPageOnce_.reset();
      return;
    case ProgramDialog::MeasurementParameters:
      if (session_) {
        RunMeasurementOptions(*session_, *this, this);
        ApplyMenuState();
      }
      return;
    case ProgramDialog::AudioSetup:
      if (session_) {
        CloseInfoWindow();
        if (popups_) popups_->CloseZoom();
        const bool autoStart = RunAudioSetupDialog(this, *session_, *store_, *this, *poster_);
        ApplyMenuState();
        if (autoStart) StartRun();
      }
      return;
    case ProgramDialog::BasicSettings:
      if (session_) {
        RunBasicSettingsDialog(this, *session_, *store_, *this, *poster_);
        ApplyMenuState();
      }
      return;
    case ProgramDialog::ProtocolViewer:
      OpenProtocolViewer(file);
      return;
    case ProgramDialog::PrintReport:
      PrintIt(file);
      return;
    case ProgramDialog::ProtocolData:
      OpenReportData();
      return;
    case ProgramDialog::HintsEditor:
      OpenHintsEditor();
      return;
    case ProgramDialog::Calibration:
      if (session_) session_->Calibrate(false);
      return;
    case ProgramDialog::LoudestPointMeasurement:
    case ProgramDialog::LoudestPointReference:
      if (session_)
        session_->ToggleLoudestPointSearch(dialog == ProgramDialog::LoudestPointReference);
      return;
    case ProgramDialog::CalibrationAfterRun:
      if (session_) session_->HandleCommand(kCmdEndWindowCalibrate, 0);
      return;
    case ProgramDialog::CorrectionAssistant:
      if (session_) session_->DetermineCorrection();
      return;
    case ProgramDialog::CorrectionTextsImmission:
    case ProgramDialog::CorrectionTextsMeasurement:
      // Not modal, one at a time, where it was last.
      if (editKorr_) {
        editKorr_->raise();
        editKorr_->activateWindow();
        return;
      }
      if (session_) {
        const int mode = dialog == ProgramDialog::CorrectionTextsImmission ? 1 : 2;
        TDaten& d = session_->SetupData();
        std::array<std::string, 4> lines;
        for (int i = 0; i < 4; ++i)
          lines[static_cast<std::size_t>(i)] = mode == 1 ? d.GetKorrImText(i) : d.GetKorrEText(i);
        auto* editor = new TEditKorr(mode, lines, this);
        editor->setAttribute(Qt::WA_DeleteOnClose);
        ProgramSettings& o = session_->Settings();
        if (o.posEditKorrX >= 0 && o.posEditKorrY >= 0)
          editor->move(o.posEditKorrX, o.posEditKorrY);
        connect(editor, &QDialog::accepted, this, [this, editor, mode] {
          if (!session_) return;
          TDaten& data = session_->SetupData();
          const auto out = editor->Lines();
          for (int i = 0; i < 4; ++i) {
            if (mode == 1)
              data.SetKorrImText(out[static_cast<std::size_t>(i)], i);
            else
              data.SetKorrEText(out[static_cast<std::size_t>(i)], i);
          }
        });
        connect(editor, &QDialog::finished, this, [this, editor] {
          if (!session_) return;
          session_->Settings().posEditKorrX = editor->x();
          session_->Settings().posEditKorrY = editor->y();
        });
        editKorr_ = editor;
        editor->show();
      }
      return;
    case ProgramDialog::RestoreBackup:
      if (session_) {
        TRestoreBackup d(QString::fromStdString(folders_.userPfad.string()), this);
        d.InitDir(QString::fromStdString((file.empty() ? folders_.userPfad : file).string()));
        if (d.exec() == QDialog::Accepted && !d.GetRestoreFile().isEmpty()) {
          // The restored file becomes the last protocol and is shown.
          const std::filesystem::path restored = d.GetRestoreFile().toStdString();
          session_->Settings().lastProt = restored.string();
          std::error_code ec;
          if (std::filesystem::exists(restored, ec))
            OpenDialog(ProgramDialog::ProtocolViewer, restored);
        }
      }
      return;
  }
}

// --- Main display ------------------------------------------------------------

void TSvProMaster::SetGraphWidget(QWidget* graph) {
  // The level graph shows the read-out left of its buttons.
  const bool ours = graph != nullptr && graph == graph_;
  if (ours) graph_->SetReadOut(display_->Readout());
  display_->SetGraphWidget(graph, ours);
}

void TSvProMaster::SetGraphCursor(TDateTime cursor) {
  graphCursor_ = cursor;
  if (!session_) return;
  const FormatSettings fs = FormatSettings::System();
  const TSvPreset& p = session_->CurrentPreset();
  TSaveIT5 value;
  ReadoutValue v;
  if (session_->protDaten().GetValueAtTime(value, cursor)) {
    v.found = true;
    v.time = value.TimeStamp;
    v.leq = value.Leq;
    v.leqK = value.LeqK;
    v.peak = value.Peak;
  }
  const int language = CurrentLanguage();
  const ReadoutLabels labels{LeqWindowLabel(p.idM1, p.paM1, false, language),
                             LeqWindowLabel(p.idM2, p.paM2, false, language),
                             PeakQuantityName(p.idM3, p.paM3, language),
                             LevelUnitName(p.idM1),
                             LevelUnitName(p.idM2),
                             LevelUnitName(p.idM3)};
  display_->SetReadout(
      UiText(GraphReadoutText(FormatDateTime(cursor, fs), FormatDateTime(v.time, fs), v, labels,
                              session_->protDaten().GetNKS(), fs.decimalSeparator)));
}

MainDisplayState TSvProMaster::CurrentDisplayState() const {
  const TDateTime now = clock_ ? clock_().local : Now();
  return ReadDisplayState(*session_, now, FormatSettings::System());
}

void TSvProMaster::ApplyDisplaySettings() {
  if (!session_) return;
  const ProgramSettings& o = session_->Settings();
  display_->SetOptions(o.umrandung, o.showProgress, o.slowPc);
  if (endWindow_) endWindow_->SetLayout(o.isDay, centralWidget()->font().family());
  if (display_->IsDay() != o.isDay || !display_->property("colorsSet").toBool()) {
    display_->SetDisplayColors(o.isDay);
    display_->setProperty("colorsSet", true);
    // The status bar's panels are painted in the window's colours too.
    const DisplayColors c = LayoutColors(o.isDay);
    QPalette pal = statusBar()->palette();
    pal.setColor(QPalette::Window, QColor(c.background.r, c.background.g, c.background.b));
    pal.setColor(QPalette::WindowText, QColor(c.text.r, c.text.g, c.text.b));
    statusBar()->setAutoFillBackground(true);
    statusBar()->setPalette(pal);
    for (QLabel* panel : statusPanels_) panel->setPalette(pal);
    // As the layout's switch asks: the meters, the read-out and the fields.
    poster_->Post(kCmdLayoutMeters, 0);
    poster_->Post(kCmdRepaintLowerDisplay, 0);
    poster_->Post(kCmdForgetUpperTexts, 0);
  }
}

// The browsers see what the window shows: the four fields as the display
// model holds them, the activity state and the header's event name.
void TSvProMaster::PublishToWeb() {
  // Nobody reads the feed while the server is off; its first publication
  // after the start brings it up to date.
  if (!remote_ || !session_ || !remote_->WebActive()) return;
  webFields_.Apply(display_->Model());
  const int statusMessung = session_->WebActivityState();
  const bool findPeak = session_->IsFindPeak();
  const int statusInfo = session_->statusInfo();
  const auto blocks = static_cast<std::int32_t>(session_->protDaten().GetNumBlocks());
  std::string event = session_->protDaten().GetVeranstaltung();
  // A calibration under remote control shows its steps on the page (state 5).
  const TWebCalibration calibration = session_->CalibrationWebState();
  remote_->Feed().Update([&](TWebDisplayState& s) {
    s.fields = webFields_.Table();
    s.calibration = calibration;
    s.statusMessung = statusMessung;
    s.isFindPeak = findPeak;
    if (s.statusInfo != statusInfo) s.veranstaltung = event;
    s.statusInfo = statusInfo;
    s.numBlocks = blocks;
  });
}

void TSvProMaster::DisplayCommand(int code, std::intptr_t argument) {
  if (!session_) return;
  switch (code) {
    case kCmdLiveValues:
    case kCmdForgetUpperTexts:
      ApplyDisplaySettings();
      {
        // The upper and the lower fields; only the upper ones keep a cache
        // that the forcing code clears.
        const MainDisplayState st = CurrentDisplayState();
        display_->RepaintUpper(st, code == kCmdForgetUpperTexts);
        display_->RepaintLower(st);
        PublishToWeb();
        break;
      }
    case kCmdRepaintLowerDisplay:
      // The read-out under the graph: the graph's cursor moved, or a value
      // stored since may now be there.
      if (graph_ && graph_->Controls().HasCursor()) graphCursor_ = graph_->Controls().cursorTime();
      if (graphCursor_ > 0) SetGraphCursor(graphCursor_);
      break;
    case kCmdRepaintMeters:
      display_->RepaintMeters(ReadMeterState(*session_, FormatSettings::System()));
      break;
    case kCmdRepaintClock: {
      const MainDisplayState st = CurrentDisplayState();
      display_->RepaintClock(st, FormatLongTime(st.nowLocal, st.format));
      break;
    }
    case kCmdLayoutMeters:
      display_->LayoutMeters(CurrentDisplayState());
      break;
    case kCmdSoundCardLine:
      display_->SetSoundLine(UiText(session_->Audio().sound_label()));
      break;
    case kCmdRepaintGraphToo:
      ApplyDisplaySettings();
      break;
    default:
      (void)argument;
      break;
  }
}

void TSvProMaster::ShowFieldExplanation(int field, QPoint at) {
  (void)at;
  if (!session_ || !session_->Settings().showInfo) return;
  const MainDisplayState st = CurrentDisplayState();
  const std::array<int, 4> ids = st.isFindPeak ? DisplayModel::kFindPeakIds : st.ids;
  const TSvPreset& p = session_->CurrentPreset();
  ExplanationInput in;
  in.shortWindowSeconds = p.paM2;
  in.leqWindow = p.paM1;
  in.shortLabel = LeqWindowLabel(p.idM2, p.paM2, false, CurrentLanguage());
  in.leqLabelWithMode = LeqWindowLabel(p.idM1, p.paM1, true, CurrentLanguage());
  InfoWindowRequest r;
  r.title = GetLangText(ExplanationTitleRow(field));
  r.text = DisplayExplanation(ids[static_cast<std::size_t>(field)], in, CurrentLanguage());
  r.buttons.push_back({GetLangText(19), 0});
  if (!session_->MeasurementRunning()) r.buttons.push_back({GetLangText(92), 3});
  r.timeoutMs = 5000;
  r.placement = InfoWindowRequest::Placement::AtMouse;
  ShowInfoWindow(r);
}

void TSvProMaster::ClockMenu(QPoint at) {
  if (!session_) return;
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("popClock"));
  // The count-down entry exists but is not offered.
  for (int mode = 1; mode <= 2; ++mode) {
    QAction* a = menu.addAction(RowText(304 + mode));
    a->setCheckable(true);
    a->setChecked(session_->Settings().zeitanzeige == mode);
    connect(a, &QAction::triggered, this, [this, mode] {
      session_->Settings().zeitanzeige = mode;
      DisplayCommand(kCmdRepaintClock, 1);
    });
  }
  menu.exec(at);
}

// --- Closing -----------------------------------------------------------------

void TSvProMaster::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!shownOnce_) {
    shownOnce_ = true;
    poster_->Post(kCmdLayoutMeters, 4);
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
  endingSession_ = true;
  CloseInfoWindow();
  if (session_) session_->EndSession();
  Quit();
}

void TSvProMaster::Quit() {
  endingSession_ = true;
  close();
  QCoreApplication::exit(0);
}

void TSvProMaster::OnCommitDataRequest(QSessionManager& manager) {
  if (session_ && session_->MeasurementRunning() && session_->Settings().blockWinExit) {
    if (manager.allowsInteraction()) manager.cancel();
    return;
  }
  EndSessionNow(QStringLiteral("session manager"));
}

// --- Remote outputs and the program options -------------------------------

void TSvProMaster::ApplyRemoteSettings() {
  if (!remote_ || !session_) return;
  ProgramSettings& o = session_->Settings();
  const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
  const ProgramRemote::WebResult web = remote_->ApplyWebServer(o.ipPort, lang);
  // The settings keep what is in force: a port that could not be had is
  // not stored, nor addresses the server does not serve.
  o.ipPort = web.portInForce;
  o.useIps = remote_->Ips().GetUseState();
  if (!web.warningText.empty()) {
    fmt::print(stderr, "Sv2019: {}\n", web.warningText);
    Notify(NoticeKind::Warning, web.warningCaption, web.warningText);
  }
  if (remote_->ApplyArtNet())
    tArtNet_->start();
  else
    tArtNet_->stop();
  const std::string status = remote_->ArtNet().StatusText();
  if (!status.empty() && statusPanels_[2]) statusPanels_[2]->setText(UiText("ARTNet: " + status));
  UpdateServerInfo();
  PublishToWeb();
}

void TSvProMaster::OpenProgramOptions(int page) {
  MeasurementSession& s = *session_;
  TDMXData& dmx = remote_->Dmx();
  dmx.BackItUp(0);
  TsvpOptionen d(&dmx, &remote_->Ips(), this);
  d.SetValues(OptionsFromSettings(s.Settings(), s.SetupData().GetDrawInterval(), &remote_->Ips()));
  d.Select_Window(page);
  if (d.exec() == QDialog::Accepted) {
    ApplyProgramOptions(s, remote_->Ips(), d.Values());
    ApplyRemoteSettings();
    SaveProgramOptions(s);
    remote_->SaveArtNet(*store_);
    store_->Flush();
    (void)SaveSetupRecord(s, *this);
    optionsPage_ = d.GetSelectedWindowID();
    ApplyMenuState();
    poster_->Post(kCmdForgetUpperTexts, 3);
  } else {
    dmx.RestoreBackUp(0);
  }
  s.SetupData().CopyTo(s.AnzeigeDaten());
}

}  // namespace sv
