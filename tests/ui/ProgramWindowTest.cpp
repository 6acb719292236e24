#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <fstream>
#include <functional>

#include "app/core/EndOfMeasurement.h"
#include "app/ui/QtCommandPoster.h"
#include "app/ui/SessionDialogs.h"
#include "app/ui/SvDrawing.h"
#include "app/ui/TEndOfMeasurement.h"
#include "app/ui/TSvProMaster.h"
#include "app/ui/TZoomWindow.h"
#include "app/ui/TinfoWindow.h"
#include "app/ui/display/TMainDisplay.h"
#include "app/ui/display/TMeterBox.h"
#include "app/ui/display/TRegulationRows.h"
#include "app/ui/display/TTextLine.h"
#include "app/ui/display/TValueFields.h"
#include "app/ui/graph/TGraphPanel.h"
#include "audio/AudioMaster.h"
#include "data/TDaten.h"
#include "engine/SampleRings.h"
#include "engine/TCalcer.h"
#include "platform/CommandCodes.h"
#include "platform/qt/QtSettingsStore.h"
#include "signing/InstallationKey.h"
#include "signing/Verifier.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// Handles Qt events until the condition holds, since timers and queued commands do nothing without
// that. The condition is checked before the clock, so one that already holds succeeds even with a
// time of 0. Returns false once the time is over.
bool WaitUntil(const std::function<bool()>& cond, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Puts the three program folders below one root, so the program neither finds nor changes real
// user data.
class TempFolders final : public FolderProvider {
 public:
  explicit TempFolders(const std::filesystem::path& root) : root_(root) {}
  std::optional<std::filesystem::path> AppDataFolder() const override { return root_ / "data"; }
  std::optional<std::filesystem::path> DocumentsFolder() const override { return root_ / "docs"; }
  std::filesystem::path ProgramFolder() const override { return root_ / "prog"; }

 private:
  std::filesystem::path root_;
};

// The main window with its hooks recorded and its questions scripted.
class TestWindow final : public TSvProMaster {
 public:
  void ShowInfoWindow(const InfoWindowRequest& r) override {
    infoRequests.push_back(r);
    TSvProMaster::ShowInfoWindow(r);
  }
  void OpenDialog(ProgramDialog d, const std::filesystem::path& file) override {
    dialogs.push_back(d);
    dialogFiles.push_back(file);
  }
  void Notify(NoticeKind, const std::string& caption, const std::string& text) override {
    notices.push_back(caption + "|" + text);
  }
  Answer Ask(NoticeKind, const std::string& caption, const std::string& text, AnswerChoice,
             Answer preselected) override {
    questions.push_back(caption + "|" + text);
    if (answers.empty()) return preselected;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  int ShowHeadroomCheck(HeadroomCheck&) override {
    ++headroomChecks;
    return 0;
  }
  PreStartAnswer ShowPreStartCheck(const PreStartCheck&) override {
    return PreStartAnswer::Measure;
  }
  void ShowTrayWarning(const std::string& text) override {
    trayWarnings.push_back(text);
    TSvProMaster::ShowTrayWarning(text);
  }
  bool Opened(ProgramDialog d) const {
    return std::find(dialogs.begin(), dialogs.end(), d) != dialogs.end();
  }
  std::vector<InfoWindowRequest> infoRequests;
  std::vector<ProgramDialog> dialogs;
  std::vector<std::filesystem::path> dialogFiles;
  std::vector<std::string> notices, questions;
  std::deque<Answer> answers;
  std::vector<std::string> trayWarnings;
  int headroomChecks = 0;
};

// A program start on temporary folders and a settings file of its own.
class ProgramStart : public ::testing::Test {
 protected:
  ProgramStart() : folders_(dir_.path()), store_((dir_ / "settings.ini").string()) {
    SetCurrentLanguage(kLangEnglish);
    std::filesystem::create_directories(BasisPfad());
  }
  std::filesystem::path BasisPfad() const { return dir_ / "data/Sonvera_2019/Sonvera_2019"; }
  std::filesystem::path UserPfad() const { return dir_ / "docs/Sonvera_2019"; }
  void Set(const char* name, bool v) { store_.WriteBool(kSettingsKey, name, v); }
  // A set-up record with a calibration and correction mode 0, so a run may start.
  void CalibratedSetup() {
    TDaten d;
    d.InitValues();
    d.SetCalValVor(140);
    d.SetCalTimeVor(Now() - 0.01);
    d.SetKorrArt(0);
    ASSERT_TRUE(d.SaveToFile(BasisPfad() / "Default.svm"));
  }
  void LeaveBackups() {
    for (const char* f : {"Datenbackup1.svb", "werteBackup1.svb"})
      std::ofstream(BasisPfad() / f) << "x";
  }
  // A start that begins a run at once (auto start on a calibrated set-up).
  void StartMeasuring() {
    Set("GrundEinstellung", true);
    Set("AutoStart", true);
    CalibratedSetup();
    Start();
    w->show();
    ASSERT_TRUE(w->Session()->MeasurementRunning());
  }
  // A run started and stopped by the operator: the end window is shown.
  void StopIntoTheEndWindow(TEndOfMeasurement*& end) {
    StartMeasuring();
    w->answers = {Answer::Yes};
    w->Session()->stopMessung(1);
    ASSERT_TRUE(w->Session()->EndWindow().has_value());
    ASSERT_TRUE(WaitUntil([&] { return (end = w->findChild<TEndOfMeasurement*>()) != nullptr; }));
  }
  void Start() {
    w = std::make_unique<TestWindow>();
    TSvProMaster::StartParts p;
    p.store = &store_;
    p.folders = &folders_;
    p.engineThreads = false;
    ASSERT_TRUE(w->Start(p));
  }
  ~ProgramStart() override {
    if (w) {
      w->answers.assign(4, Answer::Yes);
      w.reset();
    }
  }

  // The order matters: the folder comes first because the next two take their paths from it, and
  // the window comes last so that it goes before the store and folders it points to.
  test::TempDir dir_;
  TempFolders folders_;
  QtSettingsStore store_;
  std::unique_ptr<TestWindow> w;
};

TEST_F(ProgramStart, FreshStartShowsWelcomeAndAsksForTheBasicSettings) {
  Start();
  ASSERT_FALSE(w->infoRequests.empty());
  EXPECT_EQ(w->infoRequests[0].title.rfind("Sonvera Pro, Version ", 0), 0u);
  EXPECT_EQ(w->infoRequests[0].text, GetLangText(568));
  EXPECT_EQ(w->infoRequests[0].timeoutMs, 15000);
  EXPECT_TRUE(w->Opened(ProgramDialog::BasicSettings));
  EXPECT_FALSE(w->Opened(ProgramDialog::RestoreBackup));
  EXPECT_TRUE(std::filesystem::is_directory(UserPfad() / "SV_PRESETS"));
  // Never calibrated: the calibration only with a running input, the
  // correction factors not at all.
  const bool audio = w->Session()->Audio().IsAudioStarted();
  EXPECT_EQ(w->Action(MenuItem::Calibrate)->isEnabled(), audio);
  EXPECT_EQ(w->Action(MenuItem::LoudestPointMeasurement)->isEnabled(), audio);
  EXPECT_FALSE(w->Action(MenuItem::GetCorrection)->isEnabled());
  // No placement stored: 990 x 720.
  EXPECT_EQ(w->geometry().width(), 990);
  EXPECT_EQ(w->geometry().height(), 720);
}

// A fresh install names no input device: the start opens the audio set-up
// and measures on nothing nobody chose (formerly ALSA's "null", silently).
TEST_F(ProgramStart, FreshStartOpensTheAudioSetupInsteadOfAnyDevice) {
  Set("GrundEinstellung", true);
  Start();
  EXPECT_TRUE(w->Opened(ProgramDialog::AudioSetup));
  EXPECT_FALSE(w->Session()->Audio().IsAudioStarted());
  EXPECT_EQ(w->Session()->Audio().sound_label(), GetLangText(6));
}

TEST_F(ProgramStart, StoredSettingsAreRead) {
  Set("GrundEinstellung", true);
  store_.WriteInteger(kSettingsKey, "Left", 10);
  store_.WriteInteger(kSettingsKey, "Top", 20);
  store_.WriteInteger(kSettingsKey, "Right", 810);
  store_.WriteInteger(kSettingsKey, "Bottom", 620);
  store_.WriteString(kSettingsKey, "FontName", "Comic Sans MS");
  Set("UseTwoMics", true);
  Start();
  EXPECT_FALSE(w->Opened(ProgramDialog::BasicSettings));
  // The stored values are edges, not sizes: 810 - 10 = 800 wide and 620 - 20 = 600 high.
  EXPECT_EQ(w->geometry().width(), 800);
  EXPECT_EQ(w->geometry().height(), 600);
  EXPECT_TRUE(w->Action(MenuItem::FontComicSans)->isChecked());
  // This menu item is shown because UseTwoMics was stored as true.
  EXPECT_TRUE(w->Action(MenuItem::LoudestPointReference)->isVisible());
}

TEST_F(ProgramStart, BackupsOfACrashedRunAreOffered) {
  Set("GrundEinstellung", true);
  LeaveBackups();
  Start();
  ASSERT_TRUE(w->Opened(ProgramDialog::RestoreBackup));
  // The files are moved out of the data folder into a new Backup_ folder in the user's documents,
  // so the next start does not find them again. The checks below look at both ends of that move.
  const std::filesystem::path folder = w->Restore().backupFolder;
  EXPECT_EQ(folder.parent_path(), UserPfad());
  EXPECT_EQ(folder.filename().string().rfind("Backup_", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(folder / "Datenbackup1.svb"));
  EXPECT_FALSE(std::filesystem::exists(BasisPfad() / "Datenbackup1.svb"));
  // The default of -1 tells a written 0 apart from an entry that is missing.
  EXPECT_EQ(store_.ReadInteger(kSettingsKey, "Messung", -1), 0);
}

// With AutoStart nobody may be there to answer, so no window asks for attention. The backups are
// still moved to their folder and can be restored later; only the offer is left out.
TEST_F(ProgramStart, AutoStartShowsNoWelcomeNorRestoreAndStartsARun) {
  Set("GrundEinstellung", true);
  Set("AutoStart", true);
  CalibratedSetup();
  LeaveBackups();
  Start();
  EXPECT_TRUE(w->infoRequests.empty());
  EXPECT_FALSE(w->Opened(ProgramDialog::RestoreBackup));
  EXPECT_FALSE(w->Restore().backupFolder.empty());
  EXPECT_TRUE(std::filesystem::exists(w->Restore().backupFolder / "werteBackup1.svb"));
  EXPECT_TRUE(w->Session()->MeasurementRunning());
  // While a run is going, Stop takes the place of Start and the settings menu is hidden.
  EXPECT_TRUE(w->Action(MenuItem::StopMeasurement)->isVisible());
  EXPECT_FALSE(w->Action(MenuItem::StartMeasurement)->isVisible());
  EXPECT_FALSE(w->Action(MenuItem::MenuSettings)->isVisible());
}

TEST_F(ProgramStart, TheGraphFollowsARunFromItsStart) {
  Set("GrundEinstellung", true);
  Set("AutoStart", true);
  CalibratedSetup();
  Start();
  ASSERT_TRUE(w->Session()->MeasurementRunning());
  // The run's start asks the graph to follow once the start is done.
  QCoreApplication::processEvents();
  ASSERT_NE(w->Graph(), nullptr);
  EXPECT_TRUE(w->Graph()->Controls().Following());
  // A redraw of the graph reaches the panel through the session.
  w->show();
  QCoreApplication::processEvents();
  w->Session()->HandleCommand(kCmdRedrawGraph, 0);
  EXPECT_FALSE(w->Graph()->Bitmap().isNull());
  EXPECT_GT(w->Graph()->Renderer().eli(), 0);
}

TEST_F(ProgramStart, ClosingIsRefusedWhileMeasuringAndAskedWhenIdle) {
  Set("GrundEinstellung", true);
  Set("AutoStart", true);
  CalibratedSetup();
  Start();
  w->show();
  ASSERT_TRUE(w->Session()->MeasurementRunning());
  EXPECT_FALSE(w->close());
  // Refusing to close gives one notice and no question: there is nothing to decide while the run
  // goes on.
  ASSERT_EQ(w->notices.size(), 1u);
  EXPECT_EQ(w->notices[0], GetLangText(78) + "|" + GetLangText(76) + "\r\n" + GetLangText(77));
  EXPECT_TRUE(w->questions.empty());
  EXPECT_TRUE(w->Session()->MeasurementRunning());

  // Stopped by the operator (asked first), then idle: the question decides.
  w->answers = {Answer::Yes};
  w->Action(MenuItem::StopMeasurement)->trigger();
  // The run ends through events and not within the click, so they have to be handled here. The
  // result is not looked at because the ASSERT below checks the same condition.
  WaitUntil([&] { return !w->Session()->MeasurementRunning(); });
  // The end of a run can open the end window, which is closed first so that the close below meets
  // an idle program.
  if (w->Session()->EndWindow()) w->Session()->CloseEndWindow(1);
  ASSERT_FALSE(w->Session()->MeasurementRunning());
  // Drops the question about stopping, so that the counts below cover only the questions about
  // closing.
  w->questions.clear();
  w->answers = {Answer::No};
  EXPECT_FALSE(w->close());
  ASSERT_EQ(w->questions.size(), 1u);
  EXPECT_EQ(w->questions[0], GetLangText(80) + "|" + GetLangText(79));
  w->answers = {Answer::Yes};
  EXPECT_TRUE(w->close());
  // The list was not cleared after the refusal, so the second close makes it two.
  EXPECT_EQ(w->questions.size(), 2u);
}

// When the desktop session ends there is no time for questions: the call stops the run, hides the
// window and leaves emergency copies. All of this is checked right after the call, without
// handling events. The entry "Messung" must be 0 again, so that the next start does not take the
// run for a crashed one.
TEST_F(ProgramStart, EndOfSessionEndsARunWithoutAsking) {
  Set("GrundEinstellung", true);
  Set("AutoStart", true);
  CalibratedSetup();
  Start();
  w->show();
  ASSERT_TRUE(w->Session()->MeasurementRunning());
  w->EndSessionNow(QStringLiteral("test"));
  EXPECT_FALSE(w->Session()->MeasurementRunning());
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(w->questions.empty());
  EXPECT_FALSE(w->Session()->EmergencyCopies().empty());
  EXPECT_EQ(store_.ReadInteger(kSettingsKey, "Messung", -1), 0);
}

int VerifyExit(const std::filesystem::path& file, std::string* origin = nullptr) {
  signing::VerifyOptions o;
  o.file = file;
  const signing::VerifyReport r = signing::VerifyMeasurementFile(o);
  if (origin) *origin = r.origin.value_or("");
  return r.exitCode;
}

// The run's file is signed when the end window closes (after the
// calibration after the run, here skipped), with the key beside the
// settings file.
TEST_F(ProgramStart, TheEndWindowsDoneSignsTheRunsFile) {
  TEndOfMeasurement* end = nullptr;
  StopIntoTheEndWindow(end);
  ASSERT_NE(end, nullptr);
  EXPECT_FALSE(w->Session()->LastRunSave().saved);
  end->findChild<QCheckBox*>(QStringLiteral("cbNoKal"))->click();
  auto* done = end->findChild<TPaintButton*>(QStringLiteral("pbDone"));
  ASSERT_TRUE(WaitUntil([&] { return done->isVisible(); }));
  QTest::mouseClick(done, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !w->Session()->EndWindow().has_value(); }));
  const auto& save = w->Session()->LastRunSave();
  ASSERT_TRUE(save.saved);
  EXPECT_EQ(save.sidecar, std::filesystem::path(save.file.string() + ".sig"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "signing.key"));
  std::string origin;
  EXPECT_EQ(VerifyExit(save.file, &origin), 0);
  EXPECT_EQ(origin, "program");
}

// A shutdown while a run records ends it, and signs the file as saved and
// its emergency copy.
TEST_F(ProgramStart, AShutdownSignsTheFileAsSaved) {
  StartMeasuring();
  w->EndSessionNow(QStringLiteral("test"));
  const auto& save = w->Session()->LastRunSave();
  ASSERT_TRUE(save.saved);
  ASSERT_FALSE(save.emergencyCopy.empty());
  for (const auto& f : {save.file, save.emergencyCopy}) EXPECT_EQ(VerifyExit(f), 0) << f;
}

// A key file others can read: the file is saved as always, unsigned, and
// the operator is told in a message and in the event list.
TEST_F(ProgramStart, AKeyOthersCanReadLeavesTheFileUnsignedAndSaysSo) {
  ASSERT_TRUE(signing::LoadInstallationKey(dir_.path(), true));
  const std::filesystem::path key = signing::KeyFilePath(dir_.path());
  ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
  StartMeasuring();
  w->EndSessionNow(QStringLiteral("test"));
  const auto& save = w->Session()->LastRunSave();
  ASSERT_TRUE(save.saved);
  EXPECT_TRUE(std::filesystem::exists(save.file));
  EXPECT_EQ(VerifyExit(save.file), signing::kVerifyUnsigned);
  ASSERT_FALSE(save.signFailure.empty());
  EXPECT_NE(save.signFailure.find(key.string()), std::string::npos) << save.signFailure;
  bool told = false;
  for (const std::string& n : w->notices)
    told = told || n == "Measurement file not signed|" + save.signFailure;
  EXPECT_TRUE(told) << ::testing::PrintToString(w->notices);
  ASSERT_FALSE(w->Session()->EventList().empty());
  EXPECT_EQ(w->Session()->EventList().front().text, save.signFailure);
}

TEST_F(ProgramStart, LanguageSwitchReappliesEveryCaption) {
  Start();
  EXPECT_EQ(w->Action(MenuItem::Exit)->text().toStdString(), GetLangText(208, kLangEnglish));
  w->Session()->HandleCommand(kCmdLanguage, kLangGerman);
  EXPECT_EQ(CurrentLanguage(), kLangGerman);
  EXPECT_EQ(w->Action(MenuItem::Exit)->text().toStdString(), GetLangText(208, kLangGerman));
  EXPECT_EQ(w->Menu(MenuItem::MenuMeasure)->title().toStdString(), GetLangText(224, kLangGerman));
  EXPECT_TRUE(w->Action(MenuItem::LanguageGerman)->isChecked());
  SetCurrentLanguage(kLangEnglish);
}

TEST_F(ProgramStart, InformationWindowClosesAfterItsTimeAndItsButtonsPostCode21) {
  Set("GrundEinstellung", true);
  Start();
  InfoWindowRequest r;
  r.title = "t";
  r.text = "x";
  r.buttons = {{"Close", 0}, {"Audio", 1}};
  r.timeoutMs = 100;
  w->ShowInfoWindow(r);
  ASSERT_TRUE(w->InfoWindowOpen());
  EXPECT_TRUE(WaitUntil([&] { return !w->InfoWindowOpen(); }));

  // The remedy button closes the window and opens the audio set-up.
  r.timeoutMs = 0;
  w->ShowInfoWindow(r);
  TinfoWindow* info = nullptr;
  for (TinfoWindow* c : w->findChildren<TinfoWindow*>())
    if (c->isVisible()) info = c;
  ASSERT_NE(info, nullptr);
  w->dialogs.clear();
  // The right half of the button row is the remedy.
  QTest::mouseClick(info, Qt::LeftButton, {}, QPoint(info->width() * 3 / 4, info->height() - 20));
  EXPECT_TRUE(WaitUntil([&] { return !w->InfoWindowOpen(); }));
  EXPECT_TRUE(w->Opened(ProgramDialog::AudioSetup));

  // Every value of code 21 closes the window; 1, 3, 5, 6 open their dialog.
  const std::pair<int, std::optional<ProgramDialog>> codes[] = {
      {0, std::nullopt},
      {1, ProgramDialog::AudioSetup},
      {3, ProgramDialog::ProgramOptions},
      {5, ProgramDialog::CorrectionAssistant},
      {6, ProgramDialog::Calibration},
  };
  for (const auto& [value, dialog] : codes) {
    w->ShowInfoWindow(r);
    ASSERT_TRUE(w->InfoWindowOpen());
    w->dialogs.clear();
    w->Session()->HandleCommand(kCmdInfoWindowAction, value);
    EXPECT_FALSE(w->InfoWindowOpen()) << value;
    if (dialog) {
      EXPECT_EQ(w->dialogs, std::vector<ProgramDialog>{*dialog}) << value;
    } else {
      EXPECT_TRUE(w->dialogs.empty()) << value;
    }
  }
}

// The main display in the window: the live-value code repaints all four
// fields from the session, the layout menu switches its colours, a click on a
// field explains it, and the sound-card line opens the audio set-up while
// no audio runs.
TEST_F(ProgramStart, MemoClicksOpenTheZoomWindowAndTheServerMemoSaysWhatIsServed) {
  Set("GrundEinstellung", true);
  store_.WriteInteger(kSettingsKey, "UseIps", 0);
  store_.WriteInteger(kSettingsKey, "ZoomWindowX", 300);
  store_.WriteInteger(kSettingsKey, "ZoomWindowY", 250);
  Start();
  w->show();
  TMainDisplay* d = w->Display();
  ASSERT_NE(d, nullptr);
  // No address chosen: the memo says that the web server is off.
  EXPECT_TRUE(d->ServerMemo()->toPlainText().startsWith(QStringLiteral("WEB - SERVER DISABLED")))
      << d->ServerMemo()->toPlainText().toStdString();
  auto zoom = []() -> TZoomWindow* {
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* z = dynamic_cast<TZoomWindow*>(t); z && z->isVisible()) return z;
    return nullptr;
  };
  // A log of one line opens nothing; of two lines the zoom window.
  d->LogMemo()->setPlainText(QStringLiteral("one line"));
  QTest::mouseClick(d->LogMemo()->viewport(), Qt::LeftButton);
  EXPECT_EQ(zoom(), nullptr);
  d->LogMemo()->setPlainText(QStringLiteral("line 1\nline 2"));
  QTest::mouseClick(d->LogMemo()->viewport(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return zoom() != nullptr; }));
  // Centred where it was the last time; the centre is kept at the end.
  const QRect g = zoom()->frameGeometry();
  EXPECT_NEAR(g.center().x(), 300, 2);
  EXPECT_NEAR(g.center().y(), 250, 2);
  zoom()->move(zoom()->pos() + QPoint(-20, 10));
  const QPoint moved = zoom()->geometry().center();
  w->answers = {Answer::Yes};
  ASSERT_TRUE(w->close());
  EXPECT_NEAR(store_.ReadInteger(kSettingsKey, "ZoomWindowX", -1), moved.x(), 1);
  EXPECT_NEAR(store_.ReadInteger(kSettingsKey, "ZoomWindowY", -1), moved.y(), 1);
}

