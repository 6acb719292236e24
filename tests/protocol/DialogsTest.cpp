#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <fstream>

#include "app/ui/SvDrawing.h"
#include "app/ui/report/THinweise.h"
#include "app/ui/report/TMessProtokollEingabe.h"
#include "app/ui/report/TTimeSelect.h"
#include "app/ui/report/TcsvExportSettings.h"
#include "app/ui/report/TfPrint.h"
#include "data/ReportTexts.h"
#include "tests/data/ByteBuilder.h"
#include "tests/protocol/ProtocolFixtures.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using test::At;

// The header of a measurement file of an older version (no records): the
// texts the import takes, in that version's layout.
std::vector<std::uint8_t> OldHeader(int v) {
  test::ByteBuilder b(v <= 3);
  b.I32(v);
  if (v >= 5) b.I64(1234);
  b.Str(100, "Stadtpark").Dbl(45000.5);
  b.Str(v == 8 ? 100 : 60, "Sound card");
  // Stored texts are Windows-1252.
  b.Str(60, "Hamburg").Str(6, "20095").Str(100, "B\xFChne Nord").Str(100, "Parkweg 1");
  b.Str(100, "Konzert v" + std::to_string(v)).Str(100, "Veranstalter GmbH").Str(100, "Messfirma");
  b.Str(100, "Sommer");
  if (v >= 7) b.Str(100, "Regulation");
  b.I32(0).I32(99).I32(135);
  b.Dbl(45000.6).Dbl(45000.4).Dbl(45000.7);
  b.Str(60, "cal 1").Str(60, "cal 2");
  b.Dbl(120.0).Dbl(119.5).I32(1);
  b.Dbl(45000.3).Dbl(2.0).Dbl(1.5).I32(2);
  for (int k = 0; k < 12; ++k) b.Str(80, "korr");
  for (int k = 0; k < 3; ++k) b.Str(60, "limit");
  b.Dbl(130.0);
  b.Str(100, "PA-Firma").Str(100, "Unterzeichner").Str(100, "pa@example.org");
  const int hinweise = v == 2 ? 8 : 25;
  for (int k = 0; k < hinweise; ++k) b.Str(100, k < 2 ? "hint " + std::to_string(k + 1) : "");
  for (int k = 0; k < 8; ++k) b.Str(100, k < 2 ? "pa " + std::to_string(k + 1) : "");
  for (int k = 0; k < 8; ++k) b.Str(100, "pos");
  b.I32(130).I32(95).I32(60).I32(1);
  b.Str(255, "C:\\old.svm");
  b.Dbl(98.5).Dbl(45000.41).Dbl(1.0).Dbl(45000.42).Dbl(101.5).Dbl(45000.43);
  b.I32(0x100 | 80).I32(140).I32(1800).I32(10).I32(2);
  b.I32(0).I32(0);
  if (v >= 4) {
    const std::size_t copyLen = v == 4 ? 100 : 255;
    b.Str(copyLen, "").Str(copyLen, "").Str(copyLen, "");
    b.I32(0).I64(77).Dbl(45000.2).Dbl(125.0);
  }
  if (v == 4) b.Raw(8);
  if (v == 5) b.Raw(32);
  if (v >= 7) {
    b.Dbl(96.0).I32(1).I32(99).Dbl(97.0);
    b.Dbl(0.7).Dbl(1.1).I32(3).I32(0);
  }
  if (v == 8) b.I32(5);
  return b.Finish();
}

// A control of a dialog by its name.
template <typename W>
W* Find(QWidget& dialog, const char* name) {
  W* w = dialog.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}
QLineEdit* Edit(QWidget& d, const char* name) {
  return Find<QLineEdit>(d, name);
}
QPlainTextEdit* Memo(QWidget& d, const char* name) {
  return Find<QPlainTextEdit>(d, name);
}
QCheckBox* Box(QWidget& d, const char* name) {
  return Find<QCheckBox>(d, name);
}

// A picture of a dialog for a person to look at.
void Save(QWidget& w, const char* name) {
  const QString dir = qEnvironmentVariableIsEmpty("SV_SCREENSHOT_DIR")
                          ? QStringLiteral(SV_SCREENSHOT_DIR)
                          : qEnvironmentVariable("SV_SCREENSHOT_DIR");
  QDir().mkpath(dir);
  EXPECT_TRUE(w.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
}

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCurrentLanguage(kLangEnglish); }
  test::TempDir dir_;
};

