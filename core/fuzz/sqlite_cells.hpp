#pragma once

// Fuzz bytes as the cells of another program's SQLite file: the input is cut at each 0x1F byte, and each
// piece's first byte picks the SQL type of the cell the rest of it becomes (null, integer, real, text or
// blob), so that a reader meets every type in every column. The cut starts over when the input runs out.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace quillex::fuzzing {

class SqliteCells {
 public:
  explicit SqliteCells(std::string_view bytes) : bytes_(bytes) {}

  void bind(sqlite3_stmt* statement, int at) {
    const std::size_t end = std::min(bytes_.find('\x1f', from_), bytes_.size());
    const std::string_view piece = bytes_.substr(from_, end - from_);
    from_ = end < bytes_.size() ? end + 1 : 0;
    const std::string_view rest = piece.empty() ? piece : piece.substr(1);
    switch (piece.empty() ? 0 : piece[0] % 5) {
      case 0:
        sqlite3_bind_null(statement, at);
        break;
      case 1: {
        std::int64_t whole = 0;
        std::memcpy(&whole, rest.data(), std::min(rest.size(), sizeof whole));
        sqlite3_bind_int64(statement, at, rest.size() < 3 ? whole % 8 : whole);
        break;
      }
      case 2: {
        double real = 0;
        std::memcpy(&real, rest.data(), std::min(rest.size(), sizeof real));
        sqlite3_bind_double(statement, at, real);
        break;
      }
      case 3:
        sqlite3_bind_text(statement, at, rest.data(), static_cast<int>(rest.size()), SQLITE_TRANSIENT);
        break;
      default:
        sqlite3_bind_blob(statement, at, rest.data(), static_cast<int>(rest.size()), SQLITE_TRANSIENT);
    }
  }

  // One row by the statement, its `count` parameters the next cells.
  void insert(sqlite3* db, const char* sql, int count) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    for (int i = 1; i <= count; ++i) bind(statement, i);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
  }

 private:
  std::string_view bytes_;
  std::size_t from_ = 0;
};

// An INSERT statement and the number of its parameters.
struct Insert {
  const char* sql;
  int count;
};

// A new SQLite file at `path` made by the schema, then `rounds` times one row by each insert, its cells cut
// from the bytes. The file is written once and read at once: nothing reaches the disk, and one transaction
// keeps an input from costing a commit per row.
inline void fill_file(const char* path, const char* schema, std::span<const Insert> inserts, int rounds,
                      std::string_view bytes) {
  sqlite3* db = nullptr;
  sqlite3_open(path, &db);
  sqlite3_exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
  SqliteCells cells(bytes);
  for (int round = 0; round < rounds; ++round) {
    for (const Insert& insert : inserts) cells.insert(db, insert.sql, insert.count);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace quillex::fuzzing
