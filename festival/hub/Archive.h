#pragma once

// The hub's archive: the tables value, block, event and chain, each with the
// columns meter, run, idx, t and payload (the JSON as received) and the
// primary key (meter, run, idx), so a message sent twice is stored once. In
// an SQLite file by default, or in PostgreSQL for a postgresql:// URL. Only
// parameterised statements; a password in the URL never appears in a
// message.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "festival/MessageSchema.h"
#include "platform/Result.h"

namespace sv::festival {

struct ArchiveRecord {
  MessageKind kind = MessageKind::Value;
  std::string meter;
  std::string run;
  std::int64_t idx = 0;
  std::string t;        // UTC ISO 8601, as in the payload
  std::string payload;  // the JSON as received
};

enum class StoreOutcome {
  Stored,
  Duplicate,  // the same record was stored before
  Conflict,   // a different payload is stored under the same key; kept as it was
};

class Archive {
 public:
  virtual ~Archive() = default;
  virtual Result<StoreOutcome> Store(const ArchiveRecord& r) = 0;
  // Several records in one transaction: all stored, or none (then the
  // failure names the file or server).
  virtual Result<std::vector<StoreOutcome>> StoreAll(const std::vector<ArchiveRecord>& records) = 0;
  // The stored record of `kind` with the largest idx below `idx`.
  virtual Result<std::optional<ArchiveRecord>> LastBefore(MessageKind kind,
                                                          const std::string& meter,
                                                          const std::string& run,
                                                          std::int64_t idx) = 0;
  // Everything of a run: values, blocks, events, chain heads, each by idx.
  virtual Result<std::vector<ArchiveRecord>> RunRecords(const std::string& meter,
                                                        const std::string& run) = 0;
  // The file, or the URL without its password.
  virtual std::string Describe() const = 0;
};

// A path opens (or creates) an SQLite file; "postgresql://..." or
// "postgres://..." connects to PostgreSQL. The tables are created when
// missing. Fails naming the file or the server.
Result<std::unique_ptr<Archive>> OpenArchive(const std::string& target);

// The archive's records of a run as CSV (see docs/mqtt.md): one header line
// and one line per record.
std::string ArchiveCsv(const std::vector<ArchiveRecord>& records);

// The kinds stored in the archive, in their export order.
inline constexpr MessageKind kArchivedKinds[] = {MessageKind::Value, MessageKind::Block,
                                                 MessageKind::Event, MessageKind::Chain};

}  // namespace sv::festival
