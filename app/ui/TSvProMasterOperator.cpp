// The main window as the session's operator: message boxes, the file
// dialog, the pre-start and headroom windows, the wizards, the dialogs of
// the other parts and the program options.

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

}  // namespace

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
  // The browsers see the wizard closed.
  if (session_) session_->RepaintLive();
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
        d.SetKeyFolder(session_->KeyFolder());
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
  // A server just started shows the present set at once.
  if (session_ && remote_->WebActive()) PublishToWebFeed(session_->Live(), remote_->Feed());
  if (festival_) {
    (void)festival_->ApplyChoice(FestivalChoiceOf(o), folders_.basisPfad);
    if (festival_->On() || !festival_->StatusText(lang).empty())
      tFestival_->start();
    else
      tFestival_->stop();
    ShowFestivalState();
  }
}

void TSvProMaster::ShowFestivalState() {
  const std::string text = festival_ ? festival_->StatusText(CurrentLanguage()) : std::string();
  festivalPanel_->setText(UiText(text));
  festivalPanel_->setToolTip(UiText(text));
  festivalPanel_->setVisible(!text.empty());
}

std::filesystem::path TSvProMaster::SettingsFolder() const {
  if (const auto* file = dynamic_cast<const QtSettingsStore*>(store_))
    return std::filesystem::path(file->FileName()).parent_path();
  return folders_.basisPfad;
}

void TSvProMaster::OpenProgramOptions(int page) {
  MeasurementSession& s = *session_;
  TDMXData& dmx = remote_->Dmx();
  dmx.BackItUp(0);
  TsvpOptionen d(&dmx, &remote_->Ips(), this);
  d.SetValues(OptionsFromSettings(s.Settings(), s.SetupData().GetDrawInterval(), &remote_->Ips()));
  d.Select_Window(page);
  if (d.exec() == QDialog::Accepted) {
    const ProgramOptionsValues values = d.Values();
    ApplyProgramOptions(s, remote_->Ips(), values);
    const FestivalOptionsApplied festival =
        ApplyFestivalOptions(s.Settings(), values.festival, SettingsFolder(), CurrentLanguage());
    if (!festival.warning.empty())
      Notify(NoticeKind::Warning, GetLangText(101), festival.warning);
    else if (!festival.note.empty())
      Notify(NoticeKind::Information, GetLangText(101), festival.note);
    ApplyRemoteSettings();
    SaveProgramOptions(s);
    remote_->SaveArtNet(*store_);
    store_->Flush();
    (void)SaveSetupRecord(s, *this);
    optionsPage_ = d.GetSelectedWindowID();
    ApplyMenuState();
    session_->RepaintLive(true);
  } else {
    dmx.RestoreBackUp(0);
  }
  s.SetupData().CopyTo(s.AnzeigeDaten());
}

}  // namespace sv
