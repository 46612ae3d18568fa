// A collection window over the collection of 100,000 cards: opened and showing its rows sorted by the first
// column, and searched as the user types. Their floors are in core_bench, which `make bench` runs in the same
// run: BM_CoreRowsAndSort, the core's own rows of the same columns read in C++ and sorted the same way, and
// BM_CoreSearches, the core's search over the same folded keys (for a sorted window too). The window goes
// through the exported interface, builds the source's content (columns, cells, search keys) and filters and
// sorts on virtual time, so nothing waits.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Quillex5/bench/books_file.hpp"
#include "Quillex5/bench/window_folder.hpp"
#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace window_model_bench {
namespace {

using namespace quillex::app::bench;
using quillex::app::AppModel;
using quillex::app::ManualScheduler;
using quillex::app::SidebarItem;
using quillex::app::SidebarKind;

void BM_WindowOpensAndSorts(benchmark::State& state) {
  WindowFolder window("quillex-window-bench");
  auto scheduler = std::make_shared<ManualScheduler>();
  for (auto _ : state) {
    auto model = AppModel::make(window.library, scheduler->scheduling());
    model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "books"});
    scheduler->run_until_idle();
    model->showing().set_sort_order({{"0", true}});
    scheduler->run_until_idle();
    if (model->rows().shown().size() != static_cast<std::size_t>(card_count)) {
      state.SkipWithError(("rows are missing: " + model->writing().status()).c_str());
      break;
    }
    benchmark::DoNotOptimize(model->rows().shown().front());
    model.reset();
  }
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_WindowOpensAndSorts)->Unit(benchmark::kMillisecond)->Iterations(5);

// One keystroke a round, typing "card 4217" letter by letter again and again: the search changes, its
// pause passes on virtual time and the rows shown are worked out and published. The first keystrokes keep
// every row, the last a few. With `sorted`, the rows are sorted by the first column before typing.
void type_searches(benchmark::State& state, bool sorted) {
  WindowFolder window("quillex-window-bench");
  auto scheduler = std::make_shared<ManualScheduler>();
  auto model = AppModel::make(window.library, scheduler->scheduling());
  model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "books"});
  scheduler->run_until_idle();
  if (model->rows().all().size() != static_cast<std::size_t>(card_count)) {
    state.SkipWithError(("rows are missing: " + model->writing().status()).c_str());
    return;
  }
  if (sorted) {
    model->showing().set_sort_order({{"0", true}});
    scheduler->run_until_idle();
  }
  const std::string typed = "card 4217";
  std::size_t letters = 0;
  for (auto _ : state) {
    letters = letters % typed.size() + 1;
    model->showing().set_search(typed.substr(0, letters));
    scheduler->advance(quillex::app::Milliseconds(250));
    benchmark::DoNotOptimize(model->rows().shown().size());
  }
  // Cards 4217 and 42170 to 42179.
  model->showing().set_search(typed);
  scheduler->advance(quillex::app::Milliseconds(250));
  if (model->rows().shown().size() != 11) state.SkipWithError("the search found other rows");
}

void BM_WindowSearches(benchmark::State& state) { type_searches(state, false); }
BENCHMARK(BM_WindowSearches)->Unit(benchmark::kMillisecond)->Iterations(45);

// Its floor is BM_CoreSearches too: the rows sorted once are searched in their order, not sorted again.
void BM_WindowSearchesSorted(benchmark::State& state) { type_searches(state, true); }
BENCHMARK(BM_WindowSearchesSorted)->Unit(benchmark::kMillisecond)->Iterations(45);

}  // namespace
}  // namespace window_model_bench
