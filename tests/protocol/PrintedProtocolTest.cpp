#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include <QPdfWriter>

#include "app/ui/report/TProtocolPrint.h"
#include "report/CalibrationDrift.h"
#include "report/PrintChoices.h"
#include "report/PrintedLog.h"
#include "report/TAuswertung.h"
#include "tests/protocol/PdfWords.h"
#include "tests/protocol/ProtocolFixtures.h"
#include "tests/support/TempDir.h"
#include "signing/Signer.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using test::At;

// Every run of blanks and line breaks as one blank: the printed page wraps
// long values where the text protocol does not.
std::string Squeeze(const std::string& s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

// `layout` keeps the rows of the page; otherwise the texts come in the
// order they were drawn (a label before its value, even when both wrap).
std::string PdfText(const std::filesystem::path& pdf, bool layout = false) {
  // SV_KEEP_PDF=<folder> keeps the printed files to look at.
  if (const char* keep = std::getenv("SV_KEEP_PDF")) {
    std::error_code ec;
    std::filesystem::copy_file(pdf, std::filesystem::path(keep) / pdf.filename(),
                               std::filesystem::copy_options::overwrite_existing, ec);
  }
  const std::filesystem::path txt = pdf.string() + ".txt";
  std::vector<std::string> args{"pdftotext", "-enc", "UTF-8"};
  args.push_back(layout ? "-layout" : "-raw");
  args.push_back(pdf.string());
  args.push_back(txt.string());
  EXPECT_EQ(test::RunProgram(args), 0);
  return test::ReadText(txt);
}

int PageCount(const std::filesystem::path& pdf) {
  std::string info;
  EXPECT_EQ(test::RunProgram({"pdfinfo", pdf.string()}, &info), 0);
  std::smatch m;
  return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1].str()) : -1;
}

int PrintToPdf(const std::filesystem::path& svm, const std::filesystem::path& pdf,
               const std::string& lang, const std::string& parts, std::string* output = nullptr) {
  return test::RunProgram({SV_PROGRAM, "--print", svm.string(), "--pdf", pdf.string(), "--lang",
                           lang, "--parts", parts},
                          output);
}

class PrintedProtocolTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

