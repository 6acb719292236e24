#pragma once

// The archive in PostgreSQL through libpq, for a postgresql:// URL. Every
// statement is parameterised; the connection is made again when the server
// went away; the password of the URL is cut out of every message.

#include <memory>
#include <string>

#include "festival/hub/Archive.h"

struct pg_conn;
struct pg_result;

namespace sv::festival {

class PostgresArchive final : public Archive {
 public:
  static Result<std::unique_ptr<PostgresArchive>> Open(const std::string& url);
  ~PostgresArchive() override;

  Result<StoreOutcome> Store(const ArchiveRecord& r) override;
  Result<std::vector<StoreOutcome>> StoreAll(const std::vector<ArchiveRecord>& records) override;
  Result<std::optional<ArchiveRecord>> LastBefore(MessageKind kind, const std::string& meter,
                                                  const std::string& run,
                                                  std::int64_t idx) override;
  Result<std::vector<ArchiveRecord>> RunRecords(const std::string& meter,
                                                const std::string& run) override;
  std::string Describe() const override { return shown_; }

 private:
  PostgresArchive() = default;
  Status Connect();
  Status EnsureConnected();
  // Runs a parameterised statement; the result (to be cleared by the
  // caller) or a failure naming the server.
  Result<pg_result*> Exec(const std::string& sql, const std::vector<std::string>& params);
  Status ExecPlain(const char* sql);
  Result<StoreOutcome> StoreOne(const ArchiveRecord& r);
  std::string Scrub(std::string message) const;

  std::string url_;
  std::string shown_;
  std::string password_;
  pg_conn* conn_ = nullptr;
};

}  // namespace sv::festival
