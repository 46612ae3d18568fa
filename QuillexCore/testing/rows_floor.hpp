#pragma once

// The floor of a family's rows, shared by the core's and the window's benchmarks: the statements the rows
// rest on run with bare prepared statements, every column of every row read once. The family's cards, then
// its values and its elements over the range of their numbers, as the store reads a family whose cards are
// numbered one after another.

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>

#include "QuillexCore/testing/bare_sqlite.hpp"

namespace quillex::bench {

class RowsFloor {
 public:
  // Over a base of one family, on a bare connection of the caller's; the family and the range of its cards'
  // numbers are found here, outside what is timed.
  explicit RowsFloor(sqlite3* db)
      : of_family_(db, "SELECT n, created FROM card WHERE family = ? AND trashed IS NULL"),
        values_(db, "SELECT card, field, v, j FROM val WHERE card BETWEEN ? AND ?"),
        items_(db, "SELECT card, field, text, rank FROM item WHERE card BETWEEN ? AND ?") {
    Statement range(db, "SELECT family, min(n), max(n) FROM card WHERE trashed IS NULL");
    if (sqlite3_step(range.s) != SQLITE_ROW) std::abort();
    family_ = sqlite3_column_int64(range.s, 0);
    first_ = sqlite3_column_int64(range.s, 1);
    last_ = sqlite3_column_int64(range.s, 2);
    sqlite3_reset(range.s);
  }

  // Reads every row once; answers a sum of what was read, for the caller to keep from the optimiser.
  std::int64_t read() {
    sqlite3_bind_int64(of_family_.s, 1, family_);
    std::int64_t sum = of_family_.sum_rows();
    for (Statement* range : {&values_, &items_}) {
      sqlite3_bind_int64(range->s, 1, first_);
      sqlite3_bind_int64(range->s, 2, last_);
      sum += range->sum_rows();
    }
    return sum;
  }

 private:
  Statement of_family_;
  Statement values_;
  Statement items_;
  std::int64_t family_ = 0;
  std::int64_t first_ = 0;
  std::int64_t last_ = 0;
};

}  // namespace quillex::bench
