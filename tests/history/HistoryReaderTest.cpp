// Files that are no intact history of this format are refused with the
// file and the reason named, never read as one and never a crash.

#include "history/HistoryReader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/sqlite/SqliteDb.h"
#include "history/HistoryFile.h"
#include "history/HistoryWriter.h"
#include "tests/support/TempDir.h"

namespace sv::history {
namespace {

namespace fs = std::filesystem;

HistoryRunInfo Info() {
  HistoryRunInfo i;
  i.timezone = "Europe/Berlin";
  i.start = "2026-06-01T20:00:00+02:00";
  i.measurementFile = "Show.svm";
  return i;
}

void WriteHistory(const fs::path& p, int seconds) {
  auto w = HistoryWriter::Create(p, Info());
  ASSERT_TRUE(w) << w.error();
  for (int i = 0; i < seconds; ++i) {
    HistoryRow r;
    r.t = 1780336800 + i;
    r.la = 90 + (i % 17) * 0.5;
    r.lc = 95;
    r.lcpeak = 120;
    (*w)->Append(r);
  }
  ASSERT_TRUE((*w)->Close());
}

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Sql(const fs::path& p, const std::string& sql) {
  auto db = sqlite::Database::Open(p.string(), sqlite::OpenMode::Create);
  ASSERT_TRUE(db) << db.error();
  ASSERT_TRUE(db->Exec(sql)) << sql;
}

TEST(HistoryReader, RefusesWhatIsNoIntactHistory) {
  test::TempDir dir;
  const fs::path good = dir / "good.sqlite";
  WriteHistory(good, 4000);
  const std::string bytes = ReadBytes(good);
  ASSERT_GT(bytes.size(), 16384u);

  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;  // what the message must say
    bool failsAtOpen = true;
  };
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, "does not exist"},
      {"empty", [](const fs::path& p) { std::ofstream out(p); }, "not an SQLite database"},
      {"text", [](const fs::path& p) { std::ofstream(p) << "LAeq;LCpeak\n95;120\n"; },
       "not an SQLite database"},
      {"measurement file",
       [](const fs::path& p) {
         std::ofstream(p, std::ios::binary)
             << std::string("\x09\0\0\0", 4) << std::string(9000, '\0');
       },
       "not an SQLite database"},
      {"truncated",
       [&](const fs::path& p) {
         std::ofstream(p, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
       },
       "damaged"},
      {"header only",
       [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << bytes.substr(0, 100); },
       "damaged"},
      {"garbled pages",
       [&](const fs::path& p) {
         std::string b = bytes;
         for (std::size_t i = 4096; i < b.size(); i += 7) b[i] = static_cast<char>(b[i] ^ 0x5a);
         std::ofstream(p, std::ios::binary) << b;
       },
       "damaged"},
      {"other database", [](const fs::path& p) { Sql(p, "CREATE TABLE songs(title TEXT)"); },
       "no table \"run\""},
      {"no seconds table",
       [](const fs::path& p) {
         Sql(p, "CREATE TABLE run(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
       },
       "no table \"second\""},
      {"column missing",
       [](const fs::path& p) {
         Sql(p,
             "CREATE TABLE run(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
             "CREATE TABLE second(t INTEGER PRIMARY KEY, la REAL, lc REAL, lz REAL, lcpeak REAL,"
             " clipped INTEGER)");
       },
       "no column \"laf_max\""},
      {"no format",
       [&](const fs::path& p) {
         fs::copy_file(good, p);
         Sql(p, "DELETE FROM run WHERE key='format'");
       },
       "no format key"},
      {"other version",
       [&](const fs::path& p) {
         fs::copy_file(good, p);
         Sql(p, "UPDATE run SET value='sv2019-history 2' WHERE key='format'");
       },
       "format \"sv2019-history 2\""},
      {"foreign format",
       [&](const fs::path& p) {
         fs::copy_file(good, p);
         Sql(p, "UPDATE run SET value='levels 3' WHERE key='format'");
       },
       "\"levels 3\""},
      {"no time zone",
       [&](const fs::path& p) {
         fs::copy_file(good, p);
         Sql(p, "DELETE FROM run WHERE key='timezone'");
       },
       "\"timezone\" is missing"},
      {"unknown time zone",
       [&](const fs::path& p) {
         fs::copy_file(good, p);
         Sql(p, "UPDATE run SET value='Mars/Olympus' WHERE key='timezone'");
       },
       "Mars/Olympus"},
      {"correction not a number",
       [&](const fs::path& p) {
         fs::copy_file(good, p);
         Sql(p, "UPDATE run SET value='1,5' WHERE key='korr_leq_db'");
       },
       "\"korr_leq_db\" holds \"1,5\""},
      {"level as text",
       [&](const fs::path& p) {
         fs::copy_file(good, p);
         Sql(p, "UPDATE second SET la='loud' WHERE t=1780336900");
       },
       "1780336900 holds a value that is not a number", false},
      {"infinite level",
       [&](const fs::path& p) {
         fs::copy_file(good, p);
         Sql(p, "UPDATE second SET lcpeak=9e999 WHERE t=1780336901");
       },
       "1780336901 holds lcpeak = inf", false},
      {"negative clip count",
       [&](const fs::path& p) {
         fs::copy_file(good, p);
         Sql(p, "UPDATE second SET clipped=-4 WHERE t=1780336902");
       },
       "negative clip count", false},
      {"time before 1970",
       [&](const fs::path& p) {
         fs::copy_file(good, p);
         Sql(p, "INSERT INTO second(t, la) VALUES(-5, 90)");
       },
       "outside the years", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir / (std::string(c.name) + ".sqlite");
    c.make(p);
    auto reader = HistoryReader::Open(p);
    std::string error;
    if (c.failsAtOpen) {
      ASSERT_FALSE(reader);
      error = reader.error();
    } else {
      ASSERT_TRUE(reader) << reader.error();
      auto rows = reader->ReadSeconds();
      ASSERT_FALSE(rows);
      error = rows.error();
    }
    EXPECT_NE(error.find(p.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(HistoryReader, ReadsAHistoryOnAReadOnlyFileAndKeepsUnknownKeys) {
  test::TempDir dir;
  const fs::path p = dir / "Show.sqlite";
  WriteHistory(p, 10);
  Sql(p, "INSERT INTO run VALUES('calibration_after_db', '113.9')");
  fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto reader = HistoryReader::Open(p);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_EQ(reader->Keys().at("calibration_after_db"), "113.9");
  EXPECT_EQ(reader->Run().timezone, "Europe/Berlin");
  auto rows = reader->ReadSeconds();
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(rows->size(), 10u);
}

TEST(HistoryFile, PathBesideTheMeasurementFile) {
  EXPECT_EQ(HistoryPathFor("/x/Show.svm"), fs::path("/x/Show.sqlite"));
  EXPECT_EQ(HistoryPathFor("Show"), fs::path("Show.sqlite"));
  EXPECT_EQ(HistoryPathFor("/x/a.b/Show.2026.svm"), fs::path("/x/a.b/Show.2026.sqlite"));
}

}  // namespace
}  // namespace sv::history
