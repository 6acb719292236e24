#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <deque>
#include <memory>

#include "app/core/MeasurementSession.h"
#include "app/ui/SvDrawing.h"
#include "app/ui/TSvProMaster.h"
#include "app/ui/TinfoWindow.h"
#include "app/ui/report/THinweise.h"
#include "app/ui/report/TMessProtokollEingabe.h"
#include "app/ui/report/TProtokoll.h"
#include "data/TDaten.h"
#include "platform/qt/QtSettingsStore.h"
#include "tests/settings_ui/ModalWait.h"
#include "tests/settings_ui/SettingsDialogRig.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// The main window with its questions answered from a queue (then Yes).
class Window final : public TSvProMaster {
 public:
  void Notify(NoticeKind, const std::string& caption, const std::string& text) override {
    notices.push_back(caption + "|" + text);
  }
  Answer Ask(NoticeKind, const std::string& caption, const std::string& text, AnswerChoice,
             Answer) override {
    questions.push_back(caption + "|" + text);
    if (answers.empty()) return Answer::Yes;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::vector<std::string> notices, questions;
  std::deque<Answer> answers;
};

// The program on temporary folders; with `measuring` a run starts at once.
class ProtocolHooks : public ::testing::Test {
 protected:
  ProtocolHooks() : folders_(dir_.path()), store_((dir_ / "settings.ini").string()) {
    SetCurrentLanguage(kLangEnglish);
    std::filesystem::create_directories(Base());
  }
  ~ProtocolHooks() override {
    if (w) {
      w->answers.assign(4, Answer::Yes);
      w.reset();
    }
  }
  std::filesystem::path Base() const { return dir_ / "data/Sonvera_2019/Sonvera_2019"; }
  void Start(bool measuring) {
    store_.WriteBool(kSettingsKey, "GrundEinstellung", true);
    // A device chosen (ALSA's first), so that no audio set-up opens at the start.
    store_.WriteInteger(kSettingsKey, "WaveID", 0);
    store_.WriteBool(kSettingsKey, "AutoStart", measuring);
    TDaten d;
    d.InitValues();
    d.SetCalValVor(140);
    d.SetCalTimeVor(Now() - 0.01);
    d.SetKorrArt(0);
    d.SetVeranstaltung("Before");
    ASSERT_TRUE(d.SaveToFile(Base() / "Default.svm"));
    w = std::make_unique<Window>();
    TSvProMaster::StartParts p;
    p.store = &store_;
    p.folders = &folders_;
    p.engineThreads = false;
    ASSERT_TRUE(w->Start(p));
    ASSERT_EQ(w->Session()->MeasurementRunning(), measuring);
  }
  // Opens the hints editor and types a line into it.
  THinweise& TypeHint(const char* text) {
    w->OpenDialog(ProgramDialog::HintsEditor, {});
    THinweise* editor = w->HintsEditor();
    EXPECT_NE(editor, nullptr);
    QTest::keyClicks(editor->Memo(), text);
    EXPECT_TRUE(editor->IsChanged());
    return *editor;
  }
  // Ends the run: stop mode 2 at once, otherwise through the end window.
  std::string StopRun(int mode) {
    const std::string file = w->Session()->protDaten().GetSaveName();
    w->Session()->stopMessung(mode);
    if (w->Session()->EndWindow()) w->Session()->CloseEndWindow(1);
    EXPECT_FALSE(w->Session()->MeasurementRunning());
    return file;
  }
  static std::string StoredHint(const std::string& file) {
    TDaten back;
    EXPECT_TRUE(back.LoadFromFile(file, true).ok()) << file;
    return back.GetHinweisText(0);
  }

