// The printed protocol read back word by word with its position
// (pdftotext -bbox): what must be on which page, where, and apart from what.

#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>

#include "app/ui/report/TProtocolPrint.h"
#include "report/PrintChoices.h"
#include "report/PrintTexts.h"
#include "tests/protocol/PdfWords.h"
#include "tests/protocol/ProtocolFixtures.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using test::At;
using test::PdfPage;
using test::PdfWord;

// The margins of the scripted print: 10 mm on every side.
constexpr double kMargin = 10 / 25.4 * 72;
const std::string kMark = print_text::kOverMark;

std::string LangCode(int language) {
  return language == kLangGerman ? "de" : "en";
}

// Prints under `locale` (the system's number and date format).
int Print(const std::filesystem::path& svm, const std::filesystem::path& pdf, int language,
          const std::string& parts, const std::string& locale = "C") {
  std::string output;
  const int rc = test::RunProgram({SV_PROGRAM, "--print", svm.string(), "--pdf", pdf.string(),
                                   "--lang", LangCode(language), "--parts", parts},
                                  &output, {{"LC_ALL", locale}, {"LANG", locale}});
  EXPECT_EQ(rc, 0) << output;
  return rc;
}

std::vector<PdfPage> Printed(const TDaten& record, const std::filesystem::path& dir,
                             const std::string& name, int language, const std::string& parts,
                             const std::string& locale = "C") {
  TDaten copy;
  record.CopyTo(copy);
  const auto svm = test::SaveRecord(copy, dir / (name + ".svm"));
  const auto pdf = dir / (name + "-" + LangCode(language) + ".pdf");
  if (Print(svm, pdf, language, parts, locale) != 0) return {};
  // SV_KEEP_PDF=<folder> keeps the printed files to look at.
  if (const char* keep = std::getenv("SV_KEEP_PDF")) {
    std::error_code ec;
    for (const std::filesystem::path& f : {pdf, svm})
      std::filesystem::copy_file(f, std::filesystem::path(keep) / f.filename(),
                                 std::filesystem::copy_options::overwrite_existing, ec);
  }
  return test::ReadPdfWords(pdf);
}

std::filesystem::path ScreenshotDir() {
  const char* env = std::getenv("SV_SCREENSHOT_DIR");
  std::filesystem::path dir = env != nullptr && *env != '\0' ? env : SV_SCREENSHOT_DIR;
  std::filesystem::create_directories(dir);
  return dir;
}

std::string Fill(int entry, int language, std::initializer_list<int> numbers) {
  std::string s = GetLangText(entry, language);
  for (int n : numbers) s.replace(s.find("%d"), 2, std::to_string(n));
  return s;
}

// Every word of every page inside the printable area, every page numbered
// "Page x of y" of all pages at the right end of its first line, and the
// log's closing line counting them all.
void ExpectPagesAddUp(const std::vector<PdfPage>& pages, int language, bool log = true) {
  const int total = static_cast<int>(pages.size());
  for (int i = 0; i < total; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const PdfPage& page = pages[static_cast<std::size_t>(i)];
    for (const PdfWord& w : page.words) {
      EXPECT_GE(w.xMin, kMargin - 0.5) << w.text;
      EXPECT_LE(w.xMax, page.width - kMargin + 0.5) << w.text;
      EXPECT_GE(w.yMin, kMargin - 0.5) << w.text;
      EXPECT_LE(w.yMax, page.height - kMargin + 0.5) << w.text;
    }
    const std::string number = Fill(print_text::kPageOf, language, {i + 1, total});
    bool found = false;
    for (const auto& line : page.Lines()) {
      std::string text;
      for (const PdfWord& w : line) text += (text.empty() ? "" : " ") + w.text;
      if (text.size() < number.size() ||
          text.compare(text.size() - number.size(), number.size(), number) != 0)
        continue;
      found = true;
      // At the right edge of the content, in the page's header.
      const double printable = page.width - 2 * kMargin;
      const double right = kMargin + (page.width > page.height ? 0.94 : 0.90) * printable;
      EXPECT_NEAR(line.back().xMax, right, 3.0);
      EXPECT_LT(line.back().yMax, 0.16 * page.height);
      break;
    }
    EXPECT_TRUE(found) << number << " in " << page.Text().substr(0, 300);
  }
  if (!log) return;
  std::string count = GetLangText(912, language);
  count.replace(count.find("%d"), 2, std::to_string(total));
  std::string all;
  for (const PdfPage& p : pages) all += p.Text() + " ";
  EXPECT_NE(all.find(count), std::string::npos) << count;
}

