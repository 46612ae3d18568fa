#pragma once

// The floor of the measurement run's smart list ("Genres" has "Policier" and "Année" from 1980, of one
// family) on a bare SQLite connection: the list's cards as one hand-written statement, their ids with them,
// then, when asked, the cells of the shown columns of those cards through the keys of `val` and `item`,
// every column read once: their numbers put in a temporary table, one statement for the shown values and
// one for each shown field of elements over it (a fifth faster than a statement for each card, at 100,000
// and 300,000 cards). The core's benchmark of the list and the window's benchmark of its filter step both
// stand beside it.
//
//   sqlite3* db = open_bare(path);
//   SmartListFloor floor(db, {family, genres, year, shown_values, shown_items});
//   const std::size_t found = floor.read(true);   // then sqlite3_close(db) once the floor is gone

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QuillexCore/testing/bare_sqlite.hpp"

namespace quillex::bench {

class SmartListFloor {
 public:
  // The numbers the statements name: of the family, of the two fields of the conditions, and of the shown
  // fields of values and of elements.
  struct Numbers {
    std::int64_t family = -1, genres = -1, year = -1;
    std::vector<std::int64_t> shown_values, shown_items;
  };

  // The number of an id in the base's numbering; -1 when it has none.
  static std::int64_t number_of(sqlite3* db, const std::string& id) {
    Statement find(db, "SELECT n FROM uuid WHERE uuid = ?");
    sqlite3_bind_text(find.s, 1, id.c_str(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    return sqlite3_step(find.s) == SQLITE_ROW ? sqlite3_column_int64(find.s, 0) : -1;
  }

  // Prepares the statements on the connection, which it does not own.
  SmartListFloor(sqlite3* db, Numbers numbers) : db_(db), numbers_(std::move(numbers)) {
    conditions_ = std::make_unique<Statement>(
        db,
        "SELECT i.card, u.uuid FROM item i JOIN card c ON c.n = i.card "
        "JOIN uuid u ON u.n = i.card WHERE i.field = ?2 AND i.text = 'Policier' "
        "AND c.family = ?1 AND c.trashed IS NULL AND EXISTS (SELECT 1 FROM val v "
        "WHERE v.card = i.card AND v.field = ?3 AND v.v >= 1980) ORDER BY i.card");
    std::string in;
    for (std::size_t k = 0; k < numbers_.shown_values.size(); ++k)
      in += k == 0 ? "?1" : ", ?" + std::to_string(k + 1);
    check(sqlite3_exec(db, "CREATE TEMP TABLE IF NOT EXISTS found (n INTEGER PRIMARY KEY)", nullptr, nullptr,
                       nullptr),
          db);
    put_ = std::make_unique<Statement>(db, "INSERT INTO temp.found (n) VALUES (?)");
    values_ = std::make_unique<Statement>(
        db,
        "SELECT v.card, v.field, v.v, v.j FROM temp.found c CROSS JOIN val v ON v.card = c.n "
        "AND v.field IN (" +
            (in.empty() ? std::string("NULL") : in) + ")");
    items_ = std::make_unique<Statement>(
        db, "SELECT c.n, i.text, i.rank FROM temp.found c CROSS JOIN item i ON i.card = c.n AND i.field = ?");
  }

  // One read in one read transaction: the cards found and their ids, then with `columns` their cells. The
  // number of cards found.
  std::size_t read(bool columns) {
    cards_.clear();
    std::int64_t sum = 0;
    check(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), db_);
    sqlite3_bind_int64(conditions_->s, 1, numbers_.family);
    sqlite3_bind_int64(conditions_->s, 2, numbers_.genres);
    sqlite3_bind_int64(conditions_->s, 3, numbers_.year);
    while (sqlite3_step(conditions_->s) == SQLITE_ROW) {
      cards_.push_back(sqlite3_column_int64(conditions_->s, 0));
      sum += sqlite3_column_bytes(conditions_->s, 1);
    }
    sqlite3_reset(conditions_->s);
    if (columns) {
      check(sqlite3_exec(db_, "DELETE FROM temp.found", nullptr, nullptr, nullptr), db_);
      for (std::int64_t card : cards_) {
        sqlite3_bind_int64(put_->s, 1, card);
        put_->step();
      }
      for (std::size_t k = 0; k < numbers_.shown_values.size(); ++k)
        sqlite3_bind_int64(values_->s, static_cast<int>(k + 1), numbers_.shown_values[k]);
      sum += values_->sum_rows();
      for (std::int64_t field : numbers_.shown_items) {
        sqlite3_bind_int64(items_->s, 1, field);
        sum += items_->sum_rows();
      }
    }
    check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_);
    sum_ += sum;
    return cards_.size();
  }

  // What the reads have read, so that no read is left out as unused.
  std::int64_t sum() const { return sum_; }

 private:
  sqlite3* db_;
  Numbers numbers_;
  std::unique_ptr<Statement> conditions_, put_, values_, items_;
  std::vector<std::int64_t> cards_;
  std::int64_t sum_ = 0;
};

}  // namespace quillex::bench
