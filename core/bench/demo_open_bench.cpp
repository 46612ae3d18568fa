// Opening the demo collection of 10,000, 100,000 and 300,000 cards as a window lists it: the core's
// collection base opened and the rows of the family's cards read with the cells of the columns a table of the
// family shows (its seven default columns, one of them the tags of "Auteurs", and its thumbnail), of a family
// that holds 30 fields. Beside it, its floor: the cards' ids and creation dates, then the cells of the same
// columns, each field's values through the index of its field and each tags field's elements through the key
// of its cards, by bare statements on one connection.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bare_sqlite.hpp"
#include "base/collection_base.hpp"
#include "demo_base.hpp"
#include "foundation/peak_memory.hpp"

namespace demo_open_bench {
namespace {

using namespace quillex::bench;

void BM_DemoOpenAndList(benchmark::State& state) {
  const Demo& d = demo(state.range(0));
  std::vector<std::optional<std::string>> columns;
  for (const auto& field : d.shown) columns.emplace_back(field.id);
  const PeakMemory memory;
  for (auto _ : state) {
    auto base = quillex::base::CollectionBase::open(d.path, false);
    if (!base) std::abort();
    auto rows = (*base)->rows(d.family, columns, std::nullopt, false);
    if (!rows || rows->size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("rows are missing");
      break;
    }
    benchmark::DoNotOptimize(rows->data());
  }
  memory.report(state);
  note_load(state);
}
BENCHMARK(BM_DemoOpenAndList)->Apply(demo_sizes);

void BM_DemoOpenAndListFloor(benchmark::State& state) {
  const Demo& d = demo(state.range(0));
  for (auto _ : state) {
    sqlite3* db = open_bare(d.path);
    std::int64_t sum = 0;
    {
      Statement cards(db,
                      "SELECT c.n, u.uuid, c.created FROM card c JOIN uuid u ON u.n = c.n "
                      "WHERE c.family = ? AND c.trashed IS NULL");
      Statement values(db, "SELECT card, v, j FROM val WHERE field = ?");
      Statement items(db,
                      "SELECT i.card, i.text, i.rank FROM card c CROSS JOIN item i ON i.card = c.n AND "
                      "i.field = ?2 WHERE c.family = ?1 AND c.trashed IS NULL");
      check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
      sqlite3_bind_int64(cards.s, 1, d.family_n);
      sum += cards.sum_rows();
      for (std::int64_t field : d.shown_values) {
        sqlite3_bind_int64(values.s, 1, field);
        sum += values.sum_rows();
      }
      for (std::int64_t field : d.shown_items) {
        sqlite3_bind_int64(items.s, 1, d.family_n);
        sqlite3_bind_int64(items.s, 2, field);
        sum += items.sum_rows();
      }
      check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
    sqlite3_close(db);
    benchmark::DoNotOptimize(sum);
  }
  note_load(state);
}
BENCHMARK(BM_DemoOpenAndListFloor)->Apply(demo_sizes);

}  // namespace
}  // namespace demo_open_bench
