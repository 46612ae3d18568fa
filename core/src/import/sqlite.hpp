#pragma once

// Other programs' SQLite bases, read without ever being written or locked by us beyond a backup's read: a
// private snapshot is made with SQLite's online backup into the import's scratch folder, and only the
// snapshot is opened. Every SQLite failure here is `Io` with a text that begins "SQLite: ".
//
//   if (auto made = sqlite::snapshot(their_base, scratch / "copy.sqlite"); !made) ...  // Busy → InUse
//   auto base = sqlite::Database::open(scratch / "copy.sqlite", /*read_only=*/true);

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json/import_problem.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::import::sqlite {

struct SnapshotProblem {
  enum class Kind {
    // Its writer kept it locked beyond the waits, or it must first be recovered by a writer.
    Busy,
    // Not a base, damaged, or refused.
    Unreadable,
    // The snapshot could not be made: SQLite's text.
    Failed,
  };
  Kind kind = Kind::Unreadable;
  std::string message;

  // What a reader reports: `InUse`, `DamagedStructure`, or `Io` "SQLite: <text>".
  ImportProblem problem() const;
};

// The whole base at `source`, copied into `target` with a 30-second wait for its writer, three times.
std::expected<void, SnapshotProblem> snapshot(const std::filesystem::path& source,
                                              const std::filesystem::path& target);

// `Io` with "SQLite: " and the text.
ImportProblem store_error(std::string_view text);

// A table or column name as an SQL identifier, quoted whatever it holds: names read from another program's
// files are formatted into statements only this way.
std::string identifier(std::string_view name);

// A value read from any column; blobs read as null, texts end at their first NUL and are made valid UTF-8.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;
SqlValue value_of(sqlite3_value* value);

// One connection, used by one thread at a time: a 2-second busy timeout, foreign keys off.
class Database {
 public:
  static std::expected<Database, ImportProblem> open(const std::filesystem::path& path, bool read_only);

  Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Database& operator=(Database&& other) noexcept;
  ~Database();

  // The table's column names in lower case, in column order; empty for a table that does not exist.
  std::expected<platform_text::KeyedSet<>, ImportProblem> columns(std::string_view table) const;
  // One or more statements separated by ";".
  std::expected<void, ImportProblem> execute(const std::string& statements) const;
  // The rows of a statement whose parameters are bound in order.
  std::expected<std::vector<std::vector<SqlValue>>, ImportProblem> rows(
      const std::string& statement, const std::vector<SqlValue>& parameters = {}) const;

  sqlite3* handle() const { return db_; }

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  ImportProblem failure() const;

  sqlite3* db_ = nullptr;
};

}  // namespace quillex::import::sqlite