// The printed log holds its whole content (the text protocol's values in
// the printed wording: event data, calibration, correction, results, block
// table, events, signature field) in both languages, for a run in blocks and
// one with a moving window, with page numbers and the closing lines.
TEST_F(PrintedProtocolTest, LogHoldsItsContent) {
  const struct {
    const char* name;
    void (*fill)(TDaten&);
    int language;
    bool table;
  } cases[] = {{"din", test::FillDinRun, kLangGerman, true},
               {"din", test::FillDinRun, kLangEnglish, true},
               {"moving", test::FillMovingRun, kLangGerman, false},
               {"moving", test::FillMovingRun, kLangEnglish, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.language));
    TDaten d;
    c.fill(d);
    const auto svm = test::SaveRecord(d, dir_ / (std::string(c.name) + ".svm"));
    TDaten loaded;
    ASSERT_TRUE(loaded.LoadFromFile(svm, false).ok());
    const auto pdf = dir_ / (std::string(c.name) + std::to_string(c.language) + ".pdf");
    ASSERT_EQ(PrintToPdf(svm, pdf, c.language == kLangGerman ? "de" : "en", "log,values"), 0);
    const std::string text = Squeeze(PdfText(pdf));
    auto expectText = [&](const std::string& s) {
      const std::string want = Squeeze(s);
      if (!want.empty()) {
        EXPECT_NE(text.find(want), std::string::npos) << "missing: " << want;
      }
    };

    // What the scripted print chooses: every quantity, the extra Leqs offered.
    PrintChoices choices = DefaultPrintChoices(loaded, c.language);
    choices.logQuantities = {true, true, true};
    choices.leq120 = OffersLeq120(loaded);
    choices.leqFull = OffersLeqFull(loaded);
    choices.values = true;
    const PrintedLog log =
        TAuswertung(c.language, FormatSettings::System()).BuildPrintedLog(&loaded, choices);
    ASSERT_FALSE(log.sections.empty());
    for (const PrintedSection& s : log.sections) {
      expectText(s.title);
      for (const PrintedItem& item : s.items) {
        expectText(item.label);
        expectText(item.value);
      }
    }
    expectText(log.summary.title);
    for (const PrintedQuantity& q : log.summary.required) {
      expectText(q.name);
      expectText(q.benchmark.label + " " + q.benchmark.value);
      expectText(q.maximum.label + " " + q.maximum.value);
    }
    for (const auto* group : {&log.summary.informative, &log.summary.corrections})
      for (const PrintedItem& item : *group) expectText(item.label + " " + item.value);
    ASSERT_EQ(log.table.has_value(), c.table);
    const std::string duration = GetLangText(761, c.language);
    if (log.table) {
      const ProtocolBlockTable& table = log.table->table;
      for (const std::string& cell : table.header[0]) expectText(cell);
      for (const std::string& cell : table.header[1]) expectText(cell);
      for (const auto& b : table.blocks) {
        for (const std::string& cell : b.first) expectText(cell);
        for (const std::string& cell : b.second) expectText(cell);
      }
      expectText(table.footnote);
    } else {
      EXPECT_EQ(text.find(Squeeze(duration)), std::string::npos);
    }
    for (const std::string& e : log.events) expectText(e);
    expectText(log.signatory);
    expectText(log.signature);

    auto t = [&](int entry) { return GetLangText(entry, c.language); };
    expectText(t(768));
    expectText(t(770));
    expectText(t(836));
    expectText(t(913) + ": " + t(293));
    expectText(t(772) + svm.filename().string());
    // The page count: every page of the printout, each numbered of all.
    const std::regex count(Squeeze(t(912)).replace(Squeeze(t(912)).find("%d"), 2, "(\\d+)"));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, count));
    const int pages = std::stoi(m[1].str());
    EXPECT_EQ(pages, PageCount(pdf));
    auto pageOf = [&](int page) {
      std::string s = t(961);
      s.replace(s.find("%d"), 2, std::to_string(page));
      s.replace(s.find("%d"), 2, std::to_string(pages));
      return s;
    };
    for (int page = 1; page <= pages; ++page) expectText(pageOf(page));
    // The summary starts a page: its title follows the second page's header.
    expectText(pageOf(2) + " " + t(772) + svm.filename().string() + " " + log.summary.title);
  }
}

// A day of values in column blocks: every time stamp once and in order,
// read down the first block of a page, then the second.
TEST_F(PrintedProtocolTest, DayLongValueListLosesNoValue) {
  TDaten d;
  test::FillDinRun(d);
  d.ClearWerte();
  const TDateTime first = At(2026, 5, 16, 12, 0, 10);
  test::AddValues(d, first, 8640, 10);
  const auto svm = test::SaveRecord(d, dir_ / "day.svm");
  const auto pdf = dir_ / "values.pdf";
  ASSERT_EQ(PrintToPdf(svm, pdf, "en", "values"), 0);
  const std::vector<test::PdfPage> pages = test::ReadPdfWords(pdf);
  ASSERT_FALSE(pages.empty());
  std::vector<std::string> times;
  const std::regex stamp(R"(\d\d:\d\d:\d\d)");
  for (const test::PdfPage& page : pages) {
    std::vector<test::PdfWord> words;
    for (const test::PdfWord& w : page.words)
      if (std::regex_match(w.text, stamp)) words.push_back(w);
    // Blocks by their left edge, rows by their height.
    std::sort(words.begin(), words.end(), [&](const test::PdfWord& a, const test::PdfWord& b) {
      const bool leftA = a.xMin < page.width / 2, leftB = b.xMin < page.width / 2;
      if (leftA != leftB) return leftA;
      return a.yMin < b.yMin;
    });
    for (const test::PdfWord& w : words) times.push_back(w.text);
  }
  ASSERT_EQ(times.size(), 8640u);
  for (int i = 0; i < 8640; i += 1) {
    ASSERT_EQ(times[i], TAuswertung::ClockText(first + i * 10 / 86400.0)) << i;
  }
  EXPECT_NE(PdfText(pdf).find("*** END OF LIST ***"), std::string::npos);
  // Well under half the pages of one block of 38 rows a page.
  EXPECT_LT(pages.size(), 228u * 4 / 10);
}

