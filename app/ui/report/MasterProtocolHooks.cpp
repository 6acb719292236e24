// The main window's side of the protocol windows: the viewer it owns, the
// printout of a file, the report data dialog and the hints editor.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <filesystem>

#include "app/core/ProtocolProof.h"
#include "app/ui/QtCommandPoster.h"
#include "app/ui/SessionDialogs.h"
#include "app/ui/TSvProMaster.h"
#include "app/ui/TinfoWindow.h"
#include "app/ui/report/HistoryPrintParts.h"
#include "app/ui/report/THinweise.h"
#include "app/ui/report/TMessProtokollEingabe.h"
#include "app/ui/report/TProtocolPrint.h"
#include "app/ui/report/TProtokoll.h"
#include "app/ui/report/TfPrint.h"
#include "data/ReportTexts.h"
#include "history/HistoryFile.h"
#include "platform/CommandCodes.h"
#include "texts/LangText.h"

namespace sv {

void TSvProMaster::OpenProtocolViewer(const std::filesystem::path& file) {
  if (!session_) return;
  const bool created = viewer_ == nullptr;
  if (created) {
    viewer_ = new TProtokoll(this);
    viewer_->setWindowFlag(Qt::Window, true);
    viewer_->SetNotices(this);
    connect(viewer_, &TProtokoll::closeRequested, this, [this] { CloseProtocolViewer(); });
    connect(viewer_, &TProtokoll::languageRequested, this, [this](int language) {
      // At once, as a sent message: the viewer relabels in the new language.
      if (session_) session_->HandleCommand(kCmdLanguage, language);
      if (viewer_ != nullptr) viewer_->Relabel();
    });
    connect(viewer_, &TProtokoll::printRequested, this,
            [this](const QString& f) { PrintReportFile(f.toStdString()); });
  }
  const ProgramSettings& s = session_->Settings();
  TLeqGrafik& lg = viewer_->Graph();
  lg.setLabelColor(s.colLabel);
  lg.setLeqColor(s.colLeq);
  lg.setLeqKurzColor(s.colLeqKurz);
  lg.setPeakColor(s.colPeak);
  lg.setWidth(s.lineWidth);
  viewer_->SetHighSpeed(s.slowPc);
  viewer_->SetWatchedRules(s.watchedRules);
  const bool running = session_->MeasurementRunning();
  viewer_->SetMeasurementRunning(running);
  std::error_code ec;
  if (running) {
    viewer_->loadProt(session_->protDaten(), true);
  } else if (!file.empty()) {
    if (viewer_->loadProt(QString::fromStdString(file.string())))
      session_->Settings().lastProt = file.string();
  }
  if (created) {
    viewer_->setMode(running && viewerMode_ == TProtokoll::kReport ? TProtokoll::kGraph
                                                                   : viewerMode_);
    if (viewerGeometry_.isValid()) viewer_->resize(viewerGeometry_.size());
    // Where it was last ("protPosX"/"protPosY"), moved onto the work area of
    // the monitor it was on.
    if (const auto at = StoredWindowPosition(s.protPosX, s.protPosY, viewer_->width(),
                                             viewer_->height(), ScreenMonitors()))
      viewer_->move(at->x, at->y);
  }
  viewer_->show();
  viewer_->raise();
  viewer_->activateWindow();
}

void TSvProMaster::CloseProtocolViewer() {
  if (viewer_ == nullptr) return;
  viewerMode_ = viewer_->getMode();
  viewerGeometry_ = viewer_->geometry();
  if (session_) {
    session_->Settings().protPosX = viewer_->x();
    session_->Settings().protPosY = viewer_->y();
  }
  viewer_->StopFollowing();
  viewer_->hide();
  viewer_->deleteLater();
  viewer_ = nullptr;
}

void TSvProMaster::PrintIt(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    Notify(NoticeKind::Warning, GetLangText(112),
           GetLangText(110) + file.string() + "\r\n" + GetLangText(111));
    return;
  }
  TDaten record;
  record.SetNotices(this);
  const bool loaded = record.LoadFromFile(file, false).ok() && record.Loaded();
  record.SetNotices(nullptr);
  if (!loaded) return;
  const QString name = QFileInfo(QString::fromStdString(file.string())).fileName();
  TfPrint choose(record, name, this);
  choose.OfferRules(std::filesystem::is_regular_file(history::HistoryPathFor(file), ec));
  connect(&choose, &TfPrint::languageRequested, this, [this, &choose](int language) {
    if (session_) session_->HandleCommand(kCmdLanguage, language);
    choose.ApplyLanguage();
  });
  if (choose.exec() != QDialog::Accepted) return;
  const PrintChoices choices = choose.Choices();
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // A printer still busy with a job gets nothing new (a PDF file is never
  // busy).
  if (printer.outputFormat() == QPrinter::NativeFormat &&
      QPrinterInfo(printer).state() == QPrinter::Active) {
    std::string text = GetLangText(953);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, printer.printerName().toStdString());
    Notify(NoticeKind::Information, GetLangText(954), text);
    return;
  }
  PrintAdditions additions;
  additions.log = ProtocolProofInputs(record, file, choices.language, FormatSettings::System());
  AddHistoryPrintParts(additions, record, file, choices,
                       session_ ? session_->Settings().watchedRules : std::string());
  TProtocolPrint print(record, choices, name, additions);
  printer.setDocName(print.JobTitle());
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  print.Layout(&printer);
  const ProgramSettings& s = session_ ? session_->Settings() : ProgramSettings{};
  PrintColours colours;
  colours.leq = s.druckLeq;
  colours.leqK = s.druckLeqK;
  colours.peak = s.druckPeak;
  colours.grid = s.druckGitter;
  const bool ok = print.Paint(&printer, PrintGraphPainter(record, colours, false));
  QGuiApplication::restoreOverrideCursor();
  if (!ok) {
    const std::string target = printer.outputFormat() == QPrinter::PdfFormat
                                   ? printer.outputFileName().toStdString()
                                   : printer.printerName().toStdString();
    Notify(NoticeKind::Warning, GetLangText(112),
           CurrentLanguage() == kLangGerman
               ? "Das Protokoll konnte nicht auf \"" + target +
                     "\" ausgegeben werden. Bitte prüfen Sie den Drucker oder den Dateinamen "
                     "und drucken Sie erneut."
               : "The report could not be printed to \"" + target +
                     "\". Please check the printer or the file name and print again.");
  }
}

