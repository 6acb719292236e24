#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <fstream>

#include "app/ui/report/ProtocolDialogs.h"
#include "app/ui/report/ReportTextDialogs.h"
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
  EXPECT_EQ(dialog.edVAName->text().toStdString(), "Rock am Ring Nachlese");
  EXPECT_EQ(dialog.mPA->toPlainText().split('\n').size(), 2);

  // Typing: the postal code holds six characters; a character outside the
  // code page is refused with a hint.
  dialog.edVAPLZ->clear();
  QTest::keyClicks(dialog.edVAPLZ, "1234567");
  EXPECT_EQ(dialog.edVAPLZ->text(), "123456");
  QString pasted = QStringLiteral("Łódź");
  int pos = 0;
  EXPECT_EQ(dialog.edVAOrt->validator()->validate(pasted, pos), QValidator::Invalid);
  QString euro = QStringLiteral("25 € Köln");
  EXPECT_EQ(dialog.edVAOrt->validator()->validate(euro, pos), QValidator::Acceptable);

  // 30 pasted lines keep 25 and show the message once; a long line keeps 100.
  QStringList lines;
  for (int i = 0; i < 30; ++i) lines << QStringLiteral("line %1").arg(i);
  lines[2] = QString(150, QLatin1Char('x'));
  dialog.mAblauf->setPlainText(lines.join('\n'));
  const QStringList kept = dialog.mAblauf->toPlainText().split('\n');
  EXPECT_EQ(kept.size(), 25);
  EXPECT_EQ(kept[2].size(), 100);
  EXPECT_EQ(dialog.findChildren<QMessageBox*>(QStringLiteral("RowLimitBox")).size(), 1);
  dialog.mAblauf->setPlainText(QStringLiteral("A ✓ tick"));
  EXPECT_EQ(dialog.mAblauf->toPlainText(), QStringLiteral("A  tick"));

  dialog.edVAName->setText(QStringLiteral("Neu"));
  dialog.mAblauf->setPlainText(QStringLiteral("one\ntwo\nthree"));
  dialog.mPA->setPlainText(QStringLiteral("p1\np2\np3\np4\np5\np6\np7"));
  d.SetPAText("eighth", 7);
  dialog.Store(d);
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
    dialog.SetImportKind(1);
    ASSERT_TRUE(dialog.ImportOffered());
    EXPECT_TRUE(dialog.PreviewText().contains(QStringLiteral("Konzert v%1").arg(v)));
    EXPECT_TRUE(dialog.PreviewText().startsWith(QStringLiteral("v%1.svm").arg(v)));
    dialog.SetImportKind(2);
    dialog.StartImport();
    EXPECT_EQ(dialog.edVAName->text(), QStringLiteral("Konzert v%1").arg(v));
    EXPECT_EQ(dialog.Page(), 0);
    if (v != 9) {
      EXPECT_EQ(dialog.edVAOrt1->text(), QStringLiteral("Stadtpark"));
      EXPECT_EQ(dialog.edVAOrt2->text(), QStringLiteral("Bühne Nord"));
      EXPECT_EQ(dialog.edPATeam->text(), QStringLiteral("PA-Firma"));
      EXPECT_EQ(dialog.mPA->toPlainText(), QStringLiteral("pa 1\npa 2"));
      EXPECT_EQ(dialog.mAblauf->toPlainText(), QStringLiteral("hint 1\nhint 2"));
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
  editor.Fill(setup);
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
  editor.StoreInto(run);
  EXPECT_EQ(run.GetHinweisText(24), "h24");

  editor.Memo()->setPlainText(QStringLiteral("a\nb\nc"));
  EXPECT_FALSE(editor.NoticeShown());
  editor.StoreInto(run);
  EXPECT_EQ(run.GetHinweisText(2), "c");
  EXPECT_EQ(run.GetHinweisText(3), "");
  EXPECT_EQ(run.GetHinweisText(24), "");

  int applied = 0, cancelled = 0;
  QObject::connect(&editor, &THinweise::applied, [&] { ++applied; });
  QObject::connect(&editor, &THinweise::cancelled, [&] { ++cancelled; });
  editor.findChild<QPushButton*>(QStringLiteral("pbApply"))->click();
  editor.findChild<QPushButton*>(QStringLiteral("pbCancel"))->click();
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(cancelled, 1);
}

TEST_F(DialogsTest, TimeSelection) {
  TTimeSelect d;
  const TDateTime start = At(2026, 7, 4, 23, 50, 0);
  const TDateTime stop = At(2026, 7, 5, 0, 20, 0);
  d.SetTimeLatch(start);
  d.setZeiten(start, stop);
  ASSERT_TRUE(d.DateListShown());
  ASSERT_EQ(d.cbDate->count(), 2);
  d.tpTime->setTime(QTime(23, 40, 0));
  EXPECT_DOUBLE_EQ(d.GetTimeLatch(), start);
  d.cbDate->setCurrentIndex(1);
  d.tpTime->setTime(QTime(1, 0, 0));
  EXPECT_DOUBLE_EQ(d.GetTimeLatch(), stop);
  d.setZeiten(start, At(2026, 7, 4, 23, 59, 0));
  EXPECT_FALSE(d.DateListShown());
}

TEST_F(DialogsTest, PrintAndCsvDialogRules) {
  TDaten d;
  test::FillDinRun(d);
  d.SetForceProt(1, 0, 0);
  TfPrint print(d, QStringLiteral("din.svm"));
  EXPECT_TRUE(print.cbLog[0]->isChecked());
  EXPECT_FALSE(print.cbLog[0]->isEnabled());  // required by the preset
  print.cbValues->setChecked(true);
  EXPECT_TRUE(print.cbValueQ[0]->isEnabled());
  for (QCheckBox* b : print.cbValueQ) b->setChecked(false);
  EXPECT_FALSE(print.cbValues->isChecked());  // the last box switched it off
  print.cbValues->setChecked(true);
  EXPECT_TRUE(print.cbValueQ[0]->isChecked() && print.cbValueQ[1]->isChecked() &&
              print.cbValueQ[2]->isChecked());
  print.cbValues->setChecked(false);
  print.cbReport->setChecked(false);
  EXPECT_TRUE(print.pbPrint->isHidden());
  print.cbGraph->setChecked(true);
  EXPECT_FALSE(print.pbPrint->isHidden());

  TcsvExportSettings csv(QStringLiteral("Leq"), QStringLiteral("LeqK"), QStringLiteral("Peak"));
  EXPECT_TRUE(csv.pbOk->isHidden());
  csv.cbLeq->setChecked(true);
  EXPECT_TRUE(csv.pbOk->isHidden());
  csv.SetFile(QStringLiteral("/tmp/x.csv"));
  EXPECT_FALSE(csv.pbOk->isHidden());
  csv.cbTrenn->setCurrentIndex(1);
  csv.cbDezi->setCurrentIndex(1);
  EXPECT_EQ(csv.getDezi(), ',');
  csv.cbTrenn->setCurrentIndex(0);
  EXPECT_EQ(csv.getDezi(), '.');
  EXPECT_FALSE(csv.cbDezi->isEnabled());
}

}  // namespace
}  // namespace sv
