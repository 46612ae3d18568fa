// The smart-list filter on the demo collection of 10,000, 100,000 and 300,000 cards, as a list's content
// reads it: the cards of the measurement run's list (of the family "Livre", "Genres" has "Policier" and
// "Année" from 1980), then (columns 1) the cells of the columns a table of the family shows for them, its
// default columns and its thumbnail. Beside it, its floor: the same cards as one hand-written statement,
// then the same cells of the cards found, with bare prepared statements in one read transaction.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bare_sqlite.hpp"
#include "demo_base.hpp"
#include "foundation/peak_memory.hpp"
#include "store/lists_queries.hpp"

namespace smart_list_bench {
namespace {

using namespace quillex::bench;
using quillex::model::schema::Field;
using quillex::store::CollectionStore;

constexpr const char* today = "2026-05-01";

void BM_SmartListFilter(benchmark::State& state) {
  const Demo& d = demo(state.range(0));
  auto store = CollectionStore::open(d.path, false);
  if (!store || !store->read_numbers()) std::abort();
  std::vector<const Field*> columns;
  for (const Field& field : d.shown) columns.push_back(&field);
  const PeakMemory memory;
  std::size_t found = 0;
  for (auto _ : state) {
    auto cards = quillex::model::lists::cards_of(*store, d.list, today);
    if (!cards) {
      state.SkipWithError(cards.error().message.c_str());
      break;
    }
    found = cards->size();
    if (state.range(1) == 0) continue;
    quillex::model::schema::RowOptions options;
    options.cards = std::move(*cards);
    auto rows = quillex::model::schema::rows_asked(*store, d.family, columns, options);
    if (!rows || rows->size() != found) {
      state.SkipWithError("rows are missing");
      break;
    }
    benchmark::DoNotOptimize(rows);
  }
  memory.report(state);
  state.counters["found"] = static_cast<double>(found);
  note_load(state);
}
BENCHMARK(BM_SmartListFilter)
    ->ArgsProduct({{10'000, 100'000, 300'000}, {0, 1}})
    ->ArgNames({"cards", "columns"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The list's cards as one statement, their ids with them, then the cells of the shown columns of those cards
// through the keys of `val` and `item`, every column read once: their numbers put in a temporary table, one
// statement for the shown values and one for each shown field of elements over it (a fifth faster than a
// statement for each card, at 100,000 and 300,000 cards).
void BM_SmartListFilterFloor(benchmark::State& state) {
  const Demo& d = demo(state.range(0));
  sqlite3* db = open_bare(d.path);
  std::size_t found = 0;
  {
    Statement conditions(db,
                         "SELECT i.card, u.uuid FROM item i JOIN card c ON c.n = i.card "
                         "JOIN uuid u ON u.n = i.card WHERE i.field = ?2 AND i.text = 'Policier' "
                         "AND c.family = ?1 AND c.trashed IS NULL AND EXISTS (SELECT 1 FROM val v "
                         "WHERE v.card = i.card AND v.field = ?3 AND v.v >= 1980) ORDER BY i.card");
    std::string in;
    for (std::size_t k = 0; k < d.shown_values.size(); ++k)
      in += k == 0 ? "?1" : ", ?" + std::to_string(k + 1);
    check(sqlite3_exec(db, "CREATE TEMP TABLE found (n INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr), db);
    Statement put(db, "INSERT INTO temp.found (n) VALUES (?)");
    Statement values(db,
                     "SELECT v.card, v.field, v.v, v.j FROM temp.found c CROSS JOIN val v ON v.card = c.n "
                     "AND v.field IN (" +
                         in + ")");
    Statement items(db,
                    "SELECT c.n, i.text, i.rank FROM temp.found c CROSS JOIN item i ON i.card = c.n AND "
                    "i.field = ?");
    std::vector<std::int64_t> cards;
    for (auto _ : state) {
      cards.clear();
      std::int64_t sum = 0;
      check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
      sqlite3_bind_int64(conditions.s, 1, d.family_n);
      sqlite3_bind_int64(conditions.s, 2, d.genres_n);
      sqlite3_bind_int64(conditions.s, 3, d.year_n);
      while (sqlite3_step(conditions.s) == SQLITE_ROW) {
        cards.push_back(sqlite3_column_int64(conditions.s, 0));
        sum += sqlite3_column_bytes(conditions.s, 1);
      }
      sqlite3_reset(conditions.s);
      if (state.range(1) == 1) {
        check(sqlite3_exec(db, "DELETE FROM temp.found", nullptr, nullptr, nullptr), db);
        for (std::int64_t card : cards) {
          sqlite3_bind_int64(put.s, 1, card);
          put.step();
        }
        for (std::size_t k = 0; k < d.shown_values.size(); ++k)
          sqlite3_bind_int64(values.s, static_cast<int>(k + 1), d.shown_values[k]);
        sum += values.sum_rows();
        for (std::int64_t field : d.shown_items) {
          sqlite3_bind_int64(items.s, 1, field);
          sum += items.sum_rows();
        }
      }
      check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
      found = cards.size();
      benchmark::DoNotOptimize(sum);
    }
  }
  sqlite3_close(db);
  state.counters["found"] = static_cast<double>(found);
  note_load(state);
}
BENCHMARK(BM_SmartListFilterFloor)
    ->ArgsProduct({{10'000, 100'000, 300'000}, {0, 1}})
    ->ArgNames({"cards", "columns"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace smart_list_bench