TEST_F(DialogsTest, ReportDataRoundTripAndLimits) {
  TDaten d;
  test::FillDinRun(d);
  TMessProtokollEingabe dialog;
  dialog.setData(d);
  dialog.show();
  Save(dialog, "report-data");
  EXPECT_EQ(Edit(dialog, "edVAName")->text().toStdString(), "Rock am Ring Nachlese");
  EXPECT_EQ(Memo(dialog, "mPA")->toPlainText().split('\n').size(), 2);

  // Typing: the postal code holds six characters; a character outside the
  // code page is refused with a hint.
  Edit(dialog, "edVAPLZ")->clear();
  QTest::keyClicks(Edit(dialog, "edVAPLZ"), "1234567");
  EXPECT_EQ(Edit(dialog, "edVAPLZ")->text(), "123456");
  QString pasted = QStringLiteral("Łódź");
  int pos = 0;
  EXPECT_EQ(Edit(dialog, "edVAOrt")->validator()->validate(pasted, pos), QValidator::Invalid);
  QString euro = QStringLiteral("25 € Köln");
  EXPECT_EQ(Edit(dialog, "edVAOrt")->validator()->validate(euro, pos), QValidator::Acceptable);

  // 30 pasted lines keep 25 and show the message once; a long line keeps 100.
  QStringList lines;
  for (int i = 0; i < 30; ++i) lines << QStringLiteral("line %1").arg(i);
  lines[2] = QString(150, QLatin1Char('x'));
  Memo(dialog, "mAblauf")->setPlainText(lines.join('\n'));
  const QStringList kept = Memo(dialog, "mAblauf")->toPlainText().split('\n');
  EXPECT_EQ(kept.size(), 25);
  EXPECT_EQ(kept[2].size(), 100);
  EXPECT_EQ(dialog.findChildren<QMessageBox*>(QStringLiteral("RowLimitBox")).size(), 1);
  Memo(dialog, "mAblauf")->setPlainText(QStringLiteral("A ✓ tick"));
  EXPECT_EQ(Memo(dialog, "mAblauf")->toPlainText(), QStringLiteral("A  tick"));

  Edit(dialog, "edVAName")->setText(QStringLiteral("Neu"));
  Memo(dialog, "mAblauf")->setPlainText(QStringLiteral("one\ntwo\nthree"));
  Memo(dialog, "mPA")->setPlainText(QStringLiteral("p1\np2\np3\np4\np5\np6\np7"));
  d.SetPAText("eighth", 7);
  StoreReportTexts(dialog.Texts(), d);
  EXPECT_EQ(d.GetVeranstaltung(), "Neu");
  EXPECT_EQ(d.GetHinweisText(2), "three");
  EXPECT_EQ(d.GetHinweisText(3), "");
  EXPECT_EQ(d.GetHinweisText(24), "");
  EXPECT_EQ(d.GetPAText(5), "p6");
  EXPECT_EQ(d.GetPAText(7), "eighth");  // the record's last lines stay
}