TEST_F(ProgramStart, MainDisplayFollowsTheSessionAndExplainsItsFields) {
  Set("GrundEinstellung", true);
  Start();
  w->resize(990, 720);
  w->show();
  TMainDisplay* d = w->Display();
  ASSERT_NE(d, nullptr);
  w->Session()->HandleCommand(kCmdLiveValues, kArgFetchLiveValues);
  // Idle: the Leq (top) and its percentage (lower left) wait for a run.
  EXPECT_EQ(d->UpperFields()->Drawn(0).text, QStringLiteral("---"));
  EXPECT_EQ(d->UpperFields()->Drawn(0).colorClass, 0);
  EXPECT_FALSE(d->UpperFields()->Drawn(1).caption.isEmpty());
  EXPECT_EQ(d->LowerFields()->Drawn(0).text, QStringLiteral("---"));
  EXPECT_TRUE(d->IsDay());
  QTest::qWait(1);
  const QImage day = d->grab().toImage();
  EXPECT_EQ(day.pixelColor(3, 100), QColor(205, 208, 225));

  w->Action(MenuItem::Night)->trigger();
  EXPECT_TRUE(WaitUntil([&] { return !d->IsDay(); }));
  EXPECT_EQ(d->grab().toImage().pixelColor(3, 100), QColor(0, 0, 128));
  // The whole window for a person to look at; the status bar in the
  // layout's colours.
  const QImage window = w->grab().toImage();
  const QString dir = qEnvironmentVariableIsEmpty("SV_SCREENSHOT_DIR")
                          ? QStringLiteral(SV_SCREENSHOT_DIR)
                          : qEnvironmentVariable("SV_SCREENSHOT_DIR");
  QDir().mkpath(dir);
  EXPECT_TRUE(window.save(dir + QStringLiteral("/program_990_night_idle.png")));
  EXPECT_EQ(window.pixelColor(5, window.height() - 5), QColor(0, 0, 128));

  // A click at a quarter of the top box's height explains the top field.
  w->infoRequests.clear();
  QWidget* top = w->findChild<QWidget*>(QStringLiteral("pTop"));
  ASSERT_NE(top, nullptr);
  QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(top->width() / 2, top->height() / 4));
  ASSERT_EQ(w->infoRequests.size(), 1u);
  EXPECT_EQ(w->infoRequests[0].title, GetLangText(94));
  EXPECT_EQ(w->infoRequests[0].timeoutMs, 5000);
  // Idle: "CHANGE DISPLAY" opens the options.
  ASSERT_EQ(w->infoRequests[0].buttons.size(), 2u);
  EXPECT_EQ(w->infoRequests[0].buttons[1].action, 3);
  EXPECT_NE(w->infoRequests[0].text.find("LAeq"), std::string::npos);

  w->dialogs.clear();
  QWidget* sound = w->findChild<QWidget*>(QStringLiteral("pbSoundInfo"));
  ASSERT_NE(sound, nullptr);
  QTest::mouseClick(sound, Qt::LeftButton);
  EXPECT_EQ(w->Opened(ProgramDialog::AudioSetup), !w->Session()->Audio().IsAudioStarted());

  // A click into the graph without a stored value there: the cursor's time.
  const TDateTime cursor = EncodeDate(2026, 12, 15) + EncodeTime(21, 0, 0);
  w->SetGraphCursor(cursor);
  auto* readout = w->findChild<TTextLine*>(QStringLiteral("pbUnterDisplay"));
  ASSERT_NE(readout, nullptr);
  EXPECT_EQ(readout->Text(), UiText(FormatDateTime(cursor, FormatSettings::System())));

  // The loudest-point search: its menu entry is checked, the fields show
  // the RMS levels, the space bar is the window's only while it runs.
  EXPECT_FALSE(w->Graph()->HandleKey(Qt::Key_Space, Qt::NoModifier));
  w->Session()->ToggleLoudestPointSearch(false);
  w->Session()->HandleCommand(kCmdLiveValues, 8);
  EXPECT_TRUE(w->Action(MenuItem::LoudestPointMeasurement)->isChecked());
  EXPECT_EQ(d->UpperFields()->Drawn(0).caption, UiText(DisplayValueCaption(14, {}, kLangEnglish)));
  EXPECT_TRUE(d->Meters()->NoiseControlShown());
  EXPECT_TRUE(w->Graph()->HandleKey(Qt::Key_Space, Qt::NoModifier));
  // The entry again ends it.
  w->Action(MenuItem::LoudestPointMeasurement)->trigger();
  EXPECT_FALSE(w->Session()->IsFindPeak());
  EXPECT_FALSE(w->Action(MenuItem::LoudestPointMeasurement)->isChecked());
  EXPECT_FALSE(w->Graph()->HandleKey(Qt::Key_Space, Qt::NoModifier));

  // The graph's area takes the graph panel.
  auto* graph = new QWidget;
  graph->setObjectName(QStringLiteral("GraphPanel"));
  w->SetGraphWidget(graph);
  EXPECT_EQ(graph->parentWidget(), d->GraphArea());
}

