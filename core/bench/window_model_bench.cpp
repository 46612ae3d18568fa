// A collection window opened on the collection of 100,000 cards and showing its rows sorted by the first
// column, beside the floor: the core's own rows of the same columns read in C++ and sorted the same way.
// The window goes through the exported interface, builds the source's content (columns, cells, search
// keys) and filters and sorts on virtual time, so nothing waits.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "base/collection_base.hpp"
#include "books_base.hpp"
#include "model/ordering.hpp"
#include "model/table.hpp"
#include "quillex/bridge/generated/bridge.hpp"
#include "store/schema_queries.hpp"

namespace window_model_bench {
namespace {

using namespace quillex::bench;
using namespace quillex::bench::books;
using quillex::app::AppModel;
using quillex::app::ManualScheduler;
using quillex::app::testing::TestLibrary;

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

// A data folder whose collection "books" is a copy of the bench collection of 100,000 cards.
struct WindowFolder {
  WindowFolder()
      : folder(std::filesystem::temp_directory_path() / ("quillex-window-bench-" + decimal(::getpid()))) {
    library = std::make_shared<TestLibrary>(folder);
    const std::filesystem::path into = std::filesystem::path(library->collections_folder()) / "books.sqlite";
    for (const char* suffix : {"", "-wal"}) {
      std::error_code ec;
      std::filesystem::copy_file(base().path() + suffix, into.string() + suffix,
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
  }
  ~WindowFolder() {
    library.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
  std::shared_ptr<TestLibrary> library;
};

// The floor: the store opened, the fields that make the table's columns read, their rows read and sorted by
// the first column.
void core_rows_and_sort() {
  auto store = base().open();
  auto fields = quillex::model::schema::fields(store, family_id, false);
  if (!fields) std::abort();
  const auto shown = quillex::model::table::default_columns(*fields);
  std::vector<const quillex::model::schema::Field*> columns;
  for (const auto& field : shown) columns.push_back(&field);
  auto rows = quillex::model::schema::rows_asked(store, family_id, columns, {});
  if (!rows || rows->size() != static_cast<std::size_t>(card_count)) std::abort();
  auto sorted = quillex::model::ordering::sorted(
      std::move(*rows), true, [](const auto& row) -> std::string_view { return row.cells[0]; });
  benchmark::DoNotOptimize(sorted.front());
}

void BM_CoreRowsAndSort(benchmark::State& state) {
  base();  // made once, outside the measure
  for (auto _ : state) core_rows_and_sort();
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_CoreRowsAndSort)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each iteration opens the window, then does the floor's work, so that both meet the same load: the
// counters give both times (elapsed) and their ratio.
void BM_WindowOpensAndSorts(benchmark::State& state) {
  WindowFolder window;
  auto scheduler = std::make_shared<ManualScheduler>();
  double window_ms = 0, floor_ms = 0;
  for (auto _ : state) {
    const double started = elapsed_ms();
    auto model = AppModel::make(window.library, scheduler->scheduling());
    model->set_sidebar_selection(AppModel::SidebarItem{AppModel::SidebarKind::Collection, "books"});
    scheduler->run_until_idle();
    model->set_sort_order({{"0", true}});
    scheduler->run_until_idle();
    if (model->rows()().size() != static_cast<std::size_t>(card_count)) {
      state.SkipWithError(("rows are missing: " + model->status()).c_str());
      break;
    }
    benchmark::DoNotOptimize(model->rows()().front());
    model.reset();
    const double opened = elapsed_ms();
    state.PauseTiming();
    core_rows_and_sort();
    floor_ms += elapsed_ms() - opened;
    state.ResumeTiming();
    window_ms += opened - started;
  }
  put_beside_floor(state, "window_ms", window_ms, floor_ms);
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_WindowOpensAndSorts)->Unit(benchmark::kMillisecond)->Iterations(5);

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
}  // namespace window_model_bench
