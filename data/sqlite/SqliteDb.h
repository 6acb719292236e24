#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sv::sqlite {

enum class OpenMode { ReadOnly, ReadWrite, Create };

class Database;

// One prepared statement. Parameters are numbered from 1, columns from 0, as
// SQLite counts them. Text is UTF-8.
class Statement {
 public:
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;
  ~Statement();

  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, int value) { return Bind(index, std::int64_t{value}); }
  Statement& Bind(int index, double value);
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
  Statement& BindNull(int index);
  // An empty optional binds NULL.
  Statement& Bind(int index, std::optional<double> value);

  // Advances to the next row: true with a row, false when done; a failure
  // names the database file and SQLite's reason.
  Result<bool> Step();
  // Runs a statement that returns no rows to its end.
  Status Run();
  // Clears the row position and the bound values for the next use.
  void Reset();

  int ColumnCount() const;
  bool IsNull(int column) const;
  std::int64_t Int64(int column) const;
  double Double(int column) const;
  std::optional<double> OptionalDouble(int column) const;
  std::string Text(int column) const;

 private:
  friend class Database;
  Statement(sqlite3_stmt* stmt, std::string path) : stmt_(stmt), path_(std::move(path)) {}
  std::string Error() const;
  sqlite3_stmt* stmt_ = nullptr;
  std::string path_;
};

// An open database file; closed when destroyed.
class Database {
 public:
  // Opens (or, with Create, creates) the file. A file that is not an SQLite
  // database fails here or at the first statement, naming the file.
  static Result<Database> Open(const std::string& path, OpenMode mode);

  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;
  ~Database();

  Status Exec(const std::string& sql);
  Result<Statement> Prepare(const std::string& sql) const;
  // Waits up to this long for another connection's lock instead of failing
  // at once.
  void SetBusyTimeout(int milliseconds);

  std::int64_t Changes() const;
  const std::string& Path() const { return path_; }
  // "<file>: <SQLite's message>"
  std::string Error() const;
  sqlite3* Handle() const { return db_; }

 private:
  Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  sqlite3* db_ = nullptr;
  std::string path_;
};

// Begins a transaction at construction and rolls it back at destruction
// unless Commit() succeeded.
class Transaction {
 public:
  explicit Transaction(Database& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  // Whether BEGIN succeeded; a failed begin makes Commit fail too.
  const Status& Begun() const { return begun_; }
  Status Commit();

 private:
  Database& db_;
  Status begun_;
  bool done_ = false;
};

}  // namespace sv::sqlite
