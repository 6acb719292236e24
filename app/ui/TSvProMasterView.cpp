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
  // What the engine, the drivers and the web server posted, in order.
  if (e->type() == MainCommandEvent::EventType()) {
    auto* c = static_cast<MainCommandEvent*>(e);
    if (session_) session_->HandleCommand(c->code(), c->argument());
    return true;
  }
  return QMainWindow::event(e);
}

void TSvProMaster::Repaint(ViewPart part) {
  if (!session_) return;
  switch (part) {
    case ViewPart::GraphTimer:
      if (graph_) graph_->RestartTimer();
      break;
    case ViewPart::Graph:
      if (graph_) graph_->Redraw();
      break;
    case ViewPart::GraphBox:
      ApplyDisplaySettings();
      if (graph_) graph_->RepaintBox();
      break;
    case ViewPart::Clock: {
      const MainDisplayState st = CurrentDisplayState();
      display_->RepaintClock(st, FormatLongTime(st.nowLocal, st.format));
      break;
    }
    case ViewPart::Meters:
      display_->RepaintMeters(ReadMeterState(*session_, FormatSettings::System()));
      break;
    case ViewPart::MeterLayout:
      display_->LayoutMeters(CurrentDisplayState());
      break;
    case ViewPart::SoundLine:
      display_->SetSoundLine(UiText(session_->Audio().sound_label()));
      break;
    case ViewPart::ReadOut:
      RefreshReadOut();
      break;
  }
}

void TSvProMaster::LiveValuesChanged(const LiveState& s) {
  const bool layoutChanged = ApplyDisplaySettings(false);
  display_->ShowFields(s.display, s.fields, s.redrawAll || layoutChanged);
  display_->ShowRegulations(s.rows, s.display.inputs.decimalSeparator);
}

void TSvProMaster::IntervalStored() {
  if (graph_) graph_->Redraw();
  RefreshReadOut();
}

void TSvProMaster::RunStarting() {
  HideTrayIcon();
  CloseProtocolViewer();
}

void TSvProMaster::RunStateChanged() {
  MenusChanged();
  // Looked at once the start or stop is done.
  if (graph_) QTimer::singleShot(0, graph_, [g = graph_] { g->FollowRunState(); });
}

void TSvProMaster::LanguageChanged() {
  ApplyLanguage();
  display_->ApplyLanguage();
  if (session_) display_->SetSoundLine(UiText(session_->Audio().sound_label()));
}

void TSvProMaster::BringUpForLimit() {
  OnBringUpForLimit();
}

void TSvProMaster::DeviceLost(bool runEnded) {
  OnDeviceLost(runEnded);
}

void TSvProMaster::ShowCommandLineFile() {
  OpenDialog(ProgramDialog::ProtocolViewer, commandLine_.measurementFile);
}

void TSvProMaster::InfoWindowAction(int button) {
  OnInfoWindowAction(button);
}

void TSvProMaster::ProtocolViewer(int argument) {
  if (argument == 2 || argument == 3) CloseProtocolViewer();
}

void TSvProMaster::HintsEditorClosed(bool saved) {
  EndHinweise(saved);
}

void TSvProMaster::ShowHighestPeak(int which) {
  ShowHighestPeakAt(which);
}

void TSvProMaster::WebClientsChanged() {
  UpdateServerInfo();
}

void TSvProMaster::OpenHintsEditor(int place) {
  (void)place;
  OpenDialog(ProgramDialog::HintsEditor);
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
  auto ask = [this, stopped] {
    if (!session_ || Ended()) return;
    if (session_->Audio().AskDeviceLost(stopped, stopped ? session_->RunEndNote() : "") ==
        Answer::Yes)
      OpenDialog(ProgramDialog::AudioSetup);
    else
      Quit();
  };
  // After a stop, the stop's windows settle first: the question comes
  // 400 ms later from the event loop, not from a loop of its own.
  if (stopped)
    QTimer::singleShot(400, this, ask);
  else
    ask();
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

void TSvProMaster::ShowHighestPeakAt(int which) {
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
    endWindow_ = new TEndOfMeasurement(*state, this);
    connect(endWindow_, &TEndOfMeasurement::doneClicked, this, [this] {
      if (session_) session_->HandleCommand(kCmdEndWindowDone, 0);
    });
    connect(endWindow_, &TEndOfMeasurement::calibrateClicked, this, [this] {
      if (session_) session_->HandleCommand(kCmdEndWindowCalibrate, 0);
    });
    connect(endWindow_, &TEndOfMeasurement::hintsClicked, this,
            [this] { OpenDialog(ProgramDialog::HintsEditor); });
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

bool TSvProMaster::ApplyDisplaySettings(bool repaintFields) {
  if (!session_) return false;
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
    display_->LayoutMeters(CurrentDisplayState());
    RefreshReadOut();
    if (repaintFields) session_->RepaintLive(true);
    return true;
  }
  return false;
}

void TSvProMaster::RefreshReadOut() {
  // The read-out under the graph: the graph's cursor moved, or a value
  // stored since may now be there.
  if (graph_ && graph_->Controls().HasCursor()) graphCursor_ = graph_->Controls().cursorTime();
  if (graphCursor_ > 0) SetGraphCursor(graphCursor_);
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
      Repaint(ViewPart::Clock);
    });
  }
  menu.exec(at);
}

}  // namespace sv