// Import of the texts from files of every version the program reads.
TEST_F(DialogsTest, ImportFromEarlierFiles) {
  std::vector<std::pair<int, std::filesystem::path>> files;
  for (int v : {2, 3, 4, 5, 7, 8}) {
    const auto p = dir_ / ("v" + std::to_string(v) + ".svm");
    const auto bytes = OldHeader(v);
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    files.emplace_back(v, p);
  }
  {
    TDaten current;
    test::FillDinRun(current);
    current.SetVeranstaltung("Konzert v9");
    files.emplace_back(9, test::SaveRecord(current, dir_ / "v9.svm"));
  }
  for (const auto& [v, path] : files) {
    SCOPED_TRACE(v);
    TMessProtokollEingabe dialog;
    dialog.SetImportRoot(QString::fromStdString(dir_.path().string()));
    dialog.SelectImportFile(QString::fromStdString(path.string()));
    dialog.SetImportKind(ImportKind::Event);
    ASSERT_TRUE(dialog.ImportOffered());
    EXPECT_TRUE(dialog.PreviewText().contains(QStringLiteral("Konzert v%1").arg(v)));
    EXPECT_TRUE(dialog.PreviewText().startsWith(QStringLiteral("v%1.svm").arg(v)));
    dialog.SetImportKind(ImportKind::All);
    dialog.StartImport();
    EXPECT_EQ(Edit(dialog, "edVAName")->text(), QStringLiteral("Konzert v%1").arg(v));
    EXPECT_EQ(dialog.Page(), 0);
    if (v != 9) {
      EXPECT_EQ(Edit(dialog, "edVAOrt1")->text(), QStringLiteral("Stadtpark"));
      EXPECT_EQ(Edit(dialog, "edVAOrt2")->text(), QStringLiteral("Bühne Nord"));
      EXPECT_EQ(Edit(dialog, "edPATeam")->text(), QStringLiteral("PA-Firma"));
      EXPECT_EQ(Memo(dialog, "mPA")->toPlainText(), QStringLiteral("pa 1\npa 2"));
      EXPECT_EQ(Memo(dialog, "mAblauf")->toPlainText(), QStringLiteral("hint 1\nhint 2"));
    }
  }
  // A folder or another file: no import.
  TMessProtokollEingabe dialog;
  dialog.SelectImportFile(QString::fromStdString(dir_.path().string()));
  EXPECT_FALSE(dialog.ImportOffered());
  EXPECT_EQ(dialog.PreviewText(), QString::fromStdString(GetLangText(667)));
}

TEST_F(DialogsTest, HintsEditor) {
  TDaten setup;
  setup.SetHinweisText("first", 0);
  setup.SetHinweisText("third", 2);
  THinweise editor;
  editor.Fill(NonEmptyHintLines(setup));
  EXPECT_EQ(editor.Memo()->toPlainText(), QStringLiteral("first\nthird"));
  EXPECT_FALSE(editor.IsChanged());
  QTest::keyClicks(editor.Memo(), "x");
  EXPECT_TRUE(editor.IsChanged());

  QStringList lines;
  for (int i = 0; i < 30; ++i) lines << QStringLiteral("h%1").arg(i);
  editor.Memo()->setPlainText(lines.join('\n'));
  EXPECT_TRUE(editor.NoticeShown());
  EXPECT_EQ(editor.Memo()->toPlainText().split('\n').size(), 25);
  TDaten run;
  StoreHintLines(editor.Lines(), run);
  EXPECT_EQ(run.GetHinweisText(24), "h24");
  editor.show();
  Save(editor, "hints-editor-notice");

  editor.Memo()->setPlainText(QStringLiteral("a\nb\nc"));
  EXPECT_FALSE(editor.NoticeShown());
  StoreHintLines(editor.Lines(), run);
  EXPECT_EQ(run.GetHinweisText(2), "c");
  EXPECT_EQ(run.GetHinweisText(3), "");
  EXPECT_EQ(run.GetHinweisText(24), "");

  int applied = 0, cancelled = 0;
  QObject::connect(&editor, &THinweise::applied, [&] { ++applied; });
  QObject::connect(&editor, &THinweise::cancelled, [&] { ++cancelled; });
  editor.show();
  auto* apply = Find<TPaintButton>(editor, "pbApply");
  QTest::mouseClick(apply, Qt::LeftButton);
  QTest::mouseClick(Find<TPaintButton>(editor, "pbCancel"), Qt::LeftButton);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(cancelled, 1);

  // Enter in the memo is a new line; from the button panel it applies.
  // Escape and the close box cancel.
  editor.show();
  editor.Memo()->setFocus();
  QTest::keyClick(editor.Memo(), Qt::Key_Return);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(editor.Lines().size(), 4u);
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  EXPECT_FALSE(apply->FocusFrame());
  auto* panel = editor.findChild<QWidget*>(QStringLiteral("pButtons"));
  panel->setFocus();
  // The button Enter presses now shows its inner frame.
  EXPECT_TRUE(apply->FocusFrame());
  EXPECT_EQ(apply->grab().toImage().pixelColor(5, apply->height() / 2),
            apply->palette().color(QPalette::Highlight));
  QTest::keyClick(panel, Qt::Key_Return);
  EXPECT_EQ(applied, 2);
  QTest::keyClick(panel, Qt::Key_Escape);
  EXPECT_EQ(cancelled, 2);
  editor.close();
  EXPECT_EQ(cancelled, 3);
  EXPECT_FALSE(editor.isVisible());
}

