#pragma once

// The archive in an SQLite file (WAL, so the export can read while the hub
// writes).

#include <array>
#include <memory>

#include "data/sqlite/SqliteDb.h"
#include "festival/hub/Archive.h"

namespace sv::festival {

class SqliteArchive final : public Archive {
 public:
  static Result<std::unique_ptr<SqliteArchive>> Open(const std::string& path);

  Result<StoreOutcome> Store(const ArchiveRecord& r) override;
  Result<std::vector<StoreOutcome>> StoreAll(const std::vector<ArchiveRecord>& records) override;
  Result<std::optional<ArchiveRecord>> LastBefore(MessageKind kind, const std::string& meter,
                                                  const std::string& run,
                                                  std::int64_t idx) override;
  Result<std::vector<ArchiveRecord>> RunRecords(const std::string& meter,
                                                const std::string& run) override;
  std::string Describe() const override { return db_.Path(); }

 private:
  explicit SqliteArchive(sqlite::Database db) : db_(std::move(db)) {}
  Result<StoreOutcome> StoreOne(const ArchiveRecord& r);

  sqlite::Database db_;
};

}  // namespace sv::festival
