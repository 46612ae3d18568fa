#pragma once

// The floor of a road that reads every card of a base: the rows it reads, read with bare statements on two
// connections at once, each in a read transaction of its own. The whole tables asked for are shared out
// between the two, the first to the first connection, the next to the second, and so on; the values and the
// elements are read by halves of the cards' numbers, the lower half on the first connection.

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "QuillexCore/testing/bare_sqlite.hpp"

namespace quillex::bench {

class BareRowsOnTwoConnections {
 public:
  BareRowsOnTwoConnections(const std::string& base, std::vector<std::string> whole_tables)
      : dbs_{open_bare(base), open_bare(base)}, whole_tables_(std::move(whole_tables)) {
    Statement range(dbs_[0], "SELECT min(n), max(n) FROM card");
    if (sqlite3_step(range.s) != SQLITE_ROW) std::abort();
    middle_ = (sqlite3_column_int64(range.s, 0) + sqlite3_column_int64(range.s, 1)) / 2;
    sqlite3_reset(range.s);
  }
  ~BareRowsOnTwoConnections() {
    for (sqlite3* db : dbs_) sqlite3_close(db);
  }
  BareRowsOnTwoConnections(const BareRowsOnTwoConnections&) = delete;
  BareRowsOnTwoConnections& operator=(const BareRowsOnTwoConnections&) = delete;

  // Every row once; a sum of what was read, for the caller to keep from the optimiser.
  std::int64_t read() {
    std::int64_t sums[2] = {0, 0};
    std::thread upper([&] { sums[1] = read_on(1); });
    sums[0] = read_on(0);
    upper.join();
    return sums[0] + sums[1];
  }

 private:
  std::int64_t read_on(std::size_t k) {
    sqlite3* db = dbs_[k];
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    std::int64_t sum = 0;
    for (std::size_t t = k; t < whole_tables_.size(); t += 2)
      sum += Statement(db, whole_tables_[t]).sum_rows();
    const std::string half = k == 0 ? " WHERE card <= ?" : " WHERE card > ?";
    for (const char* rows_of :
         {"SELECT card, field, v, j FROM val", "SELECT card, field, text, rank FROM item"}) {
      Statement rows(db, rows_of + half);
      sqlite3_bind_int64(rows.s, 1, middle_);
      sum += rows.sum_rows();
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    return sum;
  }

  sqlite3* dbs_[2];
  std::vector<std::string> whole_tables_;
  std::int64_t middle_ = 0;
};

}  // namespace quillex::bench
