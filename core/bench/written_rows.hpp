#pragma once

// The floor of a bulk write of lines: the rows that the store wrote into a base, read back and written again
// into the same tables with SQLite alone (the same schema, the same rows, prepared statements, one
// transaction), on a connection set up as the store sets up its own. Held packed, a few bytes a cell.
//
//   auto rows = WrittenRows::read(written_base, 0);    // every row; or those after a base's last number
//   rows.write_into(empty_base);                        // timed: the floor

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bare_sqlite.hpp"
#include "store/sqlite.hpp"

namespace quillex::bench {

class WrittenRows {
 public:
  // The rows of the base at `path` that name no number up to `after` (0: every row): the numbers given
  // after it, the lines kept whole, tombstones and devices only when `after` is 0, and the card, value,
  // element and member rows of the cards numbered after it.
  static WrittenRows read(const std::string& path, std::int64_t after) {
    WrittenRows rows;
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    const std::string later = std::to_string(after);
    for (std::size_t t = 0; t < tables.size(); ++t) {
      const Table& table = tables[t];
      const bool whole_base = table.card_column.empty();
      if (whole_base && table.name != std::string_view("uuid") && after != 0) continue;
      std::string sql = std::string("SELECT * FROM ") + table.name;
      if (table.name == std::string_view("uuid")) sql += " WHERE n > " + later;
      if (!whole_base) sql += " WHERE " + std::string(table.card_column) + " > " + later;
      sql += std::string(" ORDER BY ") + table.order;
      Statement read(db, sql);
      Packed& packed = rows.tables_[t];
      while (sqlite3_step(read.s) == SQLITE_ROW) packed.add(read.s);
      sqlite3_reset(read.s);
    }
    sqlite3_close(db);
    return rows;
  }

  std::size_t row_count() const {
    std::size_t count = 0;
    for (const Packed& packed : tables_) count += packed.rows.size();
    return count;
  }

