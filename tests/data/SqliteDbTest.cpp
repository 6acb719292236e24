#include "data/sqlite/SqliteDb.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempDir.h"

namespace sv::sqlite {
namespace {

TEST(SqliteDb, RowsWrittenInATransactionReadBackWithNulls) {
  test::TempDir dir;
  const std::string path = (dir / "h.sqlite").string();
  {
    auto db = Database::Open(path, OpenMode::Create);
    ASSERT_TRUE(db) << db.error();
    ASSERT_TRUE(db->Exec("CREATE TABLE s(t INTEGER PRIMARY KEY, la REAL, name TEXT NOT NULL)"));
    Transaction tx(*db);
    auto ins = db->Prepare("INSERT INTO s VALUES(?1, ?2, ?3)");
    ASSERT_TRUE(ins) << ins.error();
    ASSERT_TRUE(ins->Bind(1, std::int64_t{1700000000}).Bind(2, 94.25).Bind(3, "Bühne").Run());
    ASSERT_TRUE(ins->Bind(1, 1700000001).Bind(2, std::optional<double>{}).Bind(3, "b").Run());
    ASSERT_TRUE(tx.Commit());
  }
  auto db = Database::Open(path, OpenMode::ReadOnly);
  ASSERT_TRUE(db) << db.error();
  auto q = db->Prepare("SELECT t, la, name FROM s ORDER BY t");
  ASSERT_TRUE(q);
  ASSERT_TRUE(*q->Step());
  EXPECT_EQ(q->Int64(0), 1700000000);
  EXPECT_EQ(q->OptionalDouble(1), 94.25);
  EXPECT_EQ(q->Text(2), "Bühne");
  ASSERT_TRUE(*q->Step());
  EXPECT_FALSE(q->OptionalDouble(1).has_value());
  EXPECT_FALSE(*q->Step());
}

TEST(SqliteDb, TransactionNotCommittedIsRolledBack) {
  test::TempDir dir;
  auto db = Database::Open((dir / "r.sqlite").string(), OpenMode::Create);
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->Exec("CREATE TABLE s(t INTEGER)"));
  {
    Transaction tx(*db);
    ASSERT_TRUE(db->Exec("INSERT INTO s VALUES(1)"));
  }
  auto q = db->Prepare("SELECT count(*) FROM s");
  ASSERT_TRUE(q && *q->Step());
  EXPECT_EQ(q->Int64(0), 0);
}

TEST(SqliteDb, FailuresNameTheFile) {
  test::TempDir dir;
  const std::string garbage = (dir / "not.sqlite").string();
  std::ofstream(garbage) << "this is not a database, only some text that is long enough";
  auto db = Database::Open(garbage, OpenMode::ReadOnly);
  std::string why;
  if (!db) {
    why = db.error();
  } else {
    auto q = db->Prepare("SELECT * FROM sqlite_master");
    ASSERT_FALSE(q);
    why = q.error();
  }
  EXPECT_NE(why.find(garbage), std::string::npos) << why;

  auto missing = Database::Open((dir / "missing.sqlite").string(), OpenMode::ReadOnly);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing.sqlite"), std::string::npos);
}

}  // namespace
}  // namespace sv::sqlite
