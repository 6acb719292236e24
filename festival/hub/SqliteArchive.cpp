#include "festival/hub/SqliteArchive.h"

#include <fmt/format.h>

namespace sv::festival {

namespace {

int KindIndex(MessageKind k) {
  for (int i = 0; i < 4; ++i)
    if (kArchivedKinds[i] == k) return i;
  return 0;
}

}  // namespace

Result<std::unique_ptr<SqliteArchive>> SqliteArchive::Open(const std::string& path) {
  using R = Result<std::unique_ptr<SqliteArchive>>;
  auto db = sqlite::Database::Open(path, sqlite::OpenMode::Create);
  if (!db) return R::Fail("The archive " + db.error());
  db->SetBusyTimeout(5000);
  // A file that is no SQLite database fails here, naming the file.
  if (Status s = db->Exec("PRAGMA journal_mode=WAL"); !s)
    return R::Fail("The archive " + s.error());
  // A crash of the hub loses nothing committed; only a crash of the whole
  // machine may lose the last commits, which the meters still hold.
  if (Status s = db->Exec("PRAGMA synchronous=NORMAL"); !s)
    return R::Fail("The archive " + s.error());
  for (MessageKind k : kArchivedKinds) {
    const std::string sql = fmt::format(
        "CREATE TABLE IF NOT EXISTS \"{}\" (meter TEXT NOT NULL, run TEXT NOT NULL, idx INTEGER "
        "NOT NULL, t TEXT NOT NULL, payload TEXT NOT NULL, PRIMARY KEY (meter, run, idx))",
        KindName(k));
    if (Status s = db->Exec(sql); !s) return R::Fail("The archive " + s.error());
  }
  return std::unique_ptr<SqliteArchive>(new SqliteArchive(std::move(*db)));
}

Result<StoreOutcome> SqliteArchive::StoreOne(const ArchiveRecord& r) {
  using R = Result<StoreOutcome>;
  const char* table = KindName(kArchivedKinds[KindIndex(r.kind)]);
  auto ins = db_.Prepare(
      fmt::format("INSERT INTO \"{}\" (meter, run, idx, t, payload) VALUES (?1, ?2, ?3, ?4, ?5) "
                  "ON CONFLICT (meter, run, idx) DO NOTHING",
                  table));
  if (!ins) return R::Fail(ins.error());
  ins->Bind(1, r.meter).Bind(2, r.run).Bind(3, r.idx).Bind(4, r.t).Bind(5, r.payload);
  if (Status s = ins->Run(); !s) return R::Fail(s.error());
  if (db_.Changes() > 0) return StoreOutcome::Stored;
  auto sel = db_.Prepare(
      fmt::format("SELECT payload FROM \"{}\" WHERE meter = ?1 AND run = ?2 AND idx = ?3", table));
  if (!sel) return R::Fail(sel.error());
  sel->Bind(1, r.meter).Bind(2, r.run).Bind(3, r.idx);
  auto row = sel->Step();
  if (!row) return R::Fail(row.error());
  return *row && sel->Text(0) == r.payload ? StoreOutcome::Duplicate : StoreOutcome::Conflict;
}

Result<StoreOutcome> SqliteArchive::Store(const ArchiveRecord& r) {
  return StoreOne(r);
}

Result<std::vector<StoreOutcome>> SqliteArchive::StoreAll(
    const std::vector<ArchiveRecord>& records) {
  using R = Result<std::vector<StoreOutcome>>;
  std::vector<StoreOutcome> out;
  sqlite::Transaction tx(db_);
  if (!tx.Begun()) return R::Fail(tx.Begun().error());
  for (const ArchiveRecord& r : records) {
    auto o = StoreOne(r);
    if (!o) return R::Fail(o.error());
    out.push_back(*o);
  }
  if (Status s = tx.Commit(); !s) return R::Fail(s.error());
  return out;
}

Result<std::optional<ArchiveRecord>> SqliteArchive::LastBefore(MessageKind kind,
                                                               const std::string& meter,
                                                               const std::string& run,
                                                               std::int64_t idx) {
  using R = Result<std::optional<ArchiveRecord>>;
  auto sel = db_.Prepare(
      fmt::format("SELECT idx, t, payload FROM \"{}\" WHERE meter = ?1 AND run = ?2 AND idx < ?3 "
                  "ORDER BY idx DESC LIMIT 1",
                  KindName(kArchivedKinds[KindIndex(kind)])));
  if (!sel) return R::Fail(sel.error());
  sel->Bind(1, meter).Bind(2, run).Bind(3, idx);
  auto row = sel->Step();
  if (!row) return R::Fail(row.error());
  if (!*row) return std::optional<ArchiveRecord>();
  return std::optional<ArchiveRecord>(
      ArchiveRecord{kind, meter, run, sel->Int64(0), sel->Text(1), sel->Text(2)});
}

Result<std::vector<ArchiveRecord>> SqliteArchive::RunRecords(const std::string& meter,
                                                             const std::string& run) {
  using R = Result<std::vector<ArchiveRecord>>;
  std::vector<ArchiveRecord> out;
  for (MessageKind k : kArchivedKinds) {
    auto sel = db_.Prepare(
        fmt::format("SELECT idx, t, payload FROM \"{}\" WHERE meter = ?1 AND run = ?2 ORDER BY idx",
                    KindName(k)));
    if (!sel) return R::Fail(sel.error());
    sel->Bind(1, meter).Bind(2, run);
    for (;;) {
      auto row = sel->Step();
      if (!row) return R::Fail(row.error());
      if (!*row) break;
      out.push_back(ArchiveRecord{k, meter, run, sel->Int64(0), sel->Text(1), sel->Text(2)});
    }
  }
  return out;
}

}  // namespace sv::festival