// A lost audio device during a run ends the run at once (saved, with an
// emergency copy) before the question; Yes opens the audio set-up, No ends
// the program.
TEST_F(ProgramStart, DeviceLostEndsTheRunThenAsks) {
  ASSERT_NO_FATAL_FAILURE(StartMeasuring());
  w->dialogs.clear();
  w->answers = {Answer::Yes};
  // As the audio side posts it: through the window's command queue.
  MainCommandEvent lost(kCmdDeviceLost, kArgDeviceNotResponding);
  QCoreApplication::sendEvent(w.get(), &lost);
  // The question follows once the stop's windows have settled.
  WaitUntil([&] { return !w->questions.empty(); });
  EXPECT_FALSE(w->Session()->MeasurementRunning());
  EXPECT_FALSE(w->Session()->EndWindow().has_value());
  EXPECT_FALSE(w->Session()->EmergencyCopies().empty());
  EXPECT_EQ(store_.ReadInteger(kSettingsKey, "Messung", -1), 0);
  ASSERT_EQ(w->questions.size(), 1u);
  const std::string& q = w->questions[0];
  EXPECT_EQ(q.rfind(GetLangText(6) + "|" + GetLangText(199), 0), 0u) << q;
  EXPECT_NE(q.find(GetLangText(201)), std::string::npos) << q;
  EXPECT_NE(q.find(GetLangText(202)), std::string::npos) << q;
  EXPECT_TRUE(w->Opened(ProgramDialog::AudioSetup));
  EXPECT_TRUE(w->isVisible());

  // Idle, answered No: the program ends without the closing question.
  w->questions.clear();
  w->answers = {Answer::No};
  QCoreApplication::sendEvent(w.get(), &lost);
  ASSERT_EQ(w->questions.size(), 1u);
  EXPECT_EQ(w->questions[0].find(GetLangText(201)), std::string::npos);
  EXPECT_FALSE(w->isVisible());
}