  test::TempDir dir_;
  test::RigFolders folders_;
  QtSettingsStore store_;
  std::unique_ptr<Window> w;
};

// Hints typed while a run records end up in its file: kept on Apply, asked
// for at the end of the run when still open, kept without asking after a
// lost device.
TEST_F(ProtocolHooks, HintsEditorDuringARun) {
  const struct {
    const char* what;
    bool apply;  // Apply before the end
    int stopMode;
    std::deque<Answer> answers;
    bool asked;
    bool kept;
  } cases[] = {
      {"applied during the run", true, 1, {Answer::Yes}, false, true},
      {"open at the end, kept", false, 1, {Answer::Yes, Answer::Yes}, true, true},
      {"open at the end, dropped", false, 1, {Answer::Yes, Answer::No}, true, false},
      {"device lost", false, 2, {}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(true);
    THinweise& editor = TypeHint("Zugabe bis 23 Uhr");
    if (c.apply) {
      QTest::mouseClick(editor.findChild<TPaintButton*>(QStringLiteral("pbApply")), Qt::LeftButton);
      ASSERT_TRUE(test::WaitUntil([&] { return w->HintsEditor() == nullptr; }));
      EXPECT_EQ(w->Session()->protDaten().GetHinweisText(0), "Zugabe bis 23 Uhr");
    }
    w->answers = c.answers;  // the first confirms the operator's stop
    w->questions.clear();
    const std::string file = StopRun(c.stopMode);
    const std::string question = GetLangText(71) + "|" + GetLangText(69);
    bool asked = false;
    for (const std::string& q : w->questions) asked |= q.rfind(question, 0) == 0;
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(w->HintsEditor(), nullptr);
    const std::string want = c.kept ? "Zugabe bis 23 Uhr" : "";
    EXPECT_EQ(StoredHint(file), want);
    EXPECT_EQ(w->Session()->SetupData().GetHinweisText(0), want);
    w->answers.assign(4, Answer::Yes);
    w.reset();
  }
}

// The report data dialog changes the set-up only on Apply; a changed hints
// editor is asked about first, and Cancel there opens nothing.
TEST_F(ProtocolHooks, ReportDataOkCancelAndTheOpenHintsEditor) {
  Start(false);
  const int info = w->Session()->statusInfo();
  auto edit = [&](const char* button) {
    bool done = false;
    test::WhenModal<TMessProtokollEingabe>(
        [button](TMessProtokollEingabe& d) {
          d.findChild<QLineEdit*>(QStringLiteral("edVAName"))->setText(QStringLiteral("After"));
          QTest::mouseClick(d.findChild<TPaintButton*>(QString::fromLatin1(button)),
                            Qt::LeftButton);
        },
        &done);
    w->OpenDialog(ProgramDialog::ProtocolData, {});
    return done;
  };
  ASSERT_TRUE(edit("pbCancel"));
  EXPECT_EQ(w->Session()->SetupData().GetVeranstaltung(), "Before");
  EXPECT_EQ(w->Session()->statusInfo(), info);
  ASSERT_TRUE(edit("pbApply"));
  EXPECT_EQ(w->Session()->SetupData().GetVeranstaltung(), "After");
  EXPECT_EQ(w->Session()->statusInfo(), info + 1);
  TDaten saved;
  ASSERT_TRUE(saved.LoadFromFile(Base() / "Default.svm", true).ok());
  EXPECT_EQ(saved.GetVeranstaltung(), "After");

  // Cancel in the question about the open hints: no dialog, the editor stays.
  TypeHint("Neu");
  w->answers = {Answer::Cancel};
  bool opened = false;
  QTimer::singleShot(50, [&] {
    if (auto* d = qobject_cast<TMessProtokollEingabe*>(QApplication::activeModalWidget())) {
      opened = true;
      d->reject();
    }
  });
  w->OpenDialog(ProgramDialog::ProtocolData, {});
  QTest::qWait(100);
  EXPECT_FALSE(opened);
  ASSERT_EQ(w->questions.size(), 1u);
  EXPECT_EQ(w->questions[0],
            GetLangText(71) + "|" + GetLangText(69) + "\r\n\r\n" + GetLangText(70));
  ASSERT_NE(w->HintsEditor(), nullptr);
  // Yes keeps the hints and then opens the dialog.
  w->answers = {Answer::Yes};
  ASSERT_TRUE(edit("pbCancel"));
  EXPECT_EQ(w->HintsEditor(), nullptr);
  EXPECT_EQ(w->Session()->SetupData().GetHinweisText(0), "Neu");
}

// The import page opens with the last report file selected and previewed,
// or with nothing to import when that file is gone.
TEST_F(ProtocolHooks, ImportPageStartsAtTheLastReport) {
  Start(false);
  const auto last = dir_ / "docs/Sonvera_2019/Konzert.svm";
  std::filesystem::create_directories(last.parent_path());
  TDaten earlier;
  earlier.SetVeranstaltung("Konzert im Park");
  ASSERT_TRUE(earlier.SaveToFile(last).ok());
  for (bool exists : {true, false}) {
    w->Session()->Settings().lastProt = exists ? last.string() : (dir_ / "gone.svm").string();
    QString preview;
    bool offered = false;
    bool done = false;
    test::WhenModal<TMessProtokollEingabe>(
        [&](TMessProtokollEingabe& d) {
          preview = d.PreviewText();
          offered = d.ImportOffered();
          d.reject();
        },
        &done);
    w->OpenDialog(ProgramDialog::ProtocolData, {});
    ASSERT_TRUE(done);
    EXPECT_EQ(offered, exists);
    if (exists) {
      EXPECT_TRUE(preview.startsWith(QStringLiteral("Konzert.svm\r\nKonzert im Park\r\n")))
          << preview.toStdString();
    } else {
      EXPECT_EQ(preview, QString::fromStdString(GetLangText(667)));
    }
  }
}

// The viewer opens where it was last: its place is taken when it closes
// (also with the program) and kept in the settings; a place off every
// screen comes back onto the nearest work area.
TEST_F(ProtocolHooks, ViewerOpensWhereItWasLast) {
  const auto file = dir_ / "docs/Sonvera_2019/Konzert.svm";
  std::filesystem::create_directories(file.parent_path());
  TDaten record;
  record.SetVeranstaltung("Konzert");
  ASSERT_TRUE(record.SaveToFile(file).ok());
  auto viewer = [&] { return w->findChild<TProtokoll*>(); };
  auto open = [&] {
    w->OpenDialog(ProgramDialog::ProtocolViewer, file);
    EXPECT_NE(viewer(), nullptr);
    return viewer();
  };
  auto expected = [&](int x, int y) {
    const std::optional<PixelPoint> p =
        StoredWindowPosition(x, y, viewer()->width(), viewer()->height(), ScreenMonitors());
    return p ? QPoint(p->x, p->y) : QPoint(-1, -1);
  };

  Start(false);
  EXPECT_EQ(w->Session()->Settings().protPosX, -1);
  const QPoint unplaced = open()->pos();
  viewer()->move(unplaced + QPoint(130, 90));
  const QPoint first = viewer()->pos();
  viewer()->close();  // the close box: the main window takes its place and releases it
  EXPECT_EQ(w->Session()->Settings().protPosX, first.x());
  EXPECT_EQ(w->Session()->Settings().protPosY, first.y());
  ASSERT_TRUE(test::WaitUntil([&] { return viewer() == nullptr; }));
  const QPoint reopened = open()->pos();
  EXPECT_EQ(reopened, expected(first.x(), first.y()));
  EXPECT_NE(reopened, unplaced);

  // The program ends with the viewer open; the next start opens it there.
  viewer()->move(unplaced + QPoint(60, 40));
  const QPoint second = viewer()->pos();
  w.reset();
  EXPECT_EQ(store_.ReadInteger(kSettingsKey, "protPosX", -1), second.x());
  EXPECT_EQ(store_.ReadInteger(kSettingsKey, "protPosY", -1), second.y());
  Start(false);
  const QPoint restarted = open()->pos();
  EXPECT_EQ(restarted, expected(second.x(), second.y()));
  EXPECT_NE(restarted, unplaced);
  w.reset();

  store_.WriteInteger(kSettingsKey, "protPosX", 5000);
  store_.WriteInteger(kSettingsKey, "protPosY", 4000);
  Start(false);
  const QPoint back = open()->pos();
  EXPECT_EQ(back, expected(5000, 4000));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(area.contains(back)) << back.x() << "," << back.y();
}

}  // namespace
}  // namespace sv