TEST_F(DialogsTest, TimeSelection) {
  TTimeSelect d;
  const TDateTime start = At(2026, 7, 4, 23, 50, 0);
  const TDateTime stop = At(2026, 7, 5, 0, 20, 0);
  d.SetTimeLatch(start);
  d.setZeiten(start, stop);
  ASSERT_TRUE(d.DateListShown());
  ASSERT_EQ(Find<QComboBox>(d, "cbDate")->count(), 2);
  Find<QTimeEdit>(d, "tpTime")->setTime(QTime(23, 40, 0));
  EXPECT_DOUBLE_EQ(d.GetTimeLatch(), start);
  Find<QComboBox>(d, "cbDate")->setCurrentIndex(1);
  Find<QTimeEdit>(d, "tpTime")->setTime(QTime(1, 0, 0));
  EXPECT_DOUBLE_EQ(d.GetTimeLatch(), stop);
  d.show();
  Save(d, "time-select");
  d.setZeiten(start, At(2026, 7, 4, 23, 59, 0));
  EXPECT_FALSE(d.DateListShown());
}

// The time selection's drawn buttons and its keys: Enter searches and
// Escape cancels from the date list and the time picker alike.
TEST_F(DialogsTest, TimeSelectionButtonsAndKeys) {
  const struct {
    const char* widget;  // where the key goes; nullptr: a click on `button`
    Qt::Key key;
    const char* button;
    int result;
  } cases[] = {{"tpTime", Qt::Key_Return, nullptr, QDialog::Accepted},
               {"cbDate", Qt::Key_Enter, nullptr, QDialog::Accepted},
               {"tpTime", Qt::Key_Escape, nullptr, QDialog::Rejected},
               {nullptr, Qt::Key_unknown, "pbSearch", QDialog::Accepted},
               {nullptr, Qt::Key_unknown, "pbCancel", QDialog::Rejected}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.widget ? c.widget : c.button);
    TTimeSelect d;
    d.SetTimeLatch(At(2026, 7, 4, 23, 50, 0));
    d.setZeiten(At(2026, 7, 4, 23, 50, 0), At(2026, 7, 5, 0, 20, 0));
    d.show();
    EXPECT_EQ(Find<TPaintButton>(d, "pbSearch")->Caption().toStdString(), GetLangText(684));
    if (c.widget) {
      QWidget* w = Find<QWidget>(d, c.widget);
      w->setFocus();
      QTest::keyClick(w, c.key);
    } else {
      QTest::mouseClick(Find<TPaintButton>(d, c.button), Qt::LeftButton);
    }
    EXPECT_EQ(d.result(), c.result);
    EXPECT_FALSE(d.isVisible());
  }
}