// The event list: newest first as "time: text", a tray warning for an event
// with the icon; the start of a run empties it; "Clear Event Log" only
// while no run is in progress.
TEST_F(ProgramStart, EventListNewestFirstClearedByARunStart) {
  Set("GrundEinstellung", true);
  CalibratedSetup();
  Start();
  w->show();
  QPlainTextEdit* memo = w->Display()->EventMemo();
  EXPECT_FALSE(memo->isVisible());
  w->Session()->HandleCommand(kCmdEngineProblem, kArgRecordDataProblem);
  w->Session()->HandleCommand(kCmdEngineProblem, kArgRecorderProblem);
  const QStringList lines = memo->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": Record First Assign Crash")))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(": Record Data Problem")));
  EXPECT_TRUE(memo->isVisible());
  ASSERT_EQ(w->trayWarnings.size(), 2u);
  EXPECT_EQ(w->trayWarnings[1].rfind("Record First Assign Crash\r\n", 0), 0u);

  // The start of a run clears the list and hides the panel.
  ASSERT_EQ(w->Session()->StartMeasurement(), MeasurementSession::StartResult::Started);
  EXPECT_TRUE(memo->toPlainText().isEmpty());
  EXPECT_FALSE(memo->isVisible());
  w->Session()->HandleCommand(kCmdEngineProblem, kArgRecordDataProblem);
  EXPECT_FALSE(w->Session()->ClearEventList());
  EXPECT_EQ(w->Session()->EventList().size(), 1u);
  w->answers = {Answer::Yes};
  w->Session()->stopMessung(1);
  if (w->Session()->EndWindow()) w->Session()->CloseEndWindow(1);
  ASSERT_FALSE(w->Session()->MeasurementRunning());
  EXPECT_TRUE(w->Session()->ClearEventList());
  EXPECT_TRUE(memo->toPlainText().isEmpty());
  EXPECT_FALSE(memo->isVisible());
}

