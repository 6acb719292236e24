// The main window as the session's view: the commands it handles, the
// log, the events, the status bar, the menus' state, the end window and
// the main display.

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

}  // namespace sv
