#pragma once

// The floor of the measurement run's smart list ("Genres" has "Policier" and "Année" from 1980, of one
// family) on a bare SQLite connection. The list's cards alone: one hand-written statement, their ids with
// them. With the cells of the shown columns: what a bare connection needs at least, each page the result
// needs read once. The cards with the tag through the index of `item`, then each one's values in one walk
// of its rows in `val` (a seek for each card rather than for each field) that decides the year there and
// keeps the shown values of the cards it leaves; then the card rows and ids of those, and their elements of
// each shown field of elements, through the keys of each table. The core's benchmark of the list and the
// window's benchmark of its filter step both stand beside it.
//
//   sqlite3* db = open_bare(path);
//   SmartListFloor floor(db, {family, genres, year, shown_values, shown_items});
//   const std::size_t found = floor.read(true);   // then sqlite3_close(db) once the floor is gone

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "QuillexCore/testing/bare_sqlite.hpp"

namespace quillex::bench {

class SmartListFloor {
 public:
  // The numbers the statements name: of the family, of the two fields of the conditions, of the shown
  // fields of values and of elements, and the range of card numbers whose cards are read.
  struct Numbers {
    std::int64_t family = -1, genres = -1, year = -1;
    std::vector<std::int64_t> shown_values, shown_items;
    std::int64_t first_card = std::numeric_limits<std::int64_t>::min(),
                 last_card = std::numeric_limits<std::int64_t>::max();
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
        "AND i.card BETWEEN ?4 AND ?5 AND c.family = ?1 AND c.trashed IS NULL AND EXISTS (SELECT 1 FROM val "
        "v "
        "WHERE v.card = i.card AND v.field = ?3 AND v.v >= 1980) ORDER BY i.card");
    check(sqlite3_exec(db,
                       "CREATE TEMP TABLE IF NOT EXISTS tagged (n INTEGER PRIMARY KEY); "
                       "CREATE TEMP TABLE IF NOT EXISTS found (n INTEGER PRIMARY KEY)",
                       nullptr, nullptr, nullptr),
          db);
    tagged_ = std::make_unique<Statement>(
        db,
        "INSERT INTO temp.tagged (n) SELECT card FROM item WHERE field = ?1 AND text = 'Policier' "
        "AND card BETWEEN ?2 AND ?3");
    values_ = std::make_unique<Statement>(
        db, "SELECT v.card, v.field, v.v, v.j FROM temp.tagged t CROSS JOIN val v ON v.card = t.n");
    put_ = std::make_unique<Statement>(db, "INSERT INTO temp.found (n) VALUES (?)");
    cards_of_ = std::make_unique<Statement>(
        db,
        "SELECT c.n, u.uuid FROM temp.found f CROSS JOIN card c ON c.n = f.n CROSS JOIN uuid u ON u.n = c.n "
        "WHERE c.family = ? AND c.trashed IS NULL");
    items_ = std::make_unique<Statement>(
        db, "SELECT c.n, i.text, i.rank FROM temp.found c CROSS JOIN item i ON i.card = c.n AND i.field = ?");
  }

  // One read in one read transaction: the cards found and their ids, with `columns` their cells. The number
  // of cards found.
  std::size_t read(bool columns) {
    cards_.clear();
    std::int64_t sum = 0;
    check(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), db_);
    if (columns) {
      sum += read_cells();
    } else {
      sqlite3_bind_int64(conditions_->s, 1, numbers_.family);
      sqlite3_bind_int64(conditions_->s, 2, numbers_.genres);
      sqlite3_bind_int64(conditions_->s, 3, numbers_.year);
      sqlite3_bind_int64(conditions_->s, 4, numbers_.first_card);
      sqlite3_bind_int64(conditions_->s, 5, numbers_.last_card);
      while (sqlite3_step(conditions_->s) == SQLITE_ROW) {
        cards_.push_back(sqlite3_column_int64(conditions_->s, 0));
        sum += sqlite3_column_bytes(conditions_->s, 1);
      }
      sqlite3_reset(conditions_->s);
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
  // The tagged cards' values walked card by card, the year decided on them; the cards it leaves, of the
  // family out of the trash, with their ids; then their elements.
  std::int64_t read_cells() {
    std::int64_t sum = 0;
    check(sqlite3_exec(db_, "DELETE FROM temp.tagged; DELETE FROM temp.found", nullptr, nullptr, nullptr),
          db_);
    sqlite3_bind_int64(tagged_->s, 1, numbers_.genres);
    sqlite3_bind_int64(tagged_->s, 2, numbers_.first_card);
    sqlite3_bind_int64(tagged_->s, 3, numbers_.last_card);
    tagged_->step();
    std::vector<std::int64_t> passed;
    std::int64_t card = -1, held = 0;
    bool year = false;
    const auto close = [&] {
      if (card >= 0 && year) {
        passed.push_back(card);
        sum += held;
      }
      held = 0;
      year = false;
    };
    sqlite3_stmt* s = values_->s;
    while (sqlite3_step(s) == SQLITE_ROW) {
      const std::int64_t n = sqlite3_column_int64(s, 0), field = sqlite3_column_int64(s, 1);
      if (n != card) {
        close();
        card = n;
      }
      const int type = sqlite3_column_type(s, 2);
      if (field == numbers_.year)
        year = (type == SQLITE_INTEGER || type == SQLITE_FLOAT) && sqlite3_column_double(s, 2) >= 1980;
      for (const std::int64_t shown : numbers_.shown_values) {
        if (shown != field) continue;
        held += type == SQLITE_TEXT ? sqlite3_column_bytes(s, 2) : sqlite3_column_int64(s, 2);
        held += sqlite3_column_int64(s, 3);
      }
    }
    sqlite3_reset(s);
    close();
    for (const std::int64_t n : passed) {
      sqlite3_bind_int64(put_->s, 1, n);
      put_->step();
    }
    sqlite3_bind_int64(cards_of_->s, 1, numbers_.family);
    while (sqlite3_step(cards_of_->s) == SQLITE_ROW) {
      cards_.push_back(sqlite3_column_int64(cards_of_->s, 0));
      sum += sqlite3_column_bytes(cards_of_->s, 1);
    }
    sqlite3_reset(cards_of_->s);
    for (const std::int64_t field : numbers_.shown_items) {
      sqlite3_bind_int64(items_->s, 1, field);
      sum += items_->sum_rows();
    }
    return sum;
  }

  std::unique_ptr<Statement> conditions_, tagged_, values_, put_, cards_of_, items_;
  std::vector<std::int64_t> cards_;
  std::int64_t sum_ = 0;
};

}  // namespace quillex::bench
