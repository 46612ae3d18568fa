// The core's side of the collection window's benchmarks on the collection of 100,000 cards: the floor of
// app_bench's window (the core's own rows of the window's columns read in C++ and sorted by the first
// column, as a window shows them), and the rows crossing the exported interface beside the same rows asked
// of the core's collection base in C++. `make bench` runs both programs in one run.

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "base/collection_base.hpp"
#include "books_base.hpp"
#include "model/ordering.hpp"
#include "model/table.hpp"
#include "quillex/bridge/generated/bridge.hpp"
#include "store/schema_queries.hpp"

namespace window_rows_bench {
namespace {

using namespace quillex::bench;
using namespace quillex::bench::books;

// The time elapsed, in milliseconds: the reads of both sides run on several threads, so the time of the
// calling thread alone would leave part of them out.
double elapsed_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The mean times of a run beside its floor's, as counters, and their ratio.
void put_beside_floor(benchmark::State& state, const char* name, double measured_ms, double floor_ms) {
  const auto rounds = static_cast<double>(state.iterations());
  state.counters[name] = measured_ms / rounds;
  state.counters["floor_ms"] = floor_ms / rounds;
  state.counters["ratio"] = measured_ms / floor_ms;
}

// The floor: the store opened, the fields that make the table's columns read, their rows read and sorted by
// the first column.
void core_rows_and_sort() {
  auto sorted = quillex::model::ordering::sorted(
      window_rows(), true, [](const auto& row) -> std::string_view { return row.cells[0]; });
  benchmark::DoNotOptimize(sorted.front());
}

void BM_CoreRowsAndSort(benchmark::State& state) {
  base();  // made once, outside the measure
  for (auto _ : state) core_rows_and_sort();
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_CoreRowsAndSort)->Unit(benchmark::kMillisecond)->Iterations(5);

// The rows of the window's columns crossing the exported interface, beside the floor: the same rows asked of
// the core's collection base in C++. The difference is what encoding, passing and decoding the rows add.
void BM_RowsCrossing(benchmark::State& state) {
  base();
  std::vector<std::optional<std::string>> columns;
  {
    auto store = base().open();
    auto fields = quillex::model::schema::fields(store, family_id, false);
    if (!fields) std::abort();
    for (const auto& field : quillex::model::table::default_columns(*fields)) columns.emplace_back(field.id);
  }
  columns.emplace_back();  // the thumbnail's column of a family without images
  auto core_base = quillex::base::CollectionBase::open(base().path(), false);
  auto bridged = quillex::bridge::CollectionBase::open(base().path(), false);
  if (!core_base) std::abort();
  double crossing_ms = 0, floor_ms = 0;
  for (auto _ : state) {
    const double started = elapsed_ms();
    auto crossed = bridged->rows(family_id, columns, std::nullopt, false);
    if (crossed.size() != static_cast<std::size_t>(card_count)) std::abort();
    crossed = {};
    const double middle = elapsed_ms();
    state.PauseTiming();
    auto direct = (*core_base)->rows(family_id, columns, std::nullopt, false);
    if (!direct || direct->size() != static_cast<std::size_t>(card_count)) std::abort();
    direct = {};
    floor_ms += elapsed_ms() - middle;
    state.ResumeTiming();
    crossing_ms += middle - started;
  }
  put_beside_floor(state, "crossing_ms", crossing_ms, floor_ms);
}
BENCHMARK(BM_RowsCrossing)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace window_rows_bench
