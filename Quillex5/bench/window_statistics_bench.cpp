// The statistics pane shown over the collection of 100,000 cards: the window gathers the rows shown and the
// fields of each measure, the core computes the report off the main thread, the window publishes it with
// the fill bars; on virtual time, so nothing waits. Its floor, in the same run, is the core's statistics of
// the same rows, fields and period asked directly through the exported interface.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "Quillex5/bench/books_file.hpp"
#include "Quillex5/bench/window_folder.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace window_statistics_bench {
namespace {

using namespace quillex::app::bench;
using quillex::app::AppModel;
using quillex::app::ManualScheduler;
using quillex::app::SidebarItem;
using quillex::app::SidebarKind;
using quillex::app::SourceStatistics;

struct OpenWindow {
  WindowFolder folder{"quillex-statistics-bench"};
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  std::shared_ptr<AppModel> model = AppModel::make(folder.library, scheduler->scheduling());

  OpenWindow() {
    model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "books"});
    scheduler->run_until_idle();
  }
  ~OpenWindow() { model.reset(); }
};

void BM_WindowShowsStatistics(benchmark::State& state) {
  OpenWindow window;
  auto& statistics = window.model->part<SourceStatistics>();
  for (auto _ : state) {
    state.PauseTiming();
    statistics.set_shown(false);
    window.scheduler->run_until_idle();
    const auto before = statistics.generation();
    state.ResumeTiming();
    statistics.set_shown(true);
    window.scheduler->run_until_idle();
    if (statistics.generation() != before + 1 || statistics.report()->count != card_count) {
      state.SkipWithError(("no report: " + statistics.status()).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_WindowShowsStatistics)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: the same request the window makes, without the window.
void BM_WindowShowsStatisticsFloor(benchmark::State& state) {
  OpenWindow window;
  auto& statistics = window.model->part<SourceStatistics>();
  std::vector<std::string> cards;
  for (const auto& row : window.model->rows().shown()) cards.push_back(row.id);
  std::map<std::string, std::vector<std::string>> fields;
  for (const auto measure : quillex::core_services::Statistics::all_measures)
    for (const auto& field : statistics.fields(measure))
      fields[std::string(measure.name())].push_back(field.id);
  std::vector<std::string> counted;
  for (const auto& field : window.model->rows().source_fields()) counted.push_back(field.id);
  const std::string path = window.model->context().collection_file("books");
  for (auto _ : state) {
    auto answer = quillex::core_services::CollectionStore::statistics(path, cards, fields, counted, "all",
                                                                      "2026-01-15");
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_WindowShowsStatisticsFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace window_statistics_bench
