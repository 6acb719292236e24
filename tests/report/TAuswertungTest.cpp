#include "report/TAuswertung.h"
#include "report/WeightingText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "data/TDaten.h"
#include "tests/report/ReportFixtures.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

using test::At;
using test::FillDinRecord;
using test::FillMovingRecord;

// A file that cannot be opened yields an empty string, so a missing golden file shows up as a
// failed comparison and not as an error here.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Events take the wall clock when added; give them fixed times in the file so
// that the protocol is reproducible. An event is stored as its time (8 bytes)
// right before its text's length byte.
void SetEventTime(const std::filesystem::path& file, const std::string& text, TDateTime t) {
  std::string bytes = ReadFile(file);
  // The length byte is part of the search key, 13 for "Exceed LCpeak". find takes the first match,
  // so the text must not occur earlier in the file with the same length byte before it.
  const std::string key = std::string(1, static_cast<char>(text.size())) + text;
  const std::size_t at = bytes.find(key);
  ASSERT_NE(at, std::string::npos) << text;
  ASSERT_GE(at, 8u);
  std::uint64_t bits = 0;
  // Copying the 8 bytes gives the bit pattern of the time without converting its value. The loop
  // then writes the lowest byte first, whatever the byte order of the machine.
  std::memcpy(&bits, &t, 8);
  for (int i = 0; i < 8; ++i) bytes[at - 8 + i] = static_cast<char>(bits >> (8 * i));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> Render(void (*fill)(TDaten&), int language, const FormatSettings& fs) {
  test::TempDir dir;
  {
    TDaten d;
    fill(d);
    EXPECT_TRUE(d.SaveToFile(dir / "run.svm"));
  }
  std::filesystem::permissions(dir / "run.svm", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  if (fill == FillDinRecord) {
    SetEventTime(dir / "run.svm", "Exceed LCpeak", At(2026, 5, 16, 20, 47, 12));
    SetEventTime(dir / "run.svm", "Fall below LCpeak", At(2026, 5, 16, 20, 47, 40));
  }
  TDaten loaded;
  EXPECT_TRUE(loaded.LoadFromFile(dir / "run.svm", false));
  TAuswertung a(language, fs);
  return a.MemoProtokoll(45, &loaded);
}

struct GoldenCase {
  const char* name;
  void (*fill)(TDaten&);
  int language;
  bool german;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of GoldenCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.name;
}

// The protocol is rendered under the German process locale: its numbers and
// dates follow the FormatSettings given, never the locale of the process.
class ProtocolGolden : public test::GermanLocaleTest,
                       public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(ProtocolGolden, MatchesReviewedText) {
  const GoldenCase& c = GetParam();
  const FormatSettings fs = c.german ? FormatSettings::German() : FormatSettings::English();
  const std::vector<std::string> lines = Render(c.fill, c.language, fs);
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  const std::filesystem::path golden =
      std::filesystem::path(SV_REPORT_GOLDEN_DIR) / (std::string(c.name) + ".txt");
  // With the variable set, the file is overwritten before it is read, so the comparison below just
  // confirms what was written. The change then has to be judged by looking at the files.
  if (std::getenv("SV_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden, std::ios::binary) << text;
  }
  const std::string expected = ReadFile(golden);
  std::istringstream want(expected);
  std::string line;
  std::size_t i = 0;
  while (std::getline(want, line)) {
    // Stops before lines[i] would run past the end. Differing lines use EXPECT instead, so one run
    // reports them all.
    ASSERT_LT(i, lines.size()) << "protocol ends before expected line " << i + 1 << ": " << line;
    EXPECT_EQ(lines[i], line) << "line " << i + 1;
    ++i;
  }
  // i now equals the number of expected lines, so extra output at the end is caught as well.
  EXPECT_EQ(i, lines.size()) << "protocol has more lines than expected";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ProtocolGolden,
    ::testing::Values(GoldenCase{"din_de", FillDinRecord, kLangGerman, true},
                      GoldenCase{"din_en", FillDinRecord, kLangEnglish, false},
                      GoldenCase{"moving_de", FillMovingRecord, kLangGerman, true},
                      GoldenCase{"moving_en", FillMovingRecord, kLangEnglish, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClockText, RoundsAndCarries) {
  struct Case {
    TDateTime t;
    const char* text;
  };
  // Half a second or more rounds up and carries: 12:17:59.600 becomes 12:18:00, 12:59:59.500
  // reaches the next hour, and 23:59:59.600 wraps to midnight. With 499 ms the second stays.
  const Case cases[] = {
      {EncodeTime(12, 17, 40, 0), "12:17:40"},   {EncodeTime(12, 17, 59, 600), "12:18:00"},
      {EncodeTime(12, 59, 59, 500), "13:00:00"}, {EncodeTime(23, 59, 59, 600), "00:00:00"},
      {EncodeTime(8, 5, 3, 499), "08:05:03"},    {EncodeTime(1, 0, 0), "01:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(TAuswertung::ClockText(c.t), c.text);
}

TEST(LabelLine, CutsToGapMinusOneAndPads) {
  const std::string longLabel(50, 'x');
  // The label is cut to 44 characters so that one space always remains before the value in column
  // 45.
  EXPECT_EQ(TAuswertung::LabelLine(longLabel, "v", 45), std::string(44, 'x') + " v");
  EXPECT_EQ(TAuswertung::LabelLine("Ort:", "Köln", 10), "Ort:      Köln");
  // Characters, not bytes: umlauts count once.
  EXPECT_EQ(TAuswertung::LabelLine("Größe", "1", 8), "Größe   1");
  // An empty label gives pure padding, which lines a continuation up with the value above it.
  EXPECT_EQ(TAuswertung::LabelLine("", "cont", 4), "    cont");
}

using LevelText = test::GermanLocaleTest;

TEST_F(LevelText, ThousandsAndDecimalSeparators) {
  const FormatSettings de = FormatSettings::German();
  const FormatSettings en = FormatSettings::English();
  EXPECT_EQ(TAuswertung::FormatLevel(1234.56, 1, de), "1.234,6");
  // The fixture sets a German process locale, so the English separators prove that the settings
  // passed in decide.
  EXPECT_EQ(TAuswertung::FormatLevel(1234.56, 1, en), "1,234.6");
  EXPECT_EQ(TAuswertung::FormatLevel(99, 0, de), "99");
  // The value rounds to zero and must not keep its minus sign.
  EXPECT_EQ(TAuswertung::FormatLevel(-0.04, 1, de), "0,0");
  EXPECT_EQ(TAuswertung::FormatLevel(-1234567.0, 2, en), "-1,234,567.00");
  EXPECT_EQ(TAuswertung::FormatLevel(2.0, 2, de, false), "2,00");
}

TEST(MemoProtokoll, MissingOrEmptyRecords) {
  TAuswertung a(kLangEnglish, FormatSettings::English());
  EXPECT_TRUE(a.MemoProtokoll(45, nullptr).empty());
  TDaten notLoaded;
  // A record that was neither loaded nor copied into counts as missing, just like a null pointer.
  // The empty one below has been through a file and does give lines.
  EXPECT_TRUE(a.MemoProtokoll(45, &notLoaded).empty());

  // An empty record: dashes for what is missing, no block table.
  test::TempDir dir;
  {
    TDaten d;
    ASSERT_TRUE(d.SaveToFile(dir / "empty.svm"));
  }
  TDaten empty;
  ASSERT_TRUE(empty.LoadFromFile(dir / "empty.svm", false));
  const auto lines = a.MemoProtokoll(45, &empty);
  ASSERT_FALSE(lines.empty());
  auto find = [&](const std::string& prefix) -> std::string {
    for (const auto& l : lines) {
      // Searching backwards from position 0 can match at the start only, which makes this a prefix
      // test.
      if (l.rfind(prefix, 0) == 0) return l;
    }
    return "";
  };
  EXPECT_EQ(find(GetLangText(720, kLangEnglish)),
            TAuswertung::LabelLine(GetLangText(720, kLangEnglish) + ":", "---", 45));
  // Missing times have their own placeholder, "--:--", while missing texts print "---".
  EXPECT_EQ(find("  " + GetLangText(723, kLangEnglish)),
            TAuswertung::LabelLine("  " + GetLangText(723, kLangEnglish) + ":", "--:--", 45));
  for (const auto& l : lines) EXPECT_EQ(l.find(std::string(65, '*')), std::string::npos);
}

// The structure a printed layout reads: titled sections, the block table as
// cells, the measured results marked; the text is its rendering.
TEST(BuildProtokoll, CarriesSectionsTableAndEmphasis) {
  TDaten source;
  FillDinRecord(source);
  TDaten record;
  source.CopyTo(record);
  TAuswertung a(kLangEnglish, FormatSettings::English());
  const Protocol p = a.BuildProtokoll(&record);
  EXPECT_TRUE(p.error.empty());
  std::vector<std::string> titles;
  for (const auto& s : p.sections) titles.push_back(s.title);
  const std::vector<std::string> want = {
      GetLangText(719, kLangEnglish), GetLangText(722, kLangEnglish),
      GetLangText(746, kLangEnglish), "",
      GetLangText(861, kLangEnglish), ""};
  EXPECT_EQ(titles, want);

  const auto& table = p.sections[3].table;
  ASSERT_TRUE(table.has_value());
  ASSERT_EQ(table->blocks.size(), 3u);
  EXPECT_EQ(table->header[0][2], "LAr");
  EXPECT_EQ(table->blocks[1].second[2], "2.00 s");
  EXPECT_FALSE(table->blocks[0].deviates);
  EXPECT_TRUE(table->blocks[2].deviates);
  EXPECT_EQ(table->blocks[2].second[3], "Delta: 5.0 %*");
  EXPECT_EQ(table->footnote, GetLangText(766, kLangEnglish));

  std::vector<std::string> emphasised;
  for (const auto& r : p.sections[2].rows)
    if (r.emphasised) emphasised.push_back(r.value);
  ASSERT_EQ(emphasised.size(), 5u);  // Leq, peak, short Leq, 120 min, whole run
  EXPECT_EQ(emphasised[0].rfind("99.8", 0), 0u) << emphasised[0];

  EXPECT_EQ(TAuswertung::RenderText(p, 45), a.MemoProtokoll(45, &record));
  EXPECT_TRUE(a.BuildProtokoll(nullptr).sections.empty());
}

// Texts shorter than two characters print as "---"; a single non-ASCII
// character is one character although it takes two or three bytes.
TEST(MemoProtokoll, TextsOfOneCharacterPrintAsDashes) {
  struct Case {
    void (TDaten::*set)(const std::string&);
    int labelEntry;
    const char* indent;
  };
  // Each row pairs a setter with the text entry of its label and the indent the protocol gives
  // that line.
  const Case cases[] = {
      {&TDaten::SetVeranstalter, 647, ""}, {&TDaten::SetZeitraum, 721, ""},
      {&TDaten::SetMessFirma, 654, "  "},  {&TDaten::SetPAKontakt, 656, "  "},
      {&TDaten::SetPATeam, 657, "  "},     {&TDaten::SetSoundCard, 743, ""},
  };
  TAuswertung a(kLangEnglish, FormatSettings::English());
  for (const Case& c : cases) {
    const std::string label = c.indent + GetLangText(c.labelEntry, kLangEnglish) + ":";
    // In UTF-8 "ä" takes two bytes and "–" three, so a test on the byte count would print them.
    // "äö" is the shortest kind of text that must appear.
    const std::pair<std::string, std::string> texts[] = {
        {"ä", "---"}, {"–", "---"}, {"x", "---"}, {"äö", "äö"}};
    for (const auto& [text, shown] : texts) {
      // A new record for each text keeps values set in earlier rounds from leaking into the line
      // under test.
      TDaten source;
      (source.*c.set)(text);
      TDaten record;
      source.CopyTo(record);
      const auto lines = a.MemoProtokoll(45, &record);
      const std::string want = TAuswertung::LabelLine(label, shown, 45);
      EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end())
          << "entry " << c.labelEntry << " with \"" << text << "\"";
    }
  }
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// The run's frequency weighting, one line after the hardware: what the
// record keeps (the reserved header integer, through saving and loading),
// or what the caller gives; a record with nothing names the fixed filters.
TEST(WeightingLine, NamesTheRunsWeightingInBothLanguages) {
  struct Case {
    WeightingInfo w;
    int language;
    const char* line;
  } cases[] = {
      {{FrequencyWeighting::Iec, 48000},
       kLangEnglish,
       "Frequency weighting: IEC 61672-1 class 1, designed for 48 kHz"},
      {{FrequencyWeighting::Iec, 48000},
       kLangGerman,
       "Frequenzbewertung: IEC 61672-1 Klasse 1, ausgelegt für 48 kHz"},
      {{FrequencyWeighting::Iec, 44100},
       kLangEnglish,
       "Frequency weighting: IEC 61672-1 class 1, designed for 44.1 kHz"},
      {{FrequencyWeighting::Iec, 96000},
       kLangGerman,
       "Frequenzbewertung: IEC 61672-1 Klasse 1, ausgelegt für 96 kHz"},
      {{}, kLangEnglish, "Frequency weighting: fixed filters, designed for 48 kHz"},
      {{}, kLangGerman, "Frequenzbewertung: feste Filter, ausgelegt für 48 kHz"},
  };
  test::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto file = dir / ("w" + std::to_string(n++) + ".svm");
    EXPECT_EQ(WeightingLine(c.w, c.language), c.line);
    TDaten d;
    FillDinRecord(d);
    d.SetWeighting(c.w);
    ASSERT_TRUE(d.SaveToFile(file));
    TDaten loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file, false));
    EXPECT_EQ(loaded.GetWeighting(), c.w);
    const auto lines =
        TAuswertung(c.language, FormatSettings::English()).MemoProtokoll(45, &loaded);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.line)), 1);
    // The line follows the hardware rows.
    const auto at = std::find(lines.begin(), lines.end(), std::string(c.line));
    ASSERT_NE(at, lines.begin());
    EXPECT_EQ((at - 1)->rfind(GetLangText(744, c.language), 0), 0u) << *(at - 1);
  }
  // Given by the caller, the record's own is left aside.
  TDaten d;
  FillDinRecord(d);
  TDaten record;
  d.CopyTo(record);
  const Protocol p = TAuswertung(kLangEnglish, FormatSettings::English())
                         .BuildProtokoll(&record, WeightingInfo{FrequencyWeighting::Iec, 96000});
  const auto text = TAuswertung::RenderText(p, 45);
  EXPECT_EQ(
      std::count(text.begin(), text.end(),
                 std::string("Frequency weighting: IEC 61672-1 class 1, designed for 96 kHz")),
      1);
  EXPECT_EQ(WeightingLabel(kLangGerman), "Frequenzbewertung");
  EXPECT_EQ(WeightingValue({FrequencyWeighting::Iec, 44100}, kLangGerman),
            "IEC 61672-1 Klasse 1, ausgelegt für 44,1 kHz");
}

}  // namespace
}  // namespace sv
