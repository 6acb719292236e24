// The hub's archive on both stores: an SQLite file and the test command's
// PostgreSQL server (skipped with a message where it is not running).

#include "festival/hub/Archive.h"
#include "festival/hub/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "data/sqlite/SqliteDb.h"
#include "festival/MeterMessages.h"
#include "tests/festival/FestivalTestSupport.h"
#include "tests/support/TempDir.h"

namespace sv::festival {
namespace {

using namespace std::chrono_literals;

const std::string kRun = "stage-a/2024-07-13T20:00:05Z";

ArchiveRecord Value(std::int64_t idx, double leq, const std::string& meter = "stage-a",
                    const std::string& run = kRun) {
  nlohmann::ordered_json j;
  j["run"] = run;
  j["index"] = idx;
  j["t"] = "2024-07-13T20:0" + std::to_string(idx % 10) + ":05Z";
  j["leq"] = leq;
  j["leq_short"] = leq + 1;
  j["peak"] = nullptr;
  j["clip_count"] = 0;
  j["val_dif"] = 0;
  return ArchiveRecord{MessageKind::Value, meter, run, idx, j["t"], j.dump()};
}

ArchiveRecord Chain(std::int64_t idx, std::int64_t count, const std::string& head) {
  const std::string t = "2024-07-13T21:00:00Z";
  const std::string payload = R"({"run":")" + kRun + R"(","index":)" + std::to_string(idx) +
                              R"(,"t":")" + t + R"(","count":)" + std::to_string(count) +
                              R"(,"head":")" + head + R"("})";
  return ArchiveRecord{MessageKind::Chain, "stage-a", kRun, idx, t, payload};
}

class ArchiveOn : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "postgresql") {
      target_ = test::FreshPostgresDatabase();
      if (target_.empty()) GTEST_SKIP() << "no PostgreSQL server (SV_TEST_PG_URL) is running";
    } else {
      target_ = (dir_ / "archive.sqlite").string();
    }
    auto a = OpenArchive(target_);
    ASSERT_TRUE(a.ok()) << a.error();
    archive_ = std::move(*a);
  }
  test::TempDir dir_;
  std::string target_;
  std::unique_ptr<Archive> archive_;
};

TEST_P(ArchiveOn, StoresEachRecordOnceAndExportsARun) {
  auto s = archive_->StoreAll({Value(1, 95.5), Value(2, 96.25), Value(3, 97.0)});
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(*s, (std::vector<StoreOutcome>{StoreOutcome::Stored, StoreOutcome::Stored,
                                           StoreOutcome::Stored}));
  // Sent twice: stored once. Another payload under the same key: kept as it was.
  auto again = archive_->Store(Value(2, 96.25));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, StoreOutcome::Duplicate);
  auto other = archive_->Store(Value(2, 80.0));
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(*other, StoreOutcome::Conflict);
  // The same index of another run or meter is another record.
  EXPECT_EQ(*archive_->Store(Value(2, 1.0, "stage-b", "stage-b/2024-07-13T20:00:05Z")),
            StoreOutcome::Stored);
  EXPECT_EQ(*archive_->Store(Value(2, 1.0, "stage-a", "stage-a/2024-07-14T20:00:05Z")),
            StoreOutcome::Stored);
  ASSERT_TRUE(archive_->Store(Chain(1, 600, "aa11")).ok());
  ASSERT_TRUE(archive_->Store(Chain(2, 1201, "bb22")).ok());
  ArchiveRecord event{MessageKind::Event,
                      "stage-a",
                      kRun,
                      1,
                      "2024-07-13T20:15:00Z",
                      R"({"run":")" + kRun +
                          R"(","index":1,"t":"2024-07-13T20:15:00Z","text":"Exceed, \"LAeq\""})"};
  ASSERT_TRUE(archive_->Store(event).ok());

  auto last = archive_->LastBefore(MessageKind::Chain, "stage-a", kRun, 5);
  ASSERT_TRUE(last.ok()) << last.error();
  ASSERT_TRUE(last->has_value());
  EXPECT_EQ((*last)->idx, 2);
  EXPECT_NE((*last)->payload.find("bb22"), std::string::npos);
  EXPECT_FALSE(archive_->LastBefore(MessageKind::Chain, "stage-a", kRun, 1)->has_value());

  auto run = archive_->RunRecords("stage-a", kRun);
  ASSERT_TRUE(run.ok()) << run.error();
  ASSERT_EQ(run->size(), 6u);
  EXPECT_EQ((*run)[1].payload, Value(2, 96.25).payload);  // the payload as received
  const std::string csv = ArchiveCsv(*run);
  const std::string expected =
      "kind,meter,run,idx,t,leq,leq_short,peak,clip_count,val_dif,end,peak_max,peak_time,"
      "leq_over_since,first_boundary,current_count,remark,text,count,head\r\n"
      "value,stage-a," +
      kRun +
      ",1,2024-07-13T20:01:05Z,95.5,96.5,,0,0,,,,,,,,,,\r\n"
      "value,stage-a," +
      kRun +
      ",2,2024-07-13T20:02:05Z,96.25,97.25,,0,0,,,,,,,,,,\r\n"
      "value,stage-a," +
      kRun +
      ",3,2024-07-13T20:03:05Z,97.0,98.0,,0,0,,,,,,,,,,\r\n"
      "event,stage-a," +
      kRun +
      ",1,2024-07-13T20:15:00Z,,,,,,,,,,,,,\"Exceed, \"\"LAeq\"\"\",,\r\n"
      "chain,stage-a," +
      kRun +
      ",1,2024-07-13T21:00:00Z,,,,,,,,,,,,,,600,aa11\r\n"
      "chain,stage-a," +
      kRun + ",2,2024-07-13T21:00:00Z,,,,,,,,,,,,,,1201,bb22\r\n";
  EXPECT_EQ(csv, expected);
}

