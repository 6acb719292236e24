#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>
#include <cstdlib>

#include "app/ui/SvDrawing.h"
#include "app/ui/report/TProtokoll.h"
#include "app/ui/report/TTimeSelect.h"
#include "app/ui/report/TcsvExportSettings.h"
#include "platform/OperatorNotices.h"
#include "report/CalibrationDrift.h"
#include "report/TAuswertung.h"
#include "tests/protocol/ProtocolFixtures.h"
#include "tests/settings_ui/ModalWait.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentLanguage(kLangEnglish);
    test::FillDinRun(record_);
    file_ = test::SaveRecord(record_, dir_ / "din.svm");
    viewer_.SetNotices(&notices_);
    viewer_.resize(900, 700);
    viewer_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer_));
  }
  // Applies the posted list moves, then repaints (the list size comes from
  // painting).
  void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    viewer_.repaint();
  }
  int Move(ListMove m) {
    viewer_.Move(m);
    Settle();
    return viewer_.ListStart();
  }

  // Before the window is made: its texts come from the language.
  bool english_ = (SetCurrentLanguage(kLangEnglish), true);
  test::TempDir dir_;
  TDaten record_;
  std::filesystem::path file_;
  ScriptedNotices notices_;
  TProtokoll viewer_;
};

TEST_F(ViewerTest, ThreeModes) {
  ASSERT_TRUE(viewer_.loadProt(QString::fromStdString(file_.string())));
  EXPECT_EQ(viewer_.getMode(), TProtokoll::kReport);
  const std::vector<std::string> lines =
      TAuswertung(kLangEnglish, FormatSettings::System()).MemoProtokoll(45, &viewer_.Record());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(viewer_.Memo()->toPlainText().split('\n').size(), static_cast<int>(lines.size()));
  EXPECT_EQ(viewer_.Memo()->toPlainText().split('\n')[5].toStdString(), lines[5]);
  for (int mode : {TProtokoll::kValues, TProtokoll::kGraph, TProtokoll::kReport}) {
    viewer_.setMode(mode);
    EXPECT_EQ(viewer_.getMode(), mode);
    if (mode != TProtokoll::kGraph) continue;
    // The graph is drawn: curves and labels on the white area.
    auto* graph = viewer_.findChild<QWidget*>(QStringLiteral("graphArea"));
    ASSERT_NE(graph, nullptr);
    const QImage image = graph->grab().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 200);
  }
  // While a run records, the report gives way to the graph.
  viewer_.SetMeasurementRunning(true);
  EXPECT_EQ(viewer_.getMode(), TProtokoll::kGraph);
  viewer_.setMode(TProtokoll::kReport);
  EXPECT_EQ(viewer_.getMode(), TProtokoll::kGraph);
}