// The end window takes the main display's layout when it opens and follows
// the layout's switch while it is open.
TEST_F(ProgramStart, EndWindowTakesTheLayoutAndFollowsItsSwitch) {
  TEndOfMeasurement* end = nullptr;
  StopIntoTheEndWindow(end);
  ASSERT_NE(end, nullptr);
  ASSERT_TRUE(w->Session()->Settings().isDay);
  EXPECT_TRUE(end->IsDay());
  EXPECT_EQ(end->grab().toImage().pixelColor(2, 2), QColor(205, 208, 225));
  w->Action(MenuItem::Night)->trigger();
  EXPECT_TRUE(WaitUntil([&] { return !end->IsDay(); }));
  EXPECT_EQ(end->grab().toImage().pixelColor(2, 2), QColor(0, 0, 128));
  w->Session()->CloseEndWindow(1);
}

// A watched regulation shows its row above the graph while a run records:
// the window's value in its colour and the allowance left.
TEST_F(ProgramStart, WatchedRegulationsShowTheirRowsAboveTheGraph) {
  store_.WriteString(kSettingsKey, "WatchedRules", "who-2022");
  StartMeasuring();
  w->resize(990, 720);
  TRegulationRows* rows = w->Display()->Regulations();
  ASSERT_NE(rows, nullptr);
  // Three seconds of a 1 kHz tone of amplitude 0.1 at the calibration of
  // the set-up (far over the WHO's 100 dB) through the calculation, as
  // its thread would tick.
  MeasurementSession& s = *w->Session();
  SampleRings& r = s.Rings();
  TickTime t = TickTime::Now();
  for (int k = 0, phase = 0; k < 3 * 40 + 8; ++k) {
    std::int32_t idx = r.WriteIndexForWriter();
    for (int i = 0; i < 1200; ++i, phase = (phase + 1) % 48) {
      r.MeasRing()[idx] = 0.1 * std::sin(2 * M_PI * phase / 48.0);
      idx = SampleRings::WrapIndex(idx + 1);
    }
    r.PublishWriteIndex(idx);
    t.utc += 25.0 / kMsPerDay;
    t.local += 25.0 / kMsPerDay;
    s.Tick(t);
  }
  s.HandleCommand(kCmdLiveValues, kArgFetchLiveValues);
  QCoreApplication::processEvents();
  ASSERT_EQ(rows->Lines().size(), 1u);
  const TRegulationRows::Line& line = rows->Lines().front();
  EXPECT_EQ(line.criterion, QStringLiteral("LAeq 15 min moving"));
  EXPECT_TRUE(line.value.endsWith(QStringLiteral(" dB(A)"))) << line.value.toStdString();
  EXPECT_EQ(line.state, 2);
  EXPECT_TRUE(line.allowance.startsWith(QStringLiteral("allowed ")))
      << line.allowance.toStdString();
  EXPECT_TRUE(rows->isVisible());
  // Drawn in the status colour of a value over its limit.
  const QImage image = rows->grab().toImage();
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) red += image.pixelColor(x, y) == QColor(255, 0, 0);
  EXPECT_GT(red, 50);
  const QString dir = qEnvironmentVariableIsEmpty("SV_SCREENSHOT_DIR")
                          ? QStringLiteral(SV_SCREENSHOT_DIR)
                          : qEnvironmentVariable("SV_SCREENSHOT_DIR");
  QDir().mkpath(dir);
  EXPECT_TRUE(w->grab().toImage().save(dir + QStringLiteral("/program_990_regulations.png")));
  // The rows leave with the run.
  w->answers = {Answer::Yes};
  s.stopMessung(1);
  s.CloseEndWindow(1);
  s.HandleCommand(kCmdLiveValues, kArgFetchLiveValues);
  EXPECT_TRUE(rows->Lines().empty());
  EXPECT_FALSE(rows->isVisible());
}

