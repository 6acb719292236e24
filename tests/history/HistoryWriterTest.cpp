// The history as it is written during a run: the schema and keys exactly,
// WAL while it runs, one self-contained file after Close, the move beside
// the measurement file, a failing disk reported once without losing rows,
// and a killed writer losing at most the seconds since its last commit.

#include "history/HistoryWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "data/sqlite/SqliteDb.h"
#include "history/HistoryFile.h"
#include "history/HistoryReader.h"
#include "tests/data/ScopedTmpfs.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TempDir.h"

namespace sv::history {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

HistoryRunInfo Info() {
  HistoryRunInfo i;
  i.timezone = "Europe/Berlin";
  i.start = "2026-06-01T20:00:00+02:00";
  i.sampleRate = 48000;
  i.weighting = "fixed";
  i.calibrationDb = 114.25;
  i.korrLeqDb = -1.5;
  i.korrPeakDb = 0.75;
  i.channel = "left";
  i.preset = "DIN 15905-5";
  i.measurementFile = "Show.svm";
  return i;
}

HistoryRow Row(std::int64_t t, double la) {
  HistoryRow r;
  r.t = t;
  r.la = la;
  r.lc = la + 6;
  r.lz = la + 8;
  r.lcpeak = la + 25;
  return r;
}

std::int64_t Count(const fs::path& p) {
  auto db = sqlite::Database::Open(p.string(), sqlite::OpenMode::ReadOnly);
  if (!db) return -1;
  auto q = db->Prepare("SELECT count(*) FROM second");
  if (!q || !q->Step().ok()) return -1;
  return q->Int64(0);
}

// Polls with a generous deadline instead of waiting a fixed time.
template <class F>
bool Eventually(F condition, std::chrono::seconds deadline = 20s) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

fs::path With(const fs::path& p, const char* suffix) {
  fs::path q = p;
  q += suffix;
  return q;
}

class HistoryWriterTest : public test::GermanLocaleTest {
 protected:
  test::TempDir dir;
};

TEST_F(HistoryWriterTest, SchemaKeysAndRowsAreExactlyAsDocumented) {
  const fs::path p = dir / "Show.sqlite";
  auto w = HistoryWriter::Create(p, Info());
  ASSERT_TRUE(w) << w.error();
  HistoryRow quiet;
  quiet.t = 1780336801;  // no levels at all
  HistoryRow odd = Row(1780336802, 97.125);
  odd.lz = std::nan("");
  odd.lafMax = 99.5;
  odd.lasMax = 98.25;
  odd.clipped = 12;
  (*w)->Append(Row(1780336800, 95.5));
  (*w)->Append(quiet);
  (*w)->Append(odd);
  (*w)->Append(Row(1780336800, 60));  // the same second again: the first is kept
  ASSERT_TRUE((*w)->Close());
  EXPECT_EQ((*w)->RowsWritten(), 4u);
  EXPECT_EQ((*w)->RowsRepeated(), 1u);

  auto db = sqlite::Database::Open(p.string(), sqlite::OpenMode::ReadOnly);
  ASSERT_TRUE(db);
  auto sql = db->Prepare("SELECT sql FROM sqlite_master WHERE type='table' ORDER BY name");
  ASSERT_TRUE(sql);
  std::string schema;
  while (*sql->Step()) schema += sql->Text(0) + ";\n";
  EXPECT_EQ(schema,
            "CREATE TABLE run(key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
            "CREATE TABLE second(\n"
            "  t INTEGER PRIMARY KEY,    -- Unix time (UTC) of the second's start\n"
            "  la REAL, lc REAL, lz REAL, -- Leq over the second, A/C/Z weighted, dB\n"
            "  lcpeak REAL,              -- largest C-weighted peak in the second, dB\n"
            "  laf_max REAL, las_max REAL, -- largest exponential A fast / slow level in the "
            "second, dB\n"
            "  clipped INTEGER NOT NULL DEFAULT 0 -- samples at full scale in the second\n"
            ");\n");

  auto keys = db->Prepare("SELECT key, value FROM run ORDER BY key");
  ASSERT_TRUE(keys);
  std::map<std::string, std::string> got;
  while (*keys->Step()) got[keys->Text(0)] = keys->Text(1);
  const std::map<std::string, std::string> want = {{"format", "sv2019-history 1"},
                                                   {"timezone", "Europe/Berlin"},
                                                   {"start", "2026-06-01T20:00:00+02:00"},
                                                   {"sample_rate", "48000"},
                                                   {"weighting", "fixed"},
                                                   {"calibration_db", "114.25"},
                                                   {"korr_leq_db", "-1.5"},
                                                   {"korr_peak_db", "0.75"},
                                                   {"channel", "left"},
                                                   {"preset", "DIN 15905-5"},
                                                   {"measurement_file", "Show.svm"}};
  EXPECT_EQ(got, want);

  auto reader = HistoryReader::Open(p);
  ASSERT_TRUE(reader) << reader.error();
  auto rows = reader->ReadSeconds();
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0], Row(1780336800, 95.5));
  EXPECT_EQ((*rows)[1], quiet);
  odd.lz.reset();  // not a number is no level
  EXPECT_EQ((*rows)[2], odd);
}

