#pragma once

// Reads a history back: its run keys and its seconds. Anything that is not
// an intact history of this format (missing, truncated, not SQLite, another
// program's database, another format version, levels that are no numbers)
// is refused with a message naming the file and what is wrong.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/sqlite/SqliteDb.h"
#include "history/HistoryRow.h"
#include "history/HistoryRunInfo.h"
#include "platform/Result.h"

namespace sv::history {

class HistoryReader {
 public:
  // More seconds than this (40 days) are refused rather than read.
  static constexpr std::int64_t kMaxSeconds = 40LL * 86400;

  // Opens `path` read-only and checks it: SQLite's quick check, the tables
  // and their columns, the format key and the run keys the judge needs.
  static Result<HistoryReader> Open(const std::filesystem::path& path);

  const HistoryRunInfo& Run() const { return info_; }
  // Every key of the run table, also those this version does not know.
  const std::map<std::string, std::string>& Keys() const { return keys_; }
  // The seconds in time order. Fails on a level that is not a finite number
  // of dB (or beyond +-400 dB), a negative clip count or a time outside the
  // years 1970 to 9999.
  Result<std::vector<HistoryRow>> ReadSeconds() const;

 private:
  HistoryReader(sqlite::Database db, std::filesystem::path path)
      : db_(std::move(db)), path_(std::move(path)) {}
  std::string Refusal(const std::string& why) const;

  sqlite::Database db_;
  std::filesystem::path path_;
  HistoryRunInfo info_;
  std::map<std::string, std::string> keys_;
};

}  // namespace sv::history
