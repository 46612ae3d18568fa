#pragma once

// Bare SQLite for the floors the benchmarks of the core and of the window are measured against.

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quillex::bench {

inline void check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

struct Statement {
  Statement(sqlite3* db, const char* sql) : db(db) {
    check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
  }
  Statement(sqlite3* db, const std::string& sql) : Statement(db, sql.c_str()) {}
  ~Statement() { sqlite3_finalize(s); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  void step() {
    check(sqlite3_step(s), db);
    sqlite3_reset(s);
  }
  // Every column of every row, each read once.
  std::int64_t sum_rows() {
    std::int64_t sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int c = 0, n = sqlite3_column_count(s); c < n; ++c) {
        switch (sqlite3_column_type(s, c)) {
          case SQLITE_INTEGER:
            sum += sqlite3_column_int64(s, c);
            break;
          case SQLITE_FLOAT:
            sum += static_cast<std::int64_t>(sqlite3_column_double(s, c));
            break;
          case SQLITE_TEXT:
            sum += reinterpret_cast<const char*>(sqlite3_column_text(s, c))[0];
            sum += sqlite3_column_bytes(s, c);
            break;
          default:
            break;
        }
      }
    }
    sqlite3_reset(s);
    return sum;
  }
  sqlite3* db;
  sqlite3_stmt* s = nullptr;
};

// A bare connection set up as the store sets up its own.
inline sqlite3* open_bare(const std::string& path) {
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db);
  sqlite3_busy_timeout(db, 2000);
  check(sqlite3_exec(db,
                     "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA fullfsync = ON; "
                     "PRAGMA foreign_keys = OFF",
                     nullptr, nullptr, nullptr),
        db);
  return db;
}

}  // namespace quillex::bench