TEST_F(HistoryWriterTest, WalWhileRunningOneFileAfterCloseAndTheMove) {
  const fs::path p = dir / "backup" / "Show.sqlite";
  fs::create_directories(p.parent_path());
  auto w = HistoryWriter::Create(p, Info(), {200ms, 86400});
  ASSERT_TRUE(w) << w.error();
  for (int i = 0; i < 30; ++i) (*w)->Append(Row(1780336800 + i, 90 + i * 0.1));
  ASSERT_TRUE(Eventually([&] { return Count(p) == 30; }));
  EXPECT_TRUE(fs::exists(With(p, "-wal")));
  {
    auto db = sqlite::Database::Open(p.string(), sqlite::OpenMode::ReadOnly);
    auto mode = db->Prepare("PRAGMA journal_mode");
    ASSERT_TRUE(*mode->Step());
    EXPECT_EQ(mode->Text(0), "wal");
  }
  (*w)->SetRunKey("measurement_file", "Final.svm");
  ASSERT_TRUE((*w)->Close());
  EXPECT_FALSE(fs::exists(With(p, "-wal")));
  EXPECT_FALSE(fs::exists(With(p, "-shm")));

  // Beside the final file, replacing an older history of that name.
  const fs::path final = dir / "docs" / "Final.sqlite";
  fs::create_directories(final.parent_path());
  std::ofstream(final) << "old";
  ASSERT_TRUE((*w)->MoveTo(final));
  EXPECT_EQ((*w)->Path(), final);
  EXPECT_FALSE(fs::exists(p));
  for (const char* s : {"-wal", "-shm"}) {
    EXPECT_FALSE(fs::exists(With(p, s)));
    EXPECT_FALSE(fs::exists(With(final, s)));
  }
  auto reader = HistoryReader::Open(final);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_EQ(reader->Run().measurementFile, "Final.svm");
  EXPECT_EQ(reader->ReadSeconds()->size(), 30u);
  auto db = sqlite::Database::Open(final.string(), sqlite::OpenMode::ReadOnly);
  auto mode = db->Prepare("PRAGMA journal_mode");
  ASSERT_TRUE(*mode->Step());
  EXPECT_EQ(mode->Text(0), "delete");
}

