// A collection window over the collection of 100,000 cards: opened until it can show its rows, beside bare
// SQLite's statements of the same rows timed in turn with it; opened and showing its rows sorted by the first
// column, and searched as the user types, whose floors are in core_bench, which `make bench` runs in the same
// run: BM_CoreRowsAndSort, the core's own rows of the same columns read in C++ and sorted the same way, and
// BM_CoreSearches, the core's search over the same folded keys (for a sorted window too). The window goes
// through the exported interface, builds the source's content (columns, cells, search keys) and filters and
// sorts on virtual time, so nothing waits.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Quillex5/bench/books_file.hpp"
#include "Quillex5/bench/window_folder.hpp"
#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "QuillexCore/testing/rows_floor.hpp"
#include "foundation/paired_runs.hpp"
#include "quillex/bridge/kept_rows.hpp"

namespace window_model_bench {
namespace {

using namespace quillex::app::bench;
using quillex::app::AppModel;
using quillex::app::ManualScheduler;
using quillex::app::SidebarItem;
using quillex::app::SidebarKind;

// The window opened on the collection as a user opens it, from the model made to the rows it shows, beside
// its floor timed in turn with it (BM_BareRowsStatements' statements on a bare connection): everything the
// window waits for before it can show the list, and nothing it does after (the search keys, made in the
// background once the rows show, nor the model let go). Each opening reads its rows afresh, as the first
// one after the program starts does: the rows a closed window let go are freed first, untimed.
void BM_WindowOpensAndLists(benchmark::State& state) {
  WindowFolder window("quillex-window-bench");
  auto scheduler = std::make_shared<ManualScheduler>();
  sqlite3* db = quillex::bench::open_bare(books_path());
  {
    quillex::bench::RowsFloor floor(db);
    quillex::bench::PairedRuns pairs;
    std::shared_ptr<AppModel> model;
    bool shown = true;
    const auto let_go = [&] {
      model.reset();
      scheduler->run_until_idle();
      std::vector<quillex::bridge::ListRow> kept;
      quillex::bridge::keep_rows({}, kept);
    };
    for (auto _ : state) {
      const double road =
          pairs
              .run(
                  let_go,
                  [&] {
                    model = AppModel::make(window.library, scheduler->scheduling());
                    model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "books"});
                    while (model->rows().shown().size() != static_cast<std::size_t>(card_count))
                      if (scheduler->run_posted() == 0 && scheduler->run_background() == 0) {
                        shown = false;
                        break;
                      }
                  },
                  [] {}, [&] { benchmark::DoNotOptimize(floor.read()); })
              .first;
      if (!shown) {
        state.SkipWithError(("rows are missing: " + model->writing().status()).c_str());
        break;
      }
      state.SetIterationTime(road);
    }
    let_go();
    pairs.report(state);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_WindowOpensAndLists)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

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