// 25 remark lines: every one printed once and in order, those that do not
// fit the page continued on the next under "Information (continued)".
TEST(PrintedPages, EveryRemarkLineIsPrinted) {
  test::TempDir dir;
  TDaten d;
  test::FillDinRun(d);
  for (int i = 0; i < 25; ++i)
    d.SetHinweisText("Remark " + std::to_string(i + 1) +
                         ": the sound engineer was told to lower the sub-bass at the stage",
                     i);
  for (int language : {kLangEnglish, kLangGerman}) {
    SCOPED_TRACE(language);
    const std::vector<PdfPage> pages = Printed(d, dir.path(), "remarks", language, "log");
    ASSERT_FALSE(pages.empty());
    std::string all;
    for (const PdfPage& p : pages) all += p.Text() + " ";
    std::size_t from = 0;
    for (int i = 0; i < 25; ++i) {
      const std::string line = "Remark " + std::to_string(i + 1) + ":";
      const std::size_t at = all.find(line, from);
      ASSERT_NE(at, std::string::npos) << line;
      EXPECT_EQ(all.find(line, at + 1), std::string::npos) << line << " twice";
      from = at;
    }
    const std::string continued =
        GetLangText(745, language) + " " + GetLangText(print_text::kContinued, language);
    EXPECT_NE(all.find(continued), std::string::npos);
    ExpectPagesAddUp(pages, language);
  }
}

// The German list with two decimals: on every row a gap of at least about
// half the text height between every two columns, the mark apart from its
// number, in both blocks of a page.
TEST(PrintedPages, GermanTwoDecimalListKeepsItsColumnsApart) {
  test::TempDir dir;
  TDaten d;
  test::FillDinRun(d);
  d.SetNKS(2);
  d.ClearWerte();
  for (int i = 0; i < 600; ++i) {
    TSaveIT5 w;
    w.id = i + 1;
    w.TimeStamp = At(2026, 5, 16, 23, 0, 10) + i * 10 / 86400.0;
    w.LeqK = 97.45 + (i % 9) * 1.11;
    w.Leq = i % 50 == 7 ? 110.13 : 97.45;
    w.Peak = 128.37 + (i % 7);
    w.ClipCount = i % 100 == 3 ? 123456 : 0;
    d.AddWert(w);
  }
  const std::vector<PdfPage> pages =
      Printed(d, dir.path(), "two", kLangGerman, "values", test::kGermanLocale);
  ASSERT_GE(pages.size(), 2u);
  const std::regex stamp(R"(\d\d:\d\d:\d\d)"), number(R"(-?\d+,\d\d|---)"),
      date(R"(\d\d\.\d\d\.\d\d\d\d)");
  int rows = 0, marks = 0;
  for (const PdfPage& page : pages) {
    for (const auto& line : page.Lines()) {
      // A line of the page holds a row of each block.
      const int stamps =
          static_cast<int>(std::count_if(line.begin(), line.end(), [&](const PdfWord& w) {
            return std::regex_match(w.text, stamp);
          }));
      if (stamps == 0) continue;
      rows += stamps;
      const double height = line.front().yMax - line.front().yMin;
      for (std::size_t k = 1; k < line.size(); ++k) {
        const PdfWord& a = line[k - 1];
        const PdfWord& b = line[k];
        const double gap = b.xMin - a.xMax;
        if (b.text == kMark) {
          ++marks;
          EXPECT_EQ(a.text, "110,13");
          EXPECT_GT(gap, 0.1 * height) << a.text;
          continue;
        }
        EXPECT_TRUE(std::regex_match(b.text, number) || std::regex_match(b.text, stamp) ||
                    std::regex_match(b.text, date))
            << b.text;
        EXPECT_GE(gap, 0.4 * height) << a.text << " | " << b.text;
      }
    }
  }
  EXPECT_EQ(rows, 600);
  EXPECT_EQ(marks, 12);
  ExpectPagesAddUp(pages, kLangGerman, false);
}

// A print of all three parts: every page numbered of all at its right
// edge, the graph on a landscape page, nothing outside the printable area.
TEST(PrintedPages, ThreePartsAddUp) {
  test::TempDir dir;
  TDaten d;
  test::FillDinRun(d);
  for (int language : {kLangEnglish, kLangGerman}) {
    SCOPED_TRACE(language);
    const std::vector<PdfPage> pages =
        Printed(d, dir.path(), "three", language, "log,values,graph");
    ASSERT_GE(pages.size(), 4u);
    ExpectPagesAddUp(pages, language);
    for (std::size_t i = 0; i + 1 < pages.size(); ++i)
      EXPECT_LT(pages[i].width, pages[i].height) << i;
    EXPECT_GT(pages.back().width, pages.back().height);
    // The attachments named in the closing line.
    std::string all;
    for (const PdfPage& p : pages) all += p.Text() + " ";
    EXPECT_NE(all.find(GetLangText(914, language) + ": " + GetLangText(293, language) + ", " +
                       GetLangText(294, language)),
              std::string::npos);
    // The graph page: axis titles, the limit line's value, labels of 8 pt
    // or more.
    const PdfPage& graph = pages.back();
    const std::string text = graph.Text();
    EXPECT_NE(text.find(GetLangText(print_text::kTimeAxis, language)), std::string::npos);
    EXPECT_NE(text.find(GetLangText(print_text::kBenchmark, language) + " 99.0 dB(A)"),
              std::string::npos)
        << text;
    int labels = 0;
    for (const PdfWord& w : graph.words) {
      if (!std::regex_match(w.text, std::regex(R"(\d\d:\d\d)"))) continue;
      ++labels;
      EXPECT_GE(w.yMax - w.yMin, 8.0) << w.text;
    }
    EXPECT_GE(labels, 3);
  }
}