INSTANTIATE_TEST_SUITE_P(Stores, ArchiveOn, ::testing::Values("sqlite", "postgresql"));

TEST(Archive, TheTablesAsDocumented) {
  test::TempDir dir;
  const std::string file = (dir / "a.sqlite").string();
  ASSERT_TRUE(OpenArchive(file).ok());
  auto db = sqlite::Database::Open(file, sqlite::OpenMode::ReadOnly);
  ASSERT_TRUE(db.ok());
  for (const char* table : {"value", "block", "event", "chain"}) {
    auto st = db->Prepare(std::string("SELECT name, pk FROM pragma_table_info('") + table +
                          "') ORDER BY cid");
    ASSERT_TRUE(st.ok()) << st.error();
    std::string columns;
    while (*st->Step()) columns += st->Text(0) + ":" + std::to_string(st->Int64(1)) + " ";
    EXPECT_EQ(columns, "meter:1 run:2 idx:3 t:0 payload:0 ") << table;
  }
}

TEST(Archive, FailuresNameTheFileOrServerButNeverThePassword) {
  test::TempDir dir;
  std::ofstream(dir / "notes.sqlite") << "not a database at all, just some text that is long "
                                         "enough to be looked at as a header";
  auto bad = OpenArchive((dir / "notes.sqlite").string());
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("notes.sqlite"), std::string::npos) << bad.error();

  const std::string secret = "Wrong-Pass-4711";
  const std::string url = std::getenv("SV_TEST_PG_URL") ? std::getenv("SV_TEST_PG_URL") : "";
  std::string hostPort = "127.0.0.1:1";
  if (!url.empty()) hostPort = url.substr(url.find('@') + 1, url.rfind('/') - url.find('@') - 1);
  auto refused = OpenArchive("postgresql://sv:" + secret + "@" + hostPort + "/postgres");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().find(secret), std::string::npos) << refused.error();
  EXPECT_NE(refused.error().find("postgresql://sv:***@" + hostPort), std::string::npos)
      << refused.error();
}