// --- The end window -----------------------------------------------------------

struct EndWindowRig {
  EndOfMeasurement state;
  QueuedCommandPoster poster;  // what the buttons ask for, as the table's codes
  std::unique_ptr<TEndOfMeasurement> w;
  EndWindowRig() {
    SetCurrentLanguage(kLangEnglish);
    w = std::make_unique<TEndOfMeasurement>(state);
    QObject::connect(w.get(), &TEndOfMeasurement::hintsClicked,
                     [this] { poster.Post(kCmdOpenHints, 1); });
    QObject::connect(w.get(), &TEndOfMeasurement::calibrateClicked,
                     [this] { poster.Post(kCmdEndWindowCalibrate, 0); });
    QObject::connect(w.get(), &TEndOfMeasurement::doneClicked,
                     [this] { poster.Post(kCmdEndWindowDone, 0); });
    w->show();
  }
  template <class T>
  T* Get(const char* name) {
    return w->findChild<T*>(QString::fromLatin1(name));
  }
};

TEST(EndWindow, ButtonRules) {
  EndWindowRig r;
  auto* done = r.Get<TPaintButton>("pbDone");
  auto* kal = r.Get<TPaintButton>("pbKal");
  auto* skip = r.Get<QCheckBox>("cbNoKal");
  ASSERT_TRUE(done && kal && skip && r.Get<TPaintButton>("pbHints") && r.Get<QLabel>("pbInfo") &&
              r.Get<TSymbolBox>("pbSymbol"));
  EXPECT_EQ(r.w->windowTitle().toStdString(), GetLangText(948));
  EXPECT_EQ(kal->Caption().toStdString(), GetLangText(946));
  // Not required: skip ticked and greyed, "Done" shown.
  EXPECT_TRUE(done->isVisible());
  EXPECT_TRUE(skip->isChecked());
  EXPECT_FALSE(skip->isEnabled());
  EXPECT_EQ(r.Get<TSymbolBox>("pbSymbol")->Kind(), -1);

  // Required: "Done" hidden until the operator ticks the skip box.
  r.state.SetForceKal(true);
  r.w->Refresh();
  EXPECT_FALSE(done->isVisible());
  EXPECT_TRUE(skip->isEnabled());
  EXPECT_FALSE(skip->isChecked());
  EXPECT_EQ(r.Get<QLabel>("pbInfo")->text().toStdString(), GetLangText(65));
  EXPECT_EQ(r.Get<TSymbolBox>("pbSymbol")->Kind(), 2);
  skip->click();
  EXPECT_TRUE(done->isVisible());
  skip->click();
  EXPECT_FALSE(done->isVisible());

  // Calibrated: "Done" shown, box disabled, "Calibrate" off and marked.
  r.state.SetKalDone(-200, 46000);  // ignored
  r.w->Refresh();
  EXPECT_FALSE(done->isVisible());
  EXPECT_TRUE(kal->Mark().isEmpty());
  r.state.SetKalDone(0.4, 46000);
  r.w->Refresh();
  EXPECT_TRUE(done->isVisible());
  EXPECT_FALSE(skip->isEnabled());
  EXPECT_FALSE(kal->isEnabled());
  const IRect m = EndOfMeasurement::CalibrateMark(kal->width(), kal->height());
  EXPECT_EQ(kal->Mark(), QRect(m.x, m.y, m.w, m.h));
  EXPECT_EQ(r.Get<TSymbolBox>("pbSymbol")->Kind(), 0);
  // The square follows the button's size.
  kal->resize(kal->width() + 40, kal->height() + 10);
  const IRect wider = EndOfMeasurement::CalibrateMark(kal->width(), kal->height());
  EXPECT_EQ(kal->Mark(), QRect(wider.x, wider.y, wider.w, wider.h));
}