// The verdict: on the first page between the heading and the event data,
// and per required quantity in the summary, for a run over its limit and
// one within it.
TEST(PrintedPages, VerdictLines) {
  test::TempDir dir;
  TDaten over;
  test::FillDinRun(over);
  TDaten within;
  test::FillDinRun(within);
  within.ClearBlock();
  for (int i = 0; i < 3; ++i) {
    TBlockDaten5 b;
    b.id = i + 1;
    b.start = At(2026, 5, 16, 20, 0, 0) + i / 48.0;
    b.ende = b.start + 1 / 48.0;
    b.leq = i == 1 ? 99.04 : 96.5;  // printed as 99.0: the limit kept
    b.dBCMax = 130;
    within.AddBlock(b);
  }
  within.SetLEQmax(99.04, At(2026, 5, 16, 21, 0, 0));
  const struct {
    const TDaten* record;
    int language;
    std::string overall;
    std::vector<std::string> verdicts;
  } cases[] = {
      {&over,
       kLangEnglish,
       "Overall: exceeded",
       {"Verdict " + kMark + " exceeded (1 of 3 blocks)", "Verdict kept"}},
      {&over,
       kLangGerman,
       "Gesamt: Überschritten",
       {"Bewertung " + kMark + " Überschritten (1 von 3 Intervallen)", "Bewertung Eingehalten"}},
      {&within, kLangEnglish, "Overall: kept", {"Verdict kept", "Verdict kept"}},
      {&within, kLangGerman, "Gesamt: Eingehalten", {"Bewertung Eingehalten"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overall);
    const std::vector<PdfPage> pages =
        Printed(*c.record, dir.path(), "verdict" + std::to_string(n++), c.language, "log");
    ASSERT_GE(pages.size(), 2u);
    // Page 1: the standard's line, the verdict, then the event's data.
    double standard = -1, verdict = -1, event = -1;
    for (const auto& line : pages[0].Lines()) {
      std::string text;
      for (const PdfWord& w : line) text += (text.empty() ? "" : " ") + w.text;
      if (text.find("DIN 15905-5") != std::string::npos && standard < 0) standard = line[0].yMin;
      if (text.find(c.overall) != std::string::npos) verdict = line[0].yMin;
      if (text == GetLangText(719, c.language)) event = line[0].yMin;
    }
    EXPECT_GT(standard, 0);
    EXPECT_GT(verdict, standard);
    EXPECT_GT(event, verdict);
    std::string all;
    for (const PdfPage& p : pages) all += p.Text() + " ";
    std::size_t from = 0;
    for (const std::string& v : c.verdicts) {
      const std::size_t at = all.find(v, from);
      EXPECT_NE(at, std::string::npos) << v;
      if (at != std::string::npos) from = at + 1;
    }
  }
}

// The marks: the block table marks exactly the blocks over their limits
// (the Leq of the second, the peak of the third), the list exactly the
// values over them.
TEST(PrintedPages, MarksOnTheRightBlocksAndValues) {
  test::TempDir dir;
  TDaten d;
  test::FillDinRun(d);
  d.ClearBlock();
  const double leqs[] = {97.46, 99.84, 96.1}, peaks[] = {128.3, 131.2, 135.2};
  for (int i = 0; i < 3; ++i) {
    TBlockDaten5 b;
    b.id = i + 1;
    b.start = At(2026, 5, 16, 20, 0, 0) + i / 48.0;
    b.ende = b.start + 1 / 48.0;
    b.leq = leqs[i];
    b.dBCMax = peaks[i];
    d.AddBlock(b);
  }
  const std::vector<PdfPage> pages = Printed(d, dir.path(), "marks", kLangEnglish, "log,values");
  ASSERT_FALSE(pages.empty());
  std::vector<std::string> marked;  // the value before each mark
  int valueMarks = 0;
  const std::regex stamp(R"(\d\d:\d\d:\d\d)");
  for (const PdfPage& page : pages) {
    for (const auto& line : page.Lines()) {
      const bool valueRow = !line.empty() && std::regex_match(line.front().text, stamp);
      for (std::size_t k = 1; k < line.size(); ++k) {
        if (line[k].text != kMark) continue;
        if (valueRow) {
          // The list: the Leq of every hundredth value, 101.5.
          EXPECT_EQ(line[k - 1].text, "101.5");
          ++valueMarks;
        } else if (k >= 2 && line[k - 1].text.rfind("dB", 0) == 0) {
          marked.push_back(line[k - 2].text + " " + line[k - 1].text);
        }
      }
    }
  }
  EXPECT_EQ(marked, (std::vector<std::string>{"99.8 dB(A)", "135.2 dB(C)"}));
  EXPECT_EQ(valueMarks, 5);
}

// The print dialog's way: a QPrinter writing a PDF turns its paper for the
// graph page too, and its pages add up as the scripted print's do.
TEST(PrintedPages, PrinterTurnsThePaperForTheGraph) {
  test::TempDir dir;
  TDaten filled;
  test::FillDinRun(filled);
  TDaten d;
  ASSERT_TRUE(d.LoadFromFile(test::SaveRecord(filled, dir / "printer.svm"), false).ok());
  const std::filesystem::path pdf = dir / "printer.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf.string()));
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  PrintChoices c = DefaultPrintChoices(d, kLangEnglish);
  SwitchPart(c.values, c.valueQuantities, true);
  SwitchPart(c.graph, c.graphQuantities, true);
  TProtocolPrint print(d, c, QStringLiteral("printer.svm"));
  print.Layout(&printer);
  ASSERT_TRUE(print.Paint(&printer, PrintGraphPainter(d, PrintColours{}, false)));
  // The printer is left as the dialog set it up.
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
  const std::vector<PdfPage> pages = test::ReadPdfWords(pdf);
  ASSERT_EQ(pages.size(), print.Pages().size());
  for (std::size_t i = 0; i < pages.size(); ++i)
    EXPECT_EQ(pages[i].width > pages[i].height, print.Pages()[i].landscape) << i;
  EXPECT_TRUE(print.Pages().back().landscape);
  ExpectPagesAddUp(pages, kLangEnglish);
}

// The whole printout of a 24-hour run in both languages, kept with
// pictures of its pages (SV_PRINT_TAG names the set, "after" unless set),
// the single values on well under half the 228 pages they took in one
// column block of 38 rows a page.
TEST(PrintedPages, DayLongRunPictures) {
  TDaten d;
  test::FillDayRun(d);
  const std::filesystem::path out = ScreenshotDir();
  const auto svm = test::SaveRecord(d, out / "print-24h.svm");
  const char* tagEnv = std::getenv("SV_PRINT_TAG");
  const std::string tag = tagEnv != nullptr && *tagEnv != '\0' ? tagEnv : "after";
  std::ofstream counts(out / ("print-24h-" + tag + "-pages.txt"));
  for (int language : {kLangEnglish, kLangGerman}) {
    const std::string name = "print-24h-" + tag + "-" + LangCode(language);
    const std::filesystem::path pdf = out / (name + ".pdf");
    ASSERT_EQ(Print(svm, pdf, language, "log,values,graph"), 0);
    const std::vector<PdfPage> pages = test::ReadPdfWords(pdf);
    ASSERT_FALSE(pages.empty());
    const std::string note = GetLangText(848, language);
    int firstValues = 0, valuePages = 0, graphPages = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (pages[i].Text().find(note) == std::string::npos) continue;
      if (firstValues == 0) firstValues = static_cast<int>(i) + 1;
      ++valuePages;
    }
    for (const PdfPage& p : pages) graphPages += p.width > p.height;
    counts << LangCode(language) << ": " << pages.size() << " pages, " << valuePages
           << " of them single values, " << graphPages << " graph pages\n";
    if (tag == "after") {
      EXPECT_LT(valuePages, 228 * 4 / 10);
      EXPECT_EQ(graphPages, 4);
      ExpectPagesAddUp(pages, language);
    }
    std::vector<int> shown{1, 2, 3, firstValues, firstValues + 1};
    for (int k = std::max(1, static_cast<int>(pages.size()) - 3);
         k <= static_cast<int>(pages.size()); ++k)
      shown.push_back(k);
    for (int k : shown) {
      if (k < 1 || k > static_cast<int>(pages.size())) continue;
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "-p%03d.png", k);
      EXPECT_TRUE(test::RenderPdfPage(pdf, k, 70, out / (name + suffix)));
    }
  }
}

}  // namespace
}  // namespace sv
