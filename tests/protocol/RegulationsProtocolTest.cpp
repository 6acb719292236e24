// The regulations in the protocol: the printout's verdict page (`--parts
// rules`, the print dialog's choice), named among the attachments; the
// viewer's "Regulations" page; both judged from the history beside the file,
// and a file without one says so. The printed heading names the IEC design
// and its rate.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>

#include "app/ui/report/TProtocolPrint.h"
#include "app/ui/report/TProtokoll.h"
#include "app/ui/report/TfPrint.h"
#include "history/HistoryFile.h"
#include "history/HistoryWriter.h"
#include "tests/protocol/PdfWords.h"
#include "tests/protocol/ProtocolFixtures.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

namespace fs = std::filesystem;

// 2026-06-01 20:00:00 in Berlin.
constexpr std::int64_t kStart = 1780336800;

// An hour at 95 dB with ten minutes at 104 dB in the first half hour: DIN
// 15905-5's first window is over its 99 dB (10 log10((20 * 10^9.5 + 10 *
// 10^10.4) / 30) = 100.2 dB), the second is kept.
void WriteHistory(const fs::path& file) {
  history::HistoryRunInfo info;
  info.timezone = "Europe/Berlin";
  info.start = "2026-06-01T20:00:00+02:00";
  info.calibrationDb = 120;
  info.measurementFile = file.filename().string();
  auto w = history::HistoryWriter::Create(history::HistoryPathFor(file), info);
  ASSERT_TRUE(w) << w.error();
  for (int i = 0; i < 3600; ++i) {
    history::HistoryRow r;
    r.t = kStart + i;
    r.la = i >= 600 && i < 1200 ? 104.0 : 95.0;
    r.lc = *r.la + 3;
    r.lz = *r.la + 5;
    r.lcpeak = 120;
    (*w)->Append(r);
  }
  ASSERT_TRUE((*w)->Close());
}

std::string PdfText(const fs::path& pdf) {
  const fs::path txt = pdf.string() + ".txt";
  EXPECT_EQ(test::RunProgram({"pdftotext", "-enc", "UTF-8", "-raw", pdf.string(), txt.string()}),
            0);
  return test::ReadText(txt);
}

int Pages(const fs::path& pdf) {
  std::string info;
  test::RunProgram({"pdfinfo", pdf.string()}, &info);
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

class RegulationsProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentLanguage(kLangEnglish);
    test::FillDinRun(record_);
    file_ = test::SaveRecord(record_, dir_ / "show.svm");
  }
  int Print(const std::string& parts, const fs::path& pdf, std::string* out = nullptr) {
    return test::RunProgram({SV_PROGRAM, "--print", file_.string(), "--pdf", pdf.string(), "--lang",
                             "en", "--parts", parts},
                            out, {{"XDG_CONFIG_HOME", (dir_ / "config").string()}});
  }
  test::TempDir dir_;
  TDaten record_;
  fs::path file_;
};

TEST_F(RegulationsProtocol, TheVerdictPageComesAfterTheLogAndIsNamedAmongTheAttachments) {
  WriteHistory(file_);
  const fs::path logOnly = dir_ / "log.pdf", withRules = dir_ / "rules.pdf";
  std::string out;
  ASSERT_EQ(Print("log", logOnly, &out), 0) << out;
  ASSERT_EQ(Print("log,rules", withRules, &out), 0) << out;
  EXPECT_EQ(Pages(withRules), Pages(logOnly) + 1);
  const std::string text = PdfText(withRules);
  EXPECT_NE(text.find("Verdicts of the regulations"), std::string::npos) << text;
  EXPECT_NE(text.find("Rule din-15905-5, DIN 15905-5 (Germany): exceeded"), std::string::npos)
      << text;
  EXPECT_NE(text.find("highest 100.2 dB"), std::string::npos) << text;
  EXPECT_NE(text.find("Attachement: Regulations"), std::string::npos) << text;
  EXPECT_EQ(PdfText(logOnly).find("Regulations"), std::string::npos);
  // The page alone.
  const fs::path alone = dir_ / "alone.pdf";
  ASSERT_EQ(Print("rules", alone, &out), 0) << out;
  EXPECT_EQ(Pages(alone), 1);
}

TEST_F(RegulationsProtocol, WithoutAHistoryTheVerdictPageIsRefusedNamingIt) {
  std::string out;
  EXPECT_EQ(Print("log,rules", dir_ / "x.pdf", &out), 1);
  EXPECT_NE(out.find("show.sqlite"), std::string::npos) << out;
  EXPECT_NE(out.find("no history"), std::string::npos) << out;
}

TEST_F(RegulationsProtocol, TheHeadingNamesTheIecDesignAndItsRate) {
  record_.SetWeighting({FrequencyWeighting::Iec, 96000});
  file_ = test::SaveRecord(record_, dir_ / "iec.svm");
  const fs::path pdf = dir_ / "iec.pdf";
  std::string out;
  ASSERT_EQ(Print("log", pdf, &out), 0) << out;
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("IEC 61672-1 class 1, designed for 96 kHz"), std::string::npos) << text;
  EXPECT_NE(text.find("96000 Hz"), std::string::npos) << text;
}

TEST_F(RegulationsProtocol, TheViewersRegulationsPage) {
  TProtokoll viewer;
  ASSERT_TRUE(viewer.loadProt(QString::fromStdString(file_.string())));
  viewer.ShowRegulations();
  EXPECT_TRUE(viewer.RegulationsShown());
  EXPECT_NE(viewer.RegulationsMemo()->toPlainText().indexOf(QStringLiteral("no history")), -1);
  WriteHistory(file_);
  viewer.SetWatchedRules("who-2022,din-15905-5");
  viewer.ShowRegulations();
  const QString text = viewer.RegulationsMemo()->toPlainText();
  EXPECT_NE(text.indexOf(QStringLiteral("Rule who-2022")), -1) << text.toStdString();
  EXPECT_LT(text.indexOf(QStringLiteral("Rule who-2022")),
            text.indexOf(QStringLiteral("Rule din-15905-5")));
  EXPECT_NE(text.indexOf(QStringLiteral("exceeded")), -1);
  // The other pages take over again.
  viewer.setMode(TProtokoll::kReport);
  EXPECT_FALSE(viewer.RegulationsShown());
}

TEST_F(RegulationsProtocol, ThePrintDialogOffersThePageOnlyWithAHistory) {
  TfPrint dialog(record_, QStringLiteral("show.svm"));
  auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("cbRules"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isHidden());
  dialog.OfferRules(true);
  EXPECT_FALSE(box->isHidden());
  box->click();
  EXPECT_TRUE(dialog.Choices().rules);
  dialog.OfferRules(false);
  EXPECT_FALSE(dialog.Choices().rules);
}

}  // namespace
}  // namespace sv