// The report shows the verdict on the calibration drift in the viewer's
// language, with what the less favourable calibration changes.
TEST_F(ViewerTest, ReportShowsTheCalibrationDriftVerdict) {
  record_.SetCalTimeNach(record_.GetCalTimeVor() + 0.3);
  record_.SetCalValNach(record_.GetCalValVor() + 0.8);
  file_ = test::SaveRecord(record_, dir_ / "drift.svm");
  for (const int language : {kLangGerman, kLangEnglish}) {
    SetCurrentLanguage(language);
    ASSERT_TRUE(viewer_.loadProt(QString::fromStdString(file_.string())));
    const std::string text = viewer_.Memo()->toPlainText().toStdString();
    const CalibrationDrift drift = JudgeCalibrationDrift(record_);
    EXPECT_NE(text.find(DriftSentence(drift, language, FormatSettings::System())),
              std::string::npos)
        << text;
    for (const std::string& line : LessFavourableLines(drift, record_, language))
      EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  SetCurrentLanguage(kLangEnglish);
}

TEST_F(ViewerTest, PagingAtBothEndsAndLookForTime) {
  ASSERT_TRUE(viewer_.loadProt(QString::fromStdString(file_.string())));
  viewer_.setMode(TProtokoll::kValues);
  Settle();
  const int n = viewer_.ValueCount();
  const int size = viewer_.ListSize();
  ASSERT_EQ(n, 540);
  ASSERT_GT(size, 3);
  EXPECT_TRUE(viewer_.ArrowShown());
  // SV_KEEP_PDF=<folder> also keeps a picture of the list to look at.
  if (const char* keep = std::getenv("SV_KEEP_PDF"))
    viewer_.grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/viewer-list.png"));
  EXPECT_EQ(Move(ListMove::Back), 0);
  EXPECT_EQ(Move(ListMove::PageBack), 0);
  EXPECT_EQ(Move(ListMove::PageForward), size - 1);
  EXPECT_EQ(Move(ListMove::Last), n - size + 1);
  EXPECT_EQ(Move(ListMove::PageForward), n - 1);
  EXPECT_EQ(Move(ListMove::Forward), n - 1);
  EXPECT_EQ(Move(ListMove::First), 0);
  // The drawn buttons move the list the same way.
  auto click = [&](const char* name) {
    auto* b = viewer_.findChild<TPaintButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    if (b) QTest::mouseClick(b, Qt::LeftButton);
    Settle();
    return viewer_.ListStart();
  };
  EXPECT_EQ(click("pbLast"), n - size + 1);
  EXPECT_EQ(click("pbBack"), n - size);
  EXPECT_EQ(click("pbFirst"), 0);
  // Marked values: every 100th from the 51st is over the limit.
  EXPECT_EQ(Move(ListMove::NextMarked), 7);  // clipped
  EXPECT_EQ(Move(ListMove::NextMarked), 50);
  // Look for a time: the record's start and the last value.
  viewer_.LookForTime(viewer_.Record().GetStartTime());
  Settle();
  EXPECT_EQ(viewer_.ListStart(), 0);
  viewer_.LookForTime(viewer_.Record().GetWert(n - 1).TimeStamp);
  Settle();
  EXPECT_EQ(viewer_.ListStart(), n - 1);
}

TEST_F(ViewerTest, CsvExportEqualsTheCommandLineTool) {
  ASSERT_TRUE(viewer_.loadProt(QString::fromStdString(file_.string())));
  const struct {
    char sep;
    char dec;
    bool header;
    bool leq, leqK, peak;
    std::vector<std::string> args;
  } cases[] = {
      {';', ',', true, true, true, true, {"--sep", "semicolon", "--decimal", "comma"}},
      {',', '.', false, true, false, false, {"--sep", "comma", "--no-header", "--leq"}},
      {'\t', '.', true, false, true, true, {"--sep", "tab", "--leqk", "--peak"}},
  };
  for (const auto& c : cases) {
    const auto ours = dir_ / "viewer.csv";
    const auto theirs = dir_ / "cli.csv";
    std::filesystem::remove(ours);
    ASSERT_TRUE(viewer_.ExportCsvTo(QString::fromStdString(ours.string()), c.sep, c.dec, c.header,
                                    c.leq, c.leqK, c.peak));
    std::vector<std::string> args{SV_CLI,   "csv", file_.string(), theirs.string(), "--yes",
                                  "--lang", "en"};
    if (c.leq && c.leqK && c.peak) args.insert(args.end(), {"--leq", "--leqk", "--peak"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string output;
    ASSERT_EQ(test::RunProgram(args, &output), 0) << output;
    EXPECT_EQ(test::ReadText(ours), test::ReadText(theirs)) << c.sep;
  }
}

// The run being recorded: the viewer shows values added after it opened.
TEST_F(ViewerTest, RecordStillBeingWrittenShowsNewValues) {
  viewer_.loadProt(record_, true);
  viewer_.setMode(TProtokoll::kValues);
  const int before = viewer_.ValueCount();
  test::AddValues(record_, test::At(2026, 5, 16, 21, 30, 10), 3, 10);
  EXPECT_TRUE(QTest::qWaitFor([&] { return viewer_.ValueCount() == before + 3; }, 10000));
  EXPECT_EQ(viewer_.getMode(), TProtokoll::kValues);
  viewer_.StopFollowing();
  test::AddValues(record_, test::At(2026, 5, 16, 21, 31, 0), 1, 10);
  QTest::qWait(700);
  EXPECT_EQ(viewer_.ValueCount(), before + 3);
}

TEST_F(ViewerTest, LanguageKeysRelabel) {
  ASSERT_TRUE(viewer_.loadProt(QString::fromStdString(file_.string())));
  std::vector<int> asked;
  QObject::connect(&viewer_, &TProtokoll::languageRequested, [&](int l) { asked.push_back(l); });
  QTest::keyClick(&viewer_, Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(asked, std::vector<int>{kLangGerman});
  SetCurrentLanguage(kLangGerman);
  viewer_.Relabel();
  EXPECT_TRUE(viewer_.Memo()->toPlainText().startsWith(
      QString::fromStdString(GetLangText(719, kLangGerman))));
  SetCurrentLanguage(kLangEnglish);
}

TEST_F(ViewerTest, MissingFileWarnsAndKeepsTheContents) {
  ASSERT_TRUE(viewer_.loadProt(QString::fromStdString(file_.string())));
  EXPECT_FALSE(viewer_.loadProt(QString::fromStdString((dir_ / "gone.svm").string())));
  ASSERT_FALSE(notices_.Log().empty());
  EXPECT_NE(notices_.Log().back().text.find(GetLangText(286)), std::string::npos);
  EXPECT_EQ(viewer_.ValueCount(), 540);
}

// The export and the time search through their dialogs: Cancel changes
// nothing, the confirmation does what was chosen.
TEST_F(ViewerTest, DialogsCancelChangesNothing) {
  ASSERT_TRUE(viewer_.loadProt(QString::fromStdString(file_.string())));
  viewer_.setMode(TProtokoll::kValues);
  Settle();
  const auto csv = dir_ / "export.csv";
  for (bool confirm : {false, true}) {
    bool done = false;
    test::WhenModal<TcsvExportSettings>(
        [&](TcsvExportSettings& d) {
          d.SetFile(QString::fromStdString(csv.string()));
          if (confirm)
            d.accept();
          else
            d.reject();
        },
        &done);
    viewer_.ExportCsv();
    ASSERT_TRUE(done);
    EXPECT_EQ(std::filesystem::exists(csv), confirm);
  }
  // The file holds the quantities the record shows, as the tool writes it.
  const auto cli = dir_ / "cli.csv";
  ASSERT_EQ(test::RunProgram({SV_CLI, "csv", file_.string(), cli.string(), "--yes", "--lang", "en",
                              "--leq", "--leqk", "--peak"}),
            0);
  EXPECT_EQ(test::ReadText(csv), test::ReadText(cli));

  const TDateTime last = viewer_.Record().GetWert(viewer_.ValueCount() - 1).TimeStamp;
  for (bool confirm : {false, true}) {
    bool done = false;
    test::WhenModal<TTimeSelect>(
        [&](TTimeSelect& d) {
          const TimeParts t = DecodeTime(last);
          d.findChild<QTimeEdit*>(QStringLiteral("tpTime"))
              ->setTime(QTime(t.hour, t.minute, t.second));
          if (confirm)
            d.accept();
          else
            d.reject();
        },
        &done);
    viewer_.LookForTimestamp();
    ASSERT_TRUE(done);
    Settle();
    EXPECT_EQ(viewer_.ListStart(), confirm ? viewer_.ValueCount() - 1 : 0);
  }
}

// A list that fits the window hides the position arrow; the moves stay
// within the values.
TEST_F(ViewerTest, ShortListHidesTheArrow) {
  TDaten few;
  test::FillDinRun(few);
  few.ClearWerte();
  test::AddValues(few, test::At(2026, 5, 16, 20, 0, 10), 5, 10);
  viewer_.loadProt(few, false);
  viewer_.setMode(TProtokoll::kValues);
  Settle();
  ASSERT_EQ(viewer_.ValueCount(), 5);
  EXPECT_GT(viewer_.ListSize(), 5);
  EXPECT_FALSE(viewer_.ArrowShown());
  EXPECT_EQ(Move(ListMove::Last), 0);
  EXPECT_EQ(Move(ListMove::PageForward), 4);
  EXPECT_EQ(Move(ListMove::PageBack), 0);
}

}  // namespace
}  // namespace sv
