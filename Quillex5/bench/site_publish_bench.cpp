// A first publication of the site of a collection of 10,000 demo cards into an empty folder, started from
// the application's model of publication on virtual time (the large images fetched first, then the core's
// run on the background runner), beside its floor run by run: `cp -r` of the tree it leaves followed by
// `sync`, since the folder destination makes every file durable. Before each timed run, what the set-up and
// the emptying of the destination left unwritten goes to the disk, out of the timing.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Quillex5/bench/demo_library.hpp"
#include "Quillex5/model/site/site_publication.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "QuillexCore/testing/bare_rows_floor.hpp"
#include "foundation/paired_runs.hpp"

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

// Each iteration is a pair: the publication into an emptied folder, and the floor, the tree a publication
// left copied with `cp -r` into another emptied folder and made durable with `sync` (the first pair publishes
// first); each starts from a flushed system, so that what one left unwritten is not the other's to flush.
// The road's processor time ("cpu_ms", the whole process's: every thread that builds and sends the site) is
// its median over the pairs.
void BM_WindowPublishesASiteFirst(benchmark::State& state) {
  Site& s = site();
  const fs::path copy = s.root / "copied";
  const std::string command = "cp -r '" + s.published.string() + "' '" + copy.string() + "' && sync";
  bridge::SiteSettings settings;
  bool published = false;
  bool copied = true;
  std::vector<double> processor;
  const auto empty_destination = [&] {
    settings = s.emptied_destination();
    ::sync();
  };
  const auto publish = [&] {
    const double start = quillex::bench::process_seconds();
    published = publish_from_the_window(settings);
    processor.push_back(quillex::bench::process_seconds() - start);
  };
  const auto empty_copy = [&] {
    fs::remove_all(copy);
    ::sync();
  };
  const auto copy_tree = [&] { copied = std::system(command.c_str()) == 0; };
  quillex::bench::PairedRuns pairs;
  for (auto _ : state) {
    const double road = pairs.run(empty_destination, publish, empty_copy, copy_tree).first;
    if (!published || !copied) {
      state.SkipWithError(published ? "cp failed" : "the publication failed");
      break;
    }
    state.SetIterationTime(road);
  }
  fs::remove_all(copy);
  pairs.report(state);
  if (!processor.empty()) {
    std::sort(processor.begin(), processor.end());
    state.counters["cpu_ms"] = processor[processor.size() / 2] * 1e3;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(card_count));
}
BENCHMARK(BM_WindowPublishesASiteFirst)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

// The same publication beside the cheapest road to the same tree that makes none of its files: every row it
// reads (the identifiers, the whole lines, the cards' heads, the lists' members, the values and elements),
// read with bare statements on two connections, then the tree copied and made durable as above.
void BM_WindowPublishesASiteBesideItsBareRows(benchmark::State& state) {
  Site& s = site();
  const fs::path copy = s.root / "copied";
  const std::string command = "cp -r '" + s.published.string() + "' '" + copy.string() + "' && sync";
  quillex::bench::BareRowsOnTwoConnections rows(
      s.base, {"SELECT n, uuid FROM uuid", "SELECT tbl, id, body FROM line",
               "SELECT n, family, created, trashed FROM card", "SELECT list, card, rank FROM member"});
  bridge::SiteSettings settings;
  bool published = false;
  bool copied = true;
  std::int64_t sum = 0;
  quillex::bench::PairedRuns pairs;
  for (auto _ : state) {
    const double road = pairs
                            .run(
                                [&] {
                                  settings = s.emptied_destination();
                                  ::sync();
                                },
                                [&] { published = publish_from_the_window(settings); },
                                [&] {
                                  fs::remove_all(copy);
                                  ::sync();
                                },
                                [&] {
                                  sum += rows.read();
                                  copied = std::system(command.c_str()) == 0;
                                })
                            .first;
    if (!published || !copied) {
      state.SkipWithError(published ? "cp failed" : "the publication failed");
      break;
    }
    state.SetIterationTime(road);
  }
  benchmark::DoNotOptimize(sum);
  fs::remove_all(copy);
  pairs.report(state);
}
BENCHMARK(BM_WindowPublishesASiteBesideItsBareRows)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(9);

}  // namespace
}  // namespace site_publish_bench