void TSvProMaster::OpenReportData() {
  if (!session_) return;
  if (hints_ != nullptr && hints_->IsChanged()) {
    hints_->raise();
    const Answer answer =
        Ask(NoticeKind::Question, GetLangText(71), GetLangText(69) + "\r\n\r\n" + GetLangText(70),
            AnswerChoice::YesNoCancel, Answer::Yes);
    if (answer == Answer::Cancel) return;
    EndHinweise(answer == Answer::Yes);
  }
  TMessProtokollEingabe d(this);
  d.ShowPage(lastPindex_ == 0 || lastPindex_ == 1 ? lastPindex_ : 0);
  d.setData(session_->SetupData());
  // The import tree: the documents folder when the file dialogs keep to
  // it, else the whole file system; the last report file selected, or its
  // folder, or the user folder opened.
  const ProgramSettings& settings = session_->Settings();
  const QString root = settings.useMyDocuments ? QString::fromStdString(folders_.userRoot.string())
                                               : QDir::rootPath();
  d.SetImportRoot(root, settings.usePics);
  const std::filesystem::path last = settings.lastProt;
  std::error_code ec;
  if (!last.empty() && std::filesystem::is_regular_file(last, ec)) {
    d.SelectImportFile(QString::fromStdString(last.string()));
  } else if (!last.empty() && std::filesystem::is_directory(last.parent_path(), ec)) {
    d.SelectImportFile(QString::fromStdString(last.parent_path().string()));
  } else if (std::filesystem::is_directory(folders_.userPfad, ec)) {
    d.SelectImportFile(QString::fromStdString(folders_.userPfad.string()));
  }
  if (d.exec() == QDialog::Accepted) {
    StoreReportTexts(d.Texts(), session_->SetupData());
    session_->HeaderTextsChanged();
    (void)session_->SaveSetupRecord(this);
  }
  lastPindex_ = d.Page();
}

void TSvProMaster::OpenHintsEditor() {
  if (!session_) return;
  if (hints_ == nullptr) {
    hints_ = new THinweise(this);
    hints_->Fill(NonEmptyHintLines(session_->SetupData()));
    // After the editor's own click is done: ending it deletes it.
    connect(hints_, &THinweise::applied, this,
            [this] { QTimer::singleShot(0, this, [this] { EndHinweise(true); }); });
    connect(hints_, &THinweise::cancelled, this,
            [this] { QTimer::singleShot(0, this, [this] { EndHinweise(false); }); });
  }
  hints_->show();
  hints_->raise();
  hints_->activateWindow();
}

void TSvProMaster::EndHintsEditor(int stopMode) {
  if (hints_ == nullptr) return;
  bool save = true;
  if (stopMode != 2 && hints_->IsChanged()) {
    hints_->raise();
    save =
        Ask(NoticeKind::Question, GetLangText(71), GetLangText(69) + "\r\n\r\n" + GetLangText(70),
            AnswerChoice::YesNo, Answer::Yes) == Answer::Yes;
  }
  EndHinweise(save);
}

void TSvProMaster::EndHinweise(bool save) {
  if (hints_ == nullptr) return;
  if (save && session_) {
    const std::vector<std::string> lines = hints_->Lines();
    StoreHintLines(lines, session_->SetupData());
    StoreHintLines(lines, session_->protDaten());
  }
  hints_->hide();
  hints_->deleteLater();
  hints_ = nullptr;
}

}  // namespace sv