// Only the graph: one landscape page with the header, the time along the
// page's long side.
TEST_F(PrintedProtocolTest, GraphAloneIsOnePage) {
  TDaten d;
  test::FillDinRun(d);
  const auto svm = test::SaveRecord(d, dir_ / "graph.svm");
  const auto pdf = dir_ / "graph.pdf";
  ASSERT_EQ(PrintToPdf(svm, pdf, "en", "graph"), 0);
  std::string info;
  ASSERT_EQ(test::RunProgram({"pdfinfo", pdf.string()}, &info), 0);
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\\n"))) << info;
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find(GetLangText(768, kLangEnglish)), std::string::npos);
  EXPECT_NE(text.find("Page 1 of 1"), std::string::npos);
  EXPECT_TRUE(std::regex_search(info, std::regex("Page size:\\s+842 x 595 pts"))) << info;
  // The graph's labels: the time of day along the axis.
  EXPECT_NE(text.find("20:"), std::string::npos) << text;
}

TEST_F(PrintedProtocolTest, ScriptedPrintErrors) {
  TDaten d;
  test::FillDinRun(d);
  const auto svm = test::SaveRecord(d, dir_ / "ok.svm");
  const std::string damaged = (dir_ / "damaged.svm").string();
  {
    std::ofstream out(damaged, std::ios::binary);
    out << "\x09\x00\x00\x00 too short";
  }
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"--print", (dir_ / "missing.svm").string(), "--pdf", (dir_ / "a.pdf").string()},
       1,
       "does not exist"},
      {{"--print", damaged, "--pdf", (dir_ / "a.pdf").string()}, 1, "not a readable"},
      {{"--print", svm.string(), "--pdf", (dir_ / "no/such/folder/a.pdf").string()},
       1,
       "cannot write"},
      {{"--print", svm.string(), "--pdf", (dir_ / "a.pdf").string(), "--parts", "log,nothing"},
       2,
       "--parts"},
      {{"--print", svm.string()}, 2, "usage"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{SV_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string output;
    EXPECT_EQ(test::RunProgram(args, &output), c.code) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// The print dialog's choices leave rows out of the summary; the quantities
// the preset requires stay.
TEST(PrintChoicesTest, SummaryFollowsTheChoices) {
  test::TempDir dir;
  TDaten filled;
  test::FillDinRun(filled);
  TDaten d;
  ASSERT_TRUE(d.LoadFromFile(test::SaveRecord(filled, dir / "din.svm"), false).ok());
  QPdfWriter writer(QStringLiteral("/dev/null"));
  auto texts = [&](const PrintChoices& c) {
    TProtocolPrint print(d, c, QStringLiteral("din.svm"));
    print.Layout(&writer);
    QStringList all;
    for (const PrintPage& page : print.Pages())
      for (const PrintOp& op : page.ops) all << op.text;
    return all;
  };
  const QString leq120 = QString::fromStdString(LeqWindowLabel(0, 7200, false, kLangEnglish));
  const QString leqFull = QString::fromStdString(LeqWindowLabel(0, -2, false, kLangEnglish));
  const QString peak = QString::fromStdString(PeakQuantityName(1, 2, kLangEnglish));
  PrintChoices c = DefaultPrintChoices(d, kLangEnglish);
  QStringList all = texts(c);
  EXPECT_TRUE(all.contains(leq120));
  EXPECT_FALSE(all.contains(leqFull));
  EXPECT_TRUE(all.contains(peak));
  c.leq120 = false;
  c.leqFull = true;
  c.logQuantities.peak = false;
  all = texts(c);
  EXPECT_FALSE(all.contains(leq120));
  EXPECT_TRUE(all.contains(leqFull));
  EXPECT_FALSE(all.contains(peak));
}

// The laid-out pages of `d` for `c`, each as its list of texts.
std::vector<QStringList> PageTexts(const TDaten& d, const PrintChoices& c) {
  QPdfWriter writer(QStringLiteral("/dev/null"));
  writer.setResolution(300);
  TProtocolPrint print(d, c, QStringLiteral("run.svm"));
  print.Layout(&writer);
  std::vector<QStringList> pages;
  for (const PrintPage& page : print.Pages()) {
    QStringList texts;
    for (const PrintOp& op : page.ops)
      texts << QString(op.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    pages.push_back(texts);
  }
  return pages;
}

QString Q(int entry) {
  return QString::fromStdString(GetLangText(entry, kLangEnglish));
}

// A record without values: the single-value list is one page with the
// header, the title row, the end of the list and the signature block.
TEST(PrintLayout, ValueListOfARecordWithoutValues) {
  TDaten filled;
  test::FillDinRun(filled);
  filled.ClearWerte();
  TDaten d;
  filled.CopyTo(d);
  PrintChoices c = DefaultPrintChoices(d, kLangEnglish);
  c.log = false;
  SwitchPart(c.values, c.valueQuantities, true);
  const std::vector<QStringList> pages = PageTexts(d, c);
  ASSERT_EQ(pages.size(), 1u);
  const QString all = pages[0].join(QLatin1Char(' '));
  for (int entry : {768, 835, 764, 836, 767, 848}) EXPECT_TRUE(all.contains(Q(entry))) << entry;
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Page 1 of 1")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Jana Weber")));
}

