#pragma once

// Other programs' SQLite bases, read through the store's wrapper without ever being written or locked by us
// beyond a backup's read: a private snapshot is made with SQLite's online backup into the import's scratch
// folder, and only the snapshot is opened. Every SQLite failure here is `Io` with a text that begins
// "SQLite: ".
//
//   if (auto made = sqlite::snapshot(their_base, scratch / "copy.sqlite"); !made) ...  // Busy → InUse
//   auto base = sqlite::open(scratch / "copy.sqlite", sqlite::Database::Opening::read_only);

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/import_problem.hpp"
#include "platform_text/keyed.hpp"
#include "store/sqlite.hpp"

namespace quillex::import::sqlite {

using Database = store::sqlite::Database;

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

// A value read from any column; blobs read as null, texts end at their first NUL and are made valid UTF-8,
// a real is kept as stored (an infinity too).
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;
SqlValue value_of(const store::sqlite::RowView& row, int column);

// A connection with a 2-second busy wait and foreign keys off; read-write only for a private copy.
std::expected<Database, ImportProblem> open(const std::filesystem::path& path, Database::Opening opening);

// The table's column names in lower case, in column order; empty for a table that does not exist.
std::expected<platform_text::KeyedSet<>, ImportProblem> columns(Database& base, std::string_view table);
// One or more statements separated by ";".
std::expected<void, ImportProblem> execute(Database& base, const std::string& statements);
// The rows of one statement whose parameters are bound in order.
std::expected<std::vector<std::vector<SqlValue>>, ImportProblem> rows(
    Database& base, const std::string& statement, const std::vector<SqlValue>& parameters = {});

}  // namespace quillex::import::sqlite
