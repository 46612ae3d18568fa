// A collection window over the collection of 100,000 cards grouping its grid by a field: the group texts of
// every card read through the exported interface, the rows ordered by their groups and the groups of the
// pane worked out, on virtual time so nothing waits. The floor is core_bench's BM_CoreGroupsBy*, the core's
// own reading and grouping of the same rows, which `make bench` runs in the same run. A date field is grouped
// only there: the window groups by texts, choices and tags.

#include <benchmark/benchmark.h>

#include <string>

#include "Quillex5/bench/books_file.hpp"
#include "Quillex5/bench/window_folder.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace window_groups_bench {
namespace {

using namespace quillex::app::bench;
using quillex::app::AppModel;
using quillex::app::ManualScheduler;
using quillex::app::SidebarItem;
using quillex::app::SidebarKind;
namespace pane_settings = quillex::app::pane_settings;

void group_by(benchmark::State& state, const std::string& label) {
  WindowFolder window("quillex-groups-bench");
  auto scheduler = std::make_shared<ManualScheduler>();
  auto model = AppModel::make(window.library, scheduler->scheduling());
  model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "books"});
  scheduler->run_until_idle();
  pane_settings::set_pane_view(*model, quillex::model::views::PaneView::Grid, 0);
  pane_settings::set_pane_group_field(*model, label, 0);
  scheduler->run_until_idle();
  std::size_t groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pane_settings::set_pane_grouped(*model, false, 0);
    model->groups().forget_texts();
    scheduler->run_until_idle();
    state.ResumeTiming();
    pane_settings::set_pane_grouped(*model, true, 0);
    scheduler->run_until_idle();
    if (model->groups().groups().empty() || model->groups().groups()[0].empty() ||
        model->rows().shown().size() != static_cast<std::size_t>(card_count)) {
      state.SkipWithError(("no groups: " + model->writing().status()).c_str());
      break;
    }
    groups = model->groups().groups()[0].size();
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.SetItemsProcessed(state.iterations() * card_count);
  model.reset();
}

void BM_WindowGroupsByText(benchmark::State& state) { group_by(state, "Field 0"); }
BENCHMARK(BM_WindowGroupsByText)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WindowGroupsByTags(benchmark::State& state) { group_by(state, "Field 4"); }
BENCHMARK(BM_WindowGroupsByTags)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WindowGroupsByChoice(benchmark::State& state) { group_by(state, "Field 6"); }
BENCHMARK(BM_WindowGroupsByChoice)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace window_groups_bench