TEST_F(HistoryWriterTest, MovesAcrossFileSystems) {
  test::ScopedTmpfs other("4m", false);
  if (!other.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  const fs::path p = dir / "Show.sqlite";
  auto w = HistoryWriter::Create(p, Info());
  ASSERT_TRUE(w) << w.error();
  for (int i = 0; i < 100; ++i) (*w)->Append(Row(1780336800 + i, 95));
  ASSERT_TRUE((*w)->Close());
  ASSERT_TRUE((*w)->MoveTo(other / "Show.sqlite")) << "cross-device";
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(Count(other / "Show.sqlite"), 100);
}

TEST_F(HistoryWriterTest, CopiesAHistoryStillBeingWritten) {
  // A restore copies the history of a run that was killed: its last
  // commits still sit in the -wal beside it.
  const fs::path p = dir / "Show.sqlite";
  auto w = HistoryWriter::Create(p, Info(), {100ms, 86400});
  ASSERT_TRUE(w) << w.error();
  for (int i = 0; i < 50; ++i) (*w)->Append(Row(1780336800 + i, 95));
  ASSERT_TRUE(Eventually([&] { return Count(p) == 50; }));
  ASSERT_TRUE(fs::exists(With(p, "-wal")));
  const fs::path copy = dir / "restored" / "Run.sqlite";
  fs::create_directories(copy.parent_path());
  ASSERT_TRUE(CopyHistoryFile(p, copy));
  EXPECT_FALSE(fs::exists(With(copy, "-wal")));
  auto reader = HistoryReader::Open(copy);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_EQ(reader->ReadSeconds()->size(), 50u);
  ASSERT_TRUE((*w)->Close());
}

TEST_F(HistoryWriterTest, AppendsFromManyThreads) {
  const fs::path p = dir / "Show.sqlite";
  auto w = HistoryWriter::Create(p, Info(), {50ms, 86400});
  ASSERT_TRUE(w) << w.error();
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k) {
    threads.emplace_back([&, k] {
      for (int i = 0; i < 500; ++i) (*w)->Append(Row(1780336800 + k * 1000 + i, 90));
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE((*w)->Close());
  EXPECT_EQ(Count(p), 2000);
  (*w)->Append(Row(1780400000, 90));
  EXPECT_EQ((*w)->RowsDropped(), 1u);
}

TEST_F(HistoryWriterTest, AnUnwritableFolderIsNamed) {
  test::ScopedTmpfs ro("1m", true);
  if (!ro.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  const fs::path p = ro / "Show.sqlite";
  auto w = HistoryWriter::Create(p, Info());
  ASSERT_FALSE(w);
  EXPECT_NE(w.error().find(p.string()), std::string::npos) << w.error();
  auto missing = HistoryWriter::Create(dir / "no" / "such" / "Show.sqlite", Info());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("Show.sqlite"), std::string::npos) << missing.error();
}

TEST_F(HistoryWriterTest, AFullDiskIsReportedOnceAndTheRowsFollowLater) {
  test::ScopedTmpfs disk("2m", false);
  if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  const fs::path p = disk / "Show.sqlite";
  auto w = HistoryWriter::Create(p, Info(), {50ms, 86400});
  ASSERT_TRUE(w) << w.error();
  (*w)->Append(Row(1780336800, 90));
  ASSERT_TRUE(Eventually([&] { return Count(p) == 1; }));
  // Fill the rest of the disk.
  {
    std::ofstream fill(disk / "fill", std::ios::binary);
    const std::string block(64 * 1024, 'x');
    while (fill.write(block.data(), block.size())) {
    }
  }
  const int rows = 3000;
  for (int i = 1; i < rows; ++i) (*w)->Append(Row(1780336800 + i, 90 + (i % 10)));
  std::optional<std::string> failure;
  ASSERT_TRUE(Eventually([&] { return (failure = (*w)->TakeFailure()).has_value(); }));
  EXPECT_NE(failure->find(p.string()), std::string::npos) << *failure;
  EXPECT_NE(failure->find("full"), std::string::npos) << *failure;
  std::this_thread::sleep_for(200ms);  // further refused commits
  EXPECT_FALSE((*w)->TakeFailure().has_value()) << "reported once";
  fs::remove(disk / "fill");
  ASSERT_TRUE(Eventually([&] { return Count(p) == rows; }));
  EXPECT_TRUE((*w)->Close());
  EXPECT_EQ((*w)->RowsDropped(), 0u);
}

TEST_F(HistoryWriterTest, CloseNamesSecondsTheDiskNeverTook) {
  test::ScopedTmpfs disk("2m", false);
  if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  const fs::path p = disk / "Show.sqlite";
  auto w = HistoryWriter::Create(p, Info(), {50ms, 86400});
  ASSERT_TRUE(w) << w.error();
  {
    std::ofstream fill(disk / "fill", std::ios::binary);
    const std::string block(64 * 1024, 'x');
    while (fill.write(block.data(), block.size())) {
    }
  }
  for (int i = 0; i < 3000; ++i) (*w)->Append(Row(1780336800 + i, 90));
  const Status st = (*w)->Close();
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().find("3000 seconds"), std::string::npos) << st.error();
  EXPECT_EQ((*w)->RowsDropped(), 3000u);
}

// A child process writes one second every 20 ms and is killed; what it had
// handed in up to one commit interval plus a commit before the kill is in
// the file, and the file reads as an intact history.
TEST_F(HistoryWriterTest, AKilledRunLosesAtMostTheLastCommitInterval) {
  const fs::path p = dir / "Show.sqlite";
  int pipeFd[2];
  ASSERT_EQ(::pipe(pipeFd), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFd[0]);
    auto w = HistoryWriter::Create(p, Info());
    if (!w) ::_exit(3);
    for (std::int64_t i = 0;; ++i) {
      (*w)->Append(Row(1780336800 + i, 95));
      const std::int64_t handed = i;
      if (::write(pipeFd[1], &handed, sizeof handed) != sizeof handed) ::_exit(4);
      std::this_thread::sleep_for(20ms);
    }
  }
  ::close(pipeFd[1]);
  // Let it run for about 5 s of its own pace (250 seconds handed in), then
  // note what it had handed in 2.5 s before the kill.
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::int64_t>> handed;
  std::int64_t v = 0;
  while (::read(pipeFd[0], &v, sizeof v) == sizeof v) {
    handed.emplace_back(std::chrono::steady_clock::now(), v);
    if (v >= 250) break;
  }
  ::kill(child, SIGKILL);
  const auto killedAt = std::chrono::steady_clock::now();
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(pipeFd[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  std::int64_t mustHave = -1;
  for (const auto& [when, i] : handed) {
    if (killedAt - when >= 2500ms) mustHave = i;
  }
  auto reader = HistoryReader::Open(p);
  ASSERT_TRUE(reader) << reader.error();
  auto rows = reader->ReadSeconds();
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_FALSE(rows->empty());
  EXPECT_GE(rows->back().t - 1780336800, mustHave);
  for (std::size_t i = 0; i < rows->size(); ++i)
    ASSERT_EQ((*rows)[i].t, 1780336800 + static_cast<std::int64_t>(i)) << "no second lost between";
}

}  // namespace
}  // namespace sv::history