TEST(ArchiveWriter, WritesEverythingAndFindsABrokenChain) {
  test::TempDir dir;
  auto a = OpenArchive((dir / "a.sqlite").string());
  ASSERT_TRUE(a.ok());
  HubState state;
  std::vector<std::string> logged;
  BadInputLog log([&](const std::string& l) { logged.push_back(l); });
  ArchiveWriter writer(std::move(*a), state, log, [] { return NowUtc(); });
  writer.Start();
  for (int i = 1; i <= 1200; ++i) writer.Add(Value(i, 90.0 + i % 7));
  writer.Add(Chain(1, 600, "aa"));
  writer.Add(Chain(2, 1200, "bb"));
  writer.Add(Chain(4, 2400, "dd"));  // 3 is missing
  writer.Add(Chain(5, 2400, "ee"));  // the count did not grow
  writer.Add(Chain(2, 1200, "xx"));  // another head for block 2
  writer.Add(Chain(1, 600, "aa"));   // the same again: nothing
  writer.Add(Value(7, 1.0));         // another value 7: logged, the first kept
  writer.Stop();
  EXPECT_EQ(writer.Waiting(), 0u);
  EXPECT_EQ(writer.Stored(), 1204u);
  std::vector<std::string> problems;
  for (const AlertView& al : state.Alerts(NowUtc()))
    if (al.kind == "chain")
      problems.push_back(std::to_string(al.detail["index"].get<int>()) + ":" +
                         al.detail["problem"].get<std::string>());
  EXPECT_EQ(problems, (std::vector<std::string>{"4:missing", "5:count", "2:conflict"}));
  ASSERT_EQ(logged.size(), 2u);  // the chain conflict and the value conflict, once each
  EXPECT_NE(logged[1].find("index 7 came again with a different payload"), std::string::npos)
      << logged[1];
  auto check = OpenArchive((dir / "a.sqlite").string());
  auto run = (*check)->RunRecords("stage-a", kRun);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->size(), 1204u);
  EXPECT_EQ((*run)[6].payload, Value(7, 90.0).payload);
}

// A real SQLite archive behind a store that refuses its first writes, as a
// PostgreSQL server does while it is away.
class FailingAtFirst final : public Archive {
 public:
  FailingAtFirst(std::unique_ptr<Archive> real, int failures)
      : real_(std::move(real)), failures_(failures) {}
  Result<StoreOutcome> Store(const ArchiveRecord& r) override { return real_->Store(r); }
  Result<std::vector<StoreOutcome>> StoreAll(const std::vector<ArchiveRecord>& rs) override {
    if (failures_-- > 0)
      return Result<std::vector<StoreOutcome>>::Fail("The archive db: the server went away");
    return real_->StoreAll(rs);
  }
  Result<std::optional<ArchiveRecord>> LastBefore(MessageKind k, const std::string& m,
                                                  const std::string& r, std::int64_t i) override {
    return real_->LastBefore(k, m, r, i);
  }
  Result<std::vector<ArchiveRecord>> RunRecords(const std::string& m,
                                                const std::string& r) override {
    return real_->RunRecords(m, r);
  }
  std::string Describe() const override { return "db"; }

 private:
  std::unique_ptr<Archive> real_;
  int failures_;
};

TEST(ArchiveWriter, RecordsWaitWhileTheArchiveFailsAndTheAlertSaysSo) {
  test::TempDir dir;
  auto a = OpenArchive((dir / "a.sqlite").string());
  ASSERT_TRUE(a.ok());
  HubState state;
  BadInputLog log([](const std::string&) {});
  ArchiveWriter writer(std::make_unique<FailingAtFirst>(std::move(*a), 2), state, log,
                       [] { return NowUtc(); });
  writer.Start();
  for (int i = 1; i <= 10; ++i) writer.Add(Value(i, 90.0));
  auto archiveAlert = [&] {
    for (const AlertView& al : state.Alerts(NowUtc()))
      if (al.kind == "archive") return al.detail["error"].get<std::string>();
    return std::string();
  };
  ASSERT_TRUE(test::WaitUntil([&] { return !archiveAlert().empty(); }, 5s));
  EXPECT_EQ(archiveAlert(), "The archive db: the server went away");
  ASSERT_TRUE(test::WaitUntil([&] { return writer.Stored() == 10; }, 15s));
  EXPECT_TRUE(archiveAlert().empty());
  writer.Stop();
}

}  // namespace
}  // namespace sv::festival