// The print and CSV dialogs show their rules (report/PrintChoices.h,
// data/CsvExportRules.h) and give back what the operator chose.
TEST_F(DialogsTest, PrintAndCsvDialogRules) {
  TDaten d;
  test::FillDinRun(d);
  d.SetForceProt(1, 0, 0);
  TfPrint print(d, QStringLiteral("din.svm"));
  EXPECT_TRUE(Box(print, "cbLogLeq")->isChecked());
  EXPECT_FALSE(Box(print, "cbLogLeq")->isEnabled());  // required by the preset
  EXPECT_FALSE(Box(print, "cbValueLeq")->isEnabled());
  Box(print, "cbValues")->setChecked(true);
  EXPECT_TRUE(Box(print, "cbValueLeq")->isEnabled());
  EXPECT_TRUE(Box(print, "cbMark")->isEnabled());
  for (const char* b : {"cbValueLeq", "cbValueLeqK", "cbValuePeak"})
    Box(print, b)->setChecked(false);
  EXPECT_FALSE(Box(print, "cbValues")->isChecked());  // the last box switched it off
  Box(print, "cbValues")->setChecked(true);
  for (const char* b : {"cbValueLeq", "cbValueLeqK", "cbValuePeak"})
    EXPECT_TRUE(Box(print, b)->isChecked()) << b;
  Box(print, "cbMark")->setChecked(true);
  Box(print, "cbReport")->setChecked(false);
  Find<QRadioButton>(print, "rbGerman")->setChecked(true);
  auto* pbPrint = Find<QPushButton>(print, "pbPrint");
  EXPECT_FALSE(pbPrint->isHidden());
  Box(print, "cbValues")->setChecked(false);
  EXPECT_TRUE(pbPrint->isHidden());
  Box(print, "cbGraph")->setChecked(true);
  EXPECT_FALSE(pbPrint->isHidden());
  // A record whose 120-minute Leq is 10 or less offers no box for it.
  EXPECT_FALSE(Box(print, "cbLeq120")->isHidden());
  Box(print, "cbValues")->setChecked(true);
  pbPrint->click();
  EXPECT_EQ(print.result(), QDialog::Accepted);
  const PrintChoices c = print.Choices();
  EXPECT_FALSE(c.log);
  EXPECT_TRUE(c.values && c.markOverruns && c.graph);
  EXPECT_EQ(c.language, kLangGerman);
  TDaten quiet;
  test::FillDinRun(quiet);
  quiet.SetLEQ120(10);
  EXPECT_TRUE(Box(*std::make_unique<TfPrint>(quiet, QString()), "cbLeq120")->isHidden());

  TcsvExportSettings csv(QStringLiteral("Leq"), QStringLiteral("LeqK"), QStringLiteral("Peak"));
  CsvExportChoice preset;
  preset.peak = true;
  csv.Fill(preset);
  EXPECT_TRUE(Box(csv, "cbPeak")->isChecked());
  EXPECT_FALSE(Box(csv, "cbLeq")->isChecked());
  auto* ok = Find<QPushButton>(csv, "pbOk");
  EXPECT_TRUE(ok->isHidden());  // no file yet
  csv.SetFile(QStringLiteral("/tmp/x.csv"));
  EXPECT_FALSE(ok->isHidden());
  Box(csv, "cbPeak")->setChecked(false);
  EXPECT_TRUE(ok->isHidden());  // no quantity
  Box(csv, "cbLeq")->setChecked(true);
  auto* sep = Find<QComboBox>(csv, "cbTrenn");
  auto* dec = Find<QComboBox>(csv, "cbDezi");
  EXPECT_FALSE(dec->isEnabled());
  sep->setCurrentIndex(1);
  dec->setCurrentIndex(1);
  EXPECT_EQ(csv.getSep(), ';');
  EXPECT_EQ(csv.getDezi(), ',');
  sep->setCurrentIndex(0);
  EXPECT_EQ(csv.getDezi(), '.');
  EXPECT_EQ(dec->currentIndex(), 0);
  EXPECT_FALSE(dec->isEnabled());
  Box(csv, "cbUseLabels")->setChecked(false);
  EXPECT_FALSE(csv.getUseHeader());
  EXPECT_EQ(csv.getFile(), QStringLiteral("/tmp/x.csv"));
  EXPECT_TRUE(csv.Choice().leq);
}

// Enter applies the report data dialog from anywhere, the memos included;
// Escape cancels.
TEST_F(DialogsTest, ReportDataKeys) {
  const struct {
    const char* widget;
    Qt::Key key;
    int result;
  } cases[] = {{"edVAName", Qt::Key_Return, QDialog::Accepted},
               {"mAblauf", Qt::Key_Return, QDialog::Accepted},
               {"mPA", Qt::Key_Enter, QDialog::Accepted},
               {"edPATeam", Qt::Key_Escape, QDialog::Rejected}};
  for (const auto& c : cases) {
    TMessProtokollEingabe dialog;
    dialog.show();
    QWidget* w = dialog.findChild<QWidget*>(QString::fromLatin1(c.widget));
    ASSERT_NE(w, nullptr);
    dialog.ShowPage(std::string(c.widget).find("PA") != std::string::npos ? 1 : 0);
    w->setFocus();
    QTest::keyClick(w, c.key);
    EXPECT_EQ(dialog.result(), c.result) << c.widget;
    EXPECT_FALSE(dialog.isVisible()) << c.widget;
  }
}

}  // namespace
}  // namespace sv
