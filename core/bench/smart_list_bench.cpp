// The smart-list filter on the demo collection of 10,000, 100,000 and 300,000 cards, as a list's content
// reads it: the cards of the measurement run's list (of the family "Livre", "Genres" has "Policier" and
// "Année" from 1980), or (columns 1) the rows of those cards with the cells of the columns a table of the
// family shows, its default columns and its thumbnail, the cards found where their rows are read. Beside it,
// its floor: the same cards as one hand-written statement, or the same cells of the same cards, each page
// read once, with bare prepared statements in one read transaction.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QuillexCore/testing/smart_list_floor.hpp"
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
  auto listed = quillex::model::lists::cards_of(*store, d.list, today);
  if (!listed) std::abort();
  const PeakMemory memory;
  std::size_t found = 0;
  for (auto _ : state) {
    if (state.range(1) == 0) {
      auto cards = quillex::model::lists::cards_of(*store, d.list, today);
      if (!cards) {
        state.SkipWithError(cards.error().message.c_str());
        break;
      }
      found = cards->size();
      continue;
    }
    // As a list's content reads its rows: the cards found where their rows are read.
    auto rows = quillex::model::lists::list_row_table(*store, d.list, today, d.family, columns, {});
    if (!rows || rows->size() != listed->size()) {
      state.SkipWithError("rows are missing");
      break;
    }
    found = rows->size();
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

// Its floor (QuillexCore/testing/smart_list_floor.hpp), on a bare connection kept from one read to the next.
void BM_SmartListFilterFloor(benchmark::State& state) {
  const Demo& d = demo(state.range(0));
  sqlite3* db = open_bare(d.path);
  std::size_t found = 0;
  {
    SmartListFloor floor(db, {d.family_n, d.genres_n, d.year_n, d.shown_values, d.shown_items});
    for (auto _ : state) found = floor.read(state.range(1) == 1);
    benchmark::DoNotOptimize(floor.sum());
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
