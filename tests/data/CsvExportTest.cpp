/*
 * Checks the CSV export of a measurement record byte by byte, and the rounding of single levels,
 * while the process locale is German. A fixture fills a record with two values one minute apart;
 * the tests export it with different separators and columns and read the file back unchanged. The
 * export's result has three outcomes that the tests keep apart: written, deliberately not written,
 * and failed with a message.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "data/TDaten.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TempDir.h"
#include "texts/LangText.h"

namespace sv {
namespace {

// Binary mode keeps the \r\n line ends visible to the comparisons.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs under the German process locale: the separators of the file are the
// ones asked for, never the locale's.
class CsvExport : public test::GermanLocaleTest {
 protected:
  void SetUp() override {
    test::GermanLocaleTest::SetUp();
    SetCurrentLanguage(kLangEnglish);
    TSaveIT5 v;
    v.id = 1;
    v.TimeStamp = EncodeDateTime({2026, 3, 7}, {21, 5, 9});
    v.Peak = 101.26;
    v.LeqK = 95.04;
    v.Leq = 93.45;
    v.ClipCount = 4;
    rec.AddWert(v);
    v.id = 2;
    // 60 of the 86400 seconds of a day: the second row reads 21:06:09.
    v.TimeStamp += 60 / 86400.0;
    v.ClipCount = 0;
    rec.AddWert(v);
    rec.SetCFilter(1);
    rec.SetPeakWerte(2);
  }
  test::TempDir dir;
  TDaten rec;
  FormatSettings de = FormatSettings::German();
};

TEST_F(CsvExport, TabAndDecimalCommaWithTitleLine) {
  const auto file = dir / "out.csv";
  auto r = rec.SaveAsCSV(file, '\t', ',', true, true, true, true, de);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.value());
  // Levels are rounded to one decimal, so 95.04 becomes 95,0 and 101.26 becomes 101,3.
  EXPECT_EQ(Slurp(file),
            "Date\tTime\tLCpeak\tLAeq10s\tLAeq30min (Fixed)\tClipping\r\n"
            "07.03.2026\t21:05:09\t101,3\t95,0\t93,5\t4\r\n"
            "07.03.2026\t21:06:09\t101,3\t95,0\t93,5\t0\r\n");
}

TEST_F(CsvExport, OnlyLeqWithoutTitleGivesFourFields) {
  const auto file = dir / "leq.csv";
  ASSERT_TRUE(rec.SaveAsCSV(file, ';', '.', false, true, false, false, de).ok());
  std::istringstream lines(Slurp(file));
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    ++n;
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r');
    // Three separators make four fields. getline removes only the \n, so the \r is still at the
    // end of the line.
    EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 3) << line;
  }
  EXPECT_EQ(n, 2);
}

TEST_F(CsvExport, NoValuesWritesNothingAndOverwriteNeedsYes) {
  TDaten empty;
  ScriptedNotices notices;
  // Yes is already queued, so the file can only survive because there are no values, not because
  // the question was declined.
  notices.QueueAnswer(Answer::Yes);
  empty.SetNotices(&notices);
  const auto file = dir / "e.csv";
  std::ofstream(file) << "keep";
  auto r = empty.SaveAsCSV(file, ',', '.', true, true, true, true, de);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.value());
  EXPECT_EQ(Slurp(file), "keep");
  EXPECT_FALSE(empty.SaveAsCSV(dir / "none.csv", ',', '.', true, true, true, true, de).value());
  EXPECT_FALSE(std::filesystem::exists(dir / "none.csv"));

  // Declined: untouched; agreed: overwritten.
  ScriptedNotices ask;
  rec.SetNotices(&ask);
  ask.QueueAnswer(Answer::No);
  EXPECT_FALSE(rec.SaveAsCSV(file, ',', '.', true, true, true, true, de).value());
  EXPECT_EQ(Slurp(file), "keep");
  ASSERT_EQ(ask.Log().size(), 1u);
  EXPECT_EQ(ask.Log()[0].caption, GetLangText(288, kLangEnglish));
  EXPECT_NE(ask.Log()[0].text.find(file.string()), std::string::npos);
  ask.QueueAnswer(Answer::Yes);
  EXPECT_TRUE(rec.SaveAsCSV(file, ',', '.', true, true, true, true, de).value());
  EXPECT_NE(Slurp(file), "keep");

  // A file that cannot be created is a failure naming it.
  auto bad = rec.SaveAsCSV(dir / "no" / "x.csv", ',', '.', true, true, true, true, de);
  // Unlike a declined overwrite, which is ok with the value false, this is an error.
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("x.csv"), std::string::npos);
}

using CsvLevel = test::GermanLocaleTest;

TEST_F(CsvLevel, FixedOneDecimalFourDigits) {
  EXPECT_EQ(FormatCsvLevel(101.26, ','), "101,3");
  EXPECT_EQ(FormatCsvLevel(95.04, '.'), "95.0");
  EXPECT_EQ(FormatCsvLevel(-0.04, '.'), "0.0");
  // Only four significant digits are kept: 1234.56 becomes 1235 and still shows one decimal, while
  // 123456 no longer fits and switches to an exponent. A negative level that rounds to zero loses
  // its sign.
  EXPECT_EQ(FormatCsvLevel(1234.56, '.'), "1235.0");
  EXPECT_EQ(FormatCsvLevel(123456.0, '.'), "1.235E+005");
}

}  // namespace
}  // namespace sv
