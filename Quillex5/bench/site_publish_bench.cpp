// A first publication of the site of a collection of 10,000 demo cards into an empty folder, started from
// the application's model of publication on virtual time (the large images fetched first, then the core's
// run on the background runner), beside its floor in the same run: `cp -r` of the tree it leaves followed by
// `sync`, since the folder destination makes every file durable. Before each timed run, what the set-up and
// the emptying of the destination left unwritten goes to the disk, out of the timing.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Quillex5/bench/demo_library.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace site_publish_bench {
namespace {

namespace fs = std::filesystem;
using quillex::app::AppModel;
using quillex::app::ManualScheduler;
using quillex::app::SitePublication;
namespace bridge = quillex::bridge;

constexpr std::uint64_t card_count = quillex::app::bench::DemoLibrary::card_count;

struct Site : quillex::app::bench::DemoLibrary {
  fs::path published;

  Site() : DemoLibrary("quillex-site-bench") { published = root / "published"; }

  // The settings of a publication into an emptied `published`, saved where the publication reads them.
  bridge::SiteSettings emptied_destination() const {
    fs::remove_all(published);
    fs::create_directories(published);
    bridge::SiteSettings settings = bridge::siteDefaultSettings("en");
    settings.destination = bridge::SiteDestination::folder;
    settings.folder = published.string();
    bridge::saveSiteSettings(SitePublication::site_folder(library->data_folder(), "demo"), settings);
    return settings;
  }
};

Site& site() {
  static Site made;
  return made;
}

bool publish_from_the_window(const bridge::SiteSettings& settings) {
  Site& s = site();
  auto scheduler = std::make_shared<ManualScheduler>();
  auto model = AppModel::make(s.library, scheduler->scheduling());
  const auto publication = SitePublication::make({.scheduling = scheduler->scheduling(),
                                                  .strings = QUILLEX_SITE_STRINGS,
                                                  .generator = "Quillex bench",
                                                  .ask = {},
                                                  .ended = {},
                                                  .check = {}});
  publication->publish(model, "demo", "Demo", settings, std::nullopt);
  scheduler->run_until_idle();
  return std::holds_alternative<SitePublication::Done>(publication->state());
}

void BM_WindowPublishesASiteFirst(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const bridge::SiteSettings settings = site().emptied_destination();
    ::sync();
    state.ResumeTiming();
    if (!publish_from_the_window(settings)) {
      state.SkipWithError("the publication failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(card_count));
}
// Its processor time is the whole process's, every thread that builds and sends the site.
BENCHMARK(BM_WindowPublishesASiteFirst)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

// The floor: the tree a first publication leaves, copied with `cp -r` and made durable with `sync`.
void BM_WindowPublishesASiteFloor(benchmark::State& state) {
  Site& s = site();
  if (!publish_from_the_window(s.emptied_destination())) {
    state.SkipWithError("the publication failed");
    return;
  }
  const fs::path copy = s.root / "copied";
  const std::string command = "cp -r '" + s.published.string() + "' '" + copy.string() + "' && sync";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(copy);
    ::sync();
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
  }
  fs::remove_all(copy);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(card_count));
}
BENCHMARK(BM_WindowPublishesASiteFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace site_publish_bench