TEST(EndWindow, ButtonsPostTheirCodes) {
  EndWindowRig r;
  r.state.SetForceKal(true);
  r.w->Refresh();
  QTest::mouseClick(r.Get<TPaintButton>("pbHints"), Qt::LeftButton);
  QTest::mouseClick(r.Get<TPaintButton>("pbKal"), Qt::LeftButton);
  r.Get<QCheckBox>("cbNoKal")->click();
  QTest::mouseClick(r.Get<TPaintButton>("pbDone"), Qt::LeftButton);
  // Calibrated, "Calibrate" posts nothing more.
  r.state.SetKalDone(0.4, 46000);
  r.w->Refresh();
  r.Get<TPaintButton>("pbKal")->click();
  const std::vector<MainCommand> posted = r.poster.TakeAll();
  const std::vector<MainCommand> expected = {
      {kCmdOpenHints, 1}, {kCmdEndWindowCalibrate, 0}, {kCmdEndWindowDone, 0}};
  EXPECT_EQ(posted, expected);
}

// The window in the main display's colours, the buttons drawn as octagons,
// the green square on "Calibrate" after the calibration; pictures of both
// layouts for a person to look at.
TEST(EndWindow, DrawnInTheLayoutColours) {
  struct Case {
    bool isDay;
    QColor back, text;
    const char* picture;
  } const cases[] = {{true, QColor(205, 208, 225), QColor(51, 0, 153), "end_window_day"},
                     {false, QColor(0, 0, 128), QColor(192, 192, 192), "end_window_night"}};
  const QString dir = qEnvironmentVariableIsEmpty("SV_SCREENSHOT_DIR")
                          ? QStringLiteral(SV_SCREENSHOT_DIR)
                          : qEnvironmentVariable("SV_SCREENSHOT_DIR");
  QDir().mkpath(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    EndWindowRig r;
    r.state.SetForceKal(true);
    r.w->SetLayout(c.isDay, QString());
    r.w->Refresh();
    EXPECT_EQ(r.w->IsDay(), c.isDay);
    auto* kal = r.Get<TPaintButton>("pbKal");
    auto* info = r.Get<QLabel>("pbInfo");
    const QImage before = r.w->grab().toImage();
    const QPoint kalAt = kal->mapTo(r.w.get(), QPoint(0, 0));
    EXPECT_EQ(before.pixelColor(2, 2), c.back);
    // The octagon's left edge is the text colour; inside, the background.
    EXPECT_EQ(before.pixelColor(kalAt + QPoint(1, kal->height() / 2)), c.text);
    EXPECT_EQ(before.pixelColor(kalAt + QPoint(6, kal->height() / 2)), c.back);
    // The information text is drawn in the text colour.
    const QImage infoPicture = info->grab().toImage();
    bool textColour = false;
    for (int y = 0; y < infoPicture.height() && !textColour; ++y)
      for (int x = 0; x < infoPicture.width() && !textColour; ++x)
        textColour = infoPicture.pixelColor(x, y) == c.text;
    EXPECT_TRUE(textColour);
    // The warning symbol: its yellow triangle.
    auto* symbol = r.Get<TSymbolBox>("pbSymbol");
    EXPECT_EQ(
        symbol->grab().toImage().pixelColor(symbol->width() / 2 - 9, symbol->height() * 4 / 5),
        QColor(255, 255, 0));

    r.state.SetKalDone(-0.4, 46000);
    r.w->Refresh();
    const QImage after = kal->grab().toImage();
    const IRect m = EndOfMeasurement::CalibrateMark(kal->width(), kal->height());
    for (const QPoint& p : {QPoint(m.x, m.y), QPoint(m.x + m.w - 1, m.y + m.h - 1),
                            QPoint(m.x + m.w / 2, m.y + m.h / 2)})
      EXPECT_EQ(after.pixelColor(p), QColor(0, 255, 0)) << p.x() << "," << p.y();
    for (const QPoint& p : {QPoint(m.x - 1, m.y + m.h / 2), QPoint(m.x + m.w, m.y + m.h / 2),
                            QPoint(m.x + m.w / 2, m.y - 1), QPoint(m.x + m.w / 2, m.y + m.h)})
      EXPECT_NE(after.pixelColor(p), QColor(0, 255, 0)) << p.x() << "," << p.y();
    EXPECT_TRUE(r.w->grab().save(dir + QStringLiteral("/%1.png").arg(QLatin1String(c.picture))));
  }
}

}  // namespace
}  // namespace sv