// The printed log of a file carries the verdict on the calibration drift
// after the calibration values and, under the signature field, the file's
// electronic signature as checked: its key id, that there is none, or that
// it does not confirm the file.
TEST_F(PrintedProtocolTest, DriftVerdictAndSignatureArePrinted) {
  for (const int language : {kLangGerman, kLangEnglish}) {
    SCOPED_TRACE(language);
    const bool german = language == kLangGerman;
    TDaten d;
    test::FillDinRun(d);
    d.SetCalTimeNach(d.GetCalTimeVor() + 0.3);
    d.SetCalValNach(d.GetCalValVor() + 0.8);
    const auto svm = test::SaveRecord(d, dir_ / (german ? "de.svm" : "en.svm"));
    const auto pdf = dir_ / (german ? "de.pdf" : "en.pdf");
    const std::string lang = german ? "de" : "en";
    const std::string sidecar = svm.filename().string() + ".sig";

    ASSERT_EQ(PrintToPdf(svm, pdf, lang, "log"), 0);
    std::string text = Squeeze(PdfText(pdf));
    const CalibrationDrift drift = JudgeCalibrationDrift(d);
    ASSERT_EQ(drift.verdict, DriftVerdict::Void);
    // Numbers as the rest of the printout has them.
    const FormatSettings fs = FormatSettings::System();
    EXPECT_NE(text.find(Squeeze(DriftSentence(drift, language, fs))), std::string::npos) << text;
    for (const std::string& line : LessFavourableLines(drift, d, language))
      EXPECT_NE(text.find(Squeeze(line)), std::string::npos) << line;
    EXPECT_NE(text.find(german ? "Keine elektronische Signatur (keine Datei " + sidecar + ")."
                               : "No electronic signature (no file " + sidecar + ")."),
              std::string::npos)
        << text;

    signing::SignRequest sign;
    sign.file = svm;
    sign.origin = signing::SignOrigin::Program;
    sign.keyFolder = dir_ / "config";
    const signing::SignResult s = signing::SignMeasurementFile(sign);
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(PrintToPdf(svm, pdf, lang, "log"), 0);
    text = Squeeze(PdfText(pdf));
    EXPECT_NE(text.find((german ? "Elektronisch signiert: Schlüssel-ID " : "Signed electronically: key id ") +
                        s.fields.keyId + (german ? ", signiert " : ", signed ") + s.fields.signedAt +
                        " (" + sidecar + ")."),
              std::string::npos)
        << text;

    // One byte changed after signing.
    {
      std::fstream f(svm, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(200);
      f.put('\x7f');
    }
    ASSERT_EQ(PrintToPdf(svm, pdf, lang, "log"), 0);
    text = Squeeze(PdfText(pdf));
    EXPECT_NE(text.find(german ? "Die elektronische Signatur (" + sidecar + ") bestätigt diese Datei nicht"
                               : "The electronic signature (" + sidecar + ") does not confirm this file"),
              std::string::npos)
        << text;
  }
}

// What other parts of the program add: a part on pages of its own after
// the log (named with the attachments, counted with the pages), and the
// log's inputs in their places.
TEST(PrintLayout, AdditionsFindTheirPlaces) {
  TDaten filled;
  test::FillDinRun(filled);
  TDaten d;
  filled.CopyTo(d);
  PrintAdditions more;
  more.log.weighting = "A and C, class 1";
  more.log.signature = {"Signed with key 0x1234"};
  PrintedPart& rules = more.parts.emplace_back();
  rules.name = "Regulations";
  rules.title = "Regulations judged";
  PrintedSection& section = rules.sections.emplace_back();
  section.items.push_back({PrintedItem::Kind::Pair, "DIN 15905-5", "kept"});
  for (bool log : {true, false}) {
    SCOPED_TRACE(log);
    PrintChoices c = DefaultPrintChoices(d, kLangEnglish);
    c.log = log;
    SwitchPart(c.graph, c.graphQuantities, true);
    QPdfWriter writer(QStringLiteral("/dev/null"));
    writer.setResolution(300);
    TProtocolPrint print(d, c, QStringLiteral("run.svm"), more);
    print.Layout(&writer);
    std::vector<QStringList> pages;
    for (const PrintPage& page : print.Pages()) {
      QStringList texts;
      for (const PrintOp& op : page.ops) texts << op.text;
      pages.push_back(texts);
    }
    // The part right after the log, before the graph.
    ASSERT_GE(pages.size(), 2u);
    const QStringList& part = pages[pages.size() - 2];
    EXPECT_TRUE(part.contains(QStringLiteral("Regulations judged")));
    EXPECT_TRUE(part.contains(QStringLiteral("DIN 15905-5")));
    const QString total = QString::number(pages.size());
    EXPECT_TRUE(pages.back().contains(QStringLiteral("Page %1 of %1").arg(total)));
    if (!log) continue;
    EXPECT_TRUE(pages[0].contains(QStringLiteral("A and C, class 1")));
    bool signed_ = false, counted = false;
    for (const QStringList& page : pages) {
      signed_ = signed_ || page.contains(QStringLiteral("Signed with key 0x1234"));
      counted =
          counted || page.contains(QStringLiteral("This document contains %1 pages. Attachements: "
                                                  "Regulations, Graphic")
                                       .arg(total));
    }
    EXPECT_TRUE(signed_);
    EXPECT_TRUE(counted);
  }
}

// A block table longer than a page continues on the next with its header
// again, the quantities named short; every block is printed once.
TEST(PrintLayout, LongBlockTableContinuesWithShortNames) {
  const struct {
    int cFilter;
    const char* peak;
  } cases[] = {{1, "LCpeak"}, {0, "LApeak"}};
  for (const auto& c : cases) {
    TDaten filled;
    test::FillDinRun(filled);
    filled.SetCFilter(c.cFilter);
    // An impulse peak: its full name differs from the short one.
    filled.SetPeakWerte(1680);
    filled.ClearBlock();
    const TDateTime start = test::At(2026, 5, 16, 8, 0, 0);
    for (int i = 0; i < 30; ++i) {
      TBlockDaten5 b;
      b.id = i + 1;
      b.start = start + i / 48.0;
      b.ende = start + (i + 1) / 48.0;
      b.leq = 90 + i * 0.1;
      b.dBCMax = 120;
      filled.AddBlock(b);
    }
    TDaten d;
    filled.CopyTo(d);
    const std::vector<QStringList> pages = PageTexts(d, DefaultPrintChoices(d, kLangEnglish));
    const QString full = QString::fromStdString(LeqWindowLabel(0, 1800, false, kLangEnglish));
    int tablePages = 0, blocks = 0;
    for (const QStringList& page : pages) {
      const int headers = static_cast<int>(page.count(Q(762)));
      if (headers == 0) continue;
      EXPECT_EQ(headers, 1);
      const bool first = tablePages == 0;
      EXPECT_EQ(page.contains(full), first);
      EXPECT_EQ(page.contains(QStringLiteral("LAr")), !first);
      EXPECT_EQ(page.contains(QString::fromLatin1(c.peak)), !first);
      for (const QString& t : page) blocks += t == QStringLiteral("00:30:00");
      ++tablePages;
    }
    EXPECT_GE(tablePages, 2) << c.peak;
    EXPECT_EQ(blocks, 30);
  }
}

}  // namespace
}  // namespace sv
