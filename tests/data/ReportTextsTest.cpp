#include "data/ReportTexts.h"

#include <gtest/gtest.h>

#include "data/CsvExportRules.h"
#include "data/TDaten.h"
#include "texts/LangText.h"

namespace sv {
namespace {

std::vector<std::string> Numbered(const char* prefix, int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(prefix + std::to_string(i + 1));
  return v;
}

// The dialog shows what the record holds and stores back what it shows:
// every hint line by its number, six sound-system lines, the last two kept.
TEST(ReportTexts, ReadAndStore) {
  TDaten d;
  d.SetVeranstaltung("Konzert");
  d.SetHinweisText("first", 0);
  d.SetHinweisText("third", 2);
  d.SetPAText("pa 1", 0);
  d.SetPAText("pa 3", 2);
  d.SetPAText("eighth", 7);
  ReportTexts t = ReadReportTexts(d);
  EXPECT_EQ(t.veranstaltung, "Konzert");
  EXPECT_EQ(t.ablauf, (std::vector<std::string>{"first", "", "third"}));
  EXPECT_EQ(t.pa, (std::vector<std::string>{"pa 1", "pa 3", "eighth"}));
  EXPECT_EQ(NonEmptyHintLines(d), (std::vector<std::string>{"first", "third"}));

  const struct { int hints, pa; } cases[] = {{25, 8}, {3, 2}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hints);
    t.ablauf = Numbered("h", c.hints);
    t.pa = Numbered("p", c.pa);
    t.ort = "Köln";
    StoreReportTexts(t, d);
    for (int i = 0; i < 25; ++i)
      EXPECT_EQ(d.GetHinweisText(i), i < c.hints ? "h" + std::to_string(i + 1) : "") << i;
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(d.GetPAText(i), i < c.pa ? "p" + std::to_string(i + 1) : "") << i;
    EXPECT_EQ(d.GetPAText(7), "eighth");
    EXPECT_EQ(d.GetORT(), "Köln");
  }
  StoreHintLines({"a", "b"}, d);
  EXPECT_EQ(d.GetHinweisText(1), "b");
  EXPECT_EQ(d.GetHinweisText(2), "");
}

TEST(ReportTexts, MemoLimits) {
  const std::string ae100(200, 'x');
  std::string umlauts;
  for (int i = 0; i < 100; ++i) umlauts += "ä";
  const struct {
    const char* what;
    std::vector<std::string> in;
    std::size_t maxLines;
    std::vector<std::string> out;
    bool tooMany, changed, hint;
  } cases[] = {
      {"30 pasted lines keep 25", Numbered("l", 30), 25, Numbered("l", 25), true, true, false},
      {"8 lines fit the sound system", Numbered("l", 8), 8, Numbered("l", 8), false, false, false},
      {"a 150-character line keeps 100",
       {std::string(150, 'x')},
       25,
       {std::string(100, 'x')},
       false,
       true,
       false},
      {"characters, not bytes", {umlauts + "ä"}, 25, {umlauts}, false, true, false},
      {"the euro sign is stored", {"25 €"}, 25, {"25 €"}, false, false, false},
      {"a tick is refused", {"A ✓ tick ✓"}, 25, {"A  tick "}, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MemoLimit m = LimitMemoLines(c.in, c.maxLines, 100, kLangEnglish);
    EXPECT_EQ(m.lines, c.out);
    EXPECT_EQ(m.tooManyLines, c.tooMany);
    EXPECT_EQ(m.changed, c.changed);
    EXPECT_EQ(!m.hint.empty(), c.hint) << m.hint;
  }
  EXPECT_NE(LimitMemoLines({"✓"}, 25, 100, kLangEnglish).hint.find("\"✓\""), std::string::npos);
}

// The import takes the chosen part of an earlier file's texts; nothing else
// of the dialog changes.
TEST(ReportTexts, ImportAndPreview) {
  TDaten from;
  from.SetVeranstaltung("Alt");
  from.SetVeranstalter("Veranstalter");
  from.SetLocationText("Stadtpark", 0);
  from.SetAdresse("Parkweg 1");
  from.SetPLZ("20095");
  from.SetORT("Hamburg");
  from.SetHinweisText("hint 1", 0);
  from.SetHinweisText("hint 3", 2);
  from.SetPATeam("PA-Firma");
  from.SetPAKontakt("pa@example.org");
  from.SetPAText("pa 1", 0);
  from.SetPAText("pa 2", 1);
  const struct {
    ImportKind kind;
    bool event, sound;
    int page;
  } cases[] = {{ImportKind::SoundSystem, false, true, 1},
               {ImportKind::Event, true, false, 0},
               {ImportKind::All, true, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    ReportTexts t;
    t.veranstaltung = "Neu";
    t.paTeam = "Team";
    t.ablauf = {"keep"};
    t.pa = {"keep"};
    ImportReportTexts(from, c.kind, t);
    EXPECT_EQ(t.veranstaltung, c.event ? "Alt" : "Neu");
    using Lines = std::vector<std::string>;
    EXPECT_EQ(t.ablauf, (c.event ? Lines{"hint 1", "hint 3"} : Lines{"keep"}));
    EXPECT_EQ(t.paTeam, c.sound ? "PA-Firma" : "Team");
    EXPECT_EQ(t.pa, (c.sound ? Lines{"pa 1", "pa 2"} : Lines{"keep"}));
    EXPECT_EQ(ImportPage(c.kind), c.page);

    const std::string p =
        ImportPreview("alt.svm", from, c.kind, FormatSettings::English(), kLangEnglish);
    EXPECT_EQ(p.rfind("alt.svm\r\nAlt\r\n" + GetLangText(666, kLangEnglish), 0), 0u) << p;
    EXPECT_EQ(p.find("Parkweg 1\r\n20095 Hamburg\r\n") != std::string::npos, c.event) << p;
    EXPECT_EQ(p.find("pa 1\r\npa 2\r\npa@example.org\r\n") != std::string::npos, c.sound) << p;
  }
  const struct {
    const char* path;
    bool isFile, imports;
  } paths[] = {{"/a/run.svm", true, true},   {"/a/RUN.SVM", true, true},
               {"/a/run.Svm", true, true},   {"/a/run.txt", true, false},
               {"/a/run.svm", false, false}, {"svm", true, false}};
  for (const auto& p : paths) EXPECT_EQ(IsImportFile(p.path, p.isFile), p.imports) << p.path;
}

TEST(CsvExportRules, SeparatorsAndStart) {
  CsvExportChoice c;
  EXPECT_FALSE(CsvDecimalChoosable(c));  // the comma by default
  EXPECT_FALSE(CsvCanExport(c));
  c.leq = true;
  EXPECT_FALSE(CsvCanExport(c));  // no file yet
  c.file = "/tmp/x.csv";
  EXPECT_TRUE(CsvCanExport(c));
  c.leq = false;
  EXPECT_FALSE(CsvCanExport(c));
  c.peak = true;
  EXPECT_TRUE(CsvCanExport(c));

  SetCsvSeparator(c, ';');
  EXPECT_TRUE(CsvDecimalChoosable(c));
  c.decimal = ',';
  SetCsvSeparator(c, '\t');
  EXPECT_EQ(c.decimal, ',');
  // The comma as separator after the decimal comma: back to the dot.
  SetCsvSeparator(c, ',');
  EXPECT_EQ(c.decimal, '.');
  EXPECT_FALSE(CsvDecimalChoosable(c));
}

}  // namespace
}  // namespace sv