  // Writes the rows into the base at `path`, which holds the schema, in one transaction, in the order the
  // store writes lines: the devices and the lines kept whole first, then card after card its card row, its
  // values and its elements, each number entered just before the first row that names it, then the list
  // members and the tombstones. With `checkpoint`, the WAL is written into the base file at the end, as an
  // import ends.
  void write_into(const std::string& path, bool checkpoint) const {
    sqlite3* db = open_bare(path);
    // The page cache that the store's write transactions have, and its WAL's checkpoints.
    sqlite3_wal_autocheckpoint(db, store::sqlite::Database::checkpoint_pages);
    const std::string cache =
        "PRAGMA cache_size = -" + std::to_string(store::sqlite::Database::writing_cache_kib);
    check(sqlite3_exec(db, cache.c_str(), nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    {
      std::array<std::unique_ptr<Statement>, tables.size()> inserts;
      for (std::size_t t = 0; t < tables.size(); ++t) {
        if (tables_[t].rows.empty()) continue;
        inserts[t] =
            std::make_unique<Statement>(db, std::string("INSERT INTO ") + tables[t].name + " VALUES (" +
                                                placeholders(tables_[t].columns) + ")");
      }
      const auto put_all = [&](std::size_t t) {
        for (std::size_t r = 0; r < tables_[t].rows.size(); ++r) tables_[t].bind(r, *inserts[t]);
      };
      put_all(device);
      put_all(line);
      // The numbers, entered as the rows of the cards come to name them.
      const Packed& numbers = tables_[uuid];
      std::size_t numbered = 0;
      const auto number_up_to = [&](std::int64_t n) {
        while (numbered < numbers.rows.size() && numbers.integer(numbered, 0) <= n)
          numbers.bind(numbered++, *inserts[uuid]);
      };
      std::size_t value = 0;
      std::size_t element = 0;
      const Packed& cards = tables_[card];
      const Packed& values = tables_[val];
      const Packed& elements = tables_[item];
      for (std::size_t c = 0; c < cards.rows.size(); ++c) {
        const std::int64_t n = cards.integer(c, 0);
        number_up_to(std::max(n, cards.integer(c, 1)));
        cards.bind(c, *inserts[card]);
        for (; value < values.rows.size() && values.integer(value, 0) == n; ++value) {
          number_up_to(values.integer(value, 1));
          values.bind(value, *inserts[val]);
        }
        for (; element < elements.rows.size() && elements.integer(element, 0) == n; ++element) {
          number_up_to(elements.integer(element, 1));
          elements.bind(element, *inserts[item]);
        }
      }
      // Values and elements of cards without a card row, then whatever is left.
      for (; value < values.rows.size(); ++value) {
        number_up_to(std::max(values.integer(value, 0), values.integer(value, 1)));
        values.bind(value, *inserts[val]);
      }
      for (; element < elements.rows.size(); ++element) {
        number_up_to(std::max(elements.integer(element, 0), elements.integer(element, 1)));
        elements.bind(element, *inserts[item]);
      }
      number_up_to(INT64_MAX);
      put_all(member);
      put_all(tombstone);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    if (checkpoint)
      check(sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), db);
    sqlite3_close(db);
  }

 private:
  struct Table {
    const char* name;
    // The column naming the card whose row it is; empty for a table of the whole base.
    std::string_view card_column;
    const char* order;
  };
  enum : std::size_t { uuid, device, line, card, val, item, member, tombstone };
  static constexpr std::array<Table, 8> tables = {{
      {"uuid", "", "n"},
      {"device", "", "n"},
      {"line", "", "tbl, id"},
      {"card", "n", "n"},
      {"val", "card", "card, field"},
      {"item", "card", "card, field, fp"},
      {"member", "card", "list, card"},
      {"tombstone", "", "tbl, id"},
  }};

  static std::string placeholders(int n) {
    std::string list;
    for (int i = 0; i < n; ++i) list += i == 0 ? "?" : ", ?";
    return list;
  }

  // One table's rows: each cell a kind byte and its bytes, rows one after another.
  struct Packed {
    int columns = 0;
    std::string bytes;
    std::vector<std::size_t> rows;

    void add(sqlite3_stmt* row) {
      columns = sqlite3_column_count(row);
      rows.push_back(bytes.size());
      for (int c = 0; c < columns; ++c) {
        const int kind = sqlite3_column_type(row, c);
        bytes += static_cast<char>(kind);
        if (kind == SQLITE_INTEGER) {
          append(sqlite3_column_int64(row, c));
        } else if (kind == SQLITE_FLOAT) {
          append(sqlite3_column_double(row, c));
        } else if (kind == SQLITE_TEXT || kind == SQLITE_BLOB) {
          const auto size = static_cast<std::uint32_t>(sqlite3_column_bytes(row, c));
          append(size);
          const void* data = kind == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(row, c))
                                                 : sqlite3_column_blob(row, c);
          bytes.append(static_cast<const char*>(data), size);
        }
      }
    }
    template <class T>
    void append(T value) {
      char raw[sizeof(T)];
      std::memcpy(raw, &value, sizeof(T));
      bytes.append(raw, sizeof(T));
    }
    template <class T>
    T take(std::size_t& at) const {
      T value;
      std::memcpy(&value, bytes.data() + at, sizeof(T));
      at += sizeof(T);
      return value;
    }
    // The integer of the row's column (a column before it holds no text).
    std::int64_t integer(std::size_t r, int column) const {
      std::size_t at = rows[r];
      for (int c = 0; c < column; ++c) skip(at);
      return bytes[at] == SQLITE_INTEGER ? (++at, take<std::int64_t>(at)) : 0;
    }
    void skip(std::size_t& at) const {
      const int kind = bytes[at++];
      if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT) at += 8;
      if (kind == SQLITE_TEXT || kind == SQLITE_BLOB) at += take<std::uint32_t>(at);
    }
    // Binds the row's cells to the insert and runs it.
    void bind(std::size_t r, Statement& insert) const {
      std::size_t at = rows[r];
      for (int c = 1; c <= columns; ++c) {
        const int kind = bytes[at++];
        if (kind == SQLITE_INTEGER) {
          sqlite3_bind_int64(insert.s, c, take<std::int64_t>(at));
        } else if (kind == SQLITE_FLOAT) {
          sqlite3_bind_double(insert.s, c, take<double>(at));
        } else if (kind == SQLITE_TEXT || kind == SQLITE_BLOB) {
          const auto size = take<std::uint32_t>(at);
          if (kind == SQLITE_TEXT)
            sqlite3_bind_text(insert.s, c, bytes.data() + at, static_cast<int>(size), SQLITE_STATIC);
          else
            sqlite3_bind_blob(insert.s, c, bytes.data() + at, static_cast<int>(size), SQLITE_STATIC);
          at += size;
        } else {
          sqlite3_bind_null(insert.s, c);
        }
      }
      insert.step();
    }
  };

  std::array<Packed, tables.size()> tables_;
};

}  // namespace quillex::bench
