// Publishing the site of a collection of 10,000 cards, 1,000 of them with a cover, into an empty folder:
// the site written in memory from the base, every file and image sent through the transfer engine on four
// links, the page, its root and the manifest each replaced in one rename. The floor is `cp -r` of the same
// published tree, and beside it the same copy followed by `sync`. The rerun publishes the unchanged
// collection again to the same folder: the site folder's record of the last publication matches the inputs
// and the manifest there, so nothing is written or sent. Before each timed run of the first publication and
// of its floors, what the set-up and the emptying of the destination left unwritten goes to the disk, out
// of the timing: the publication's flushes then carry its own files, not the collection made for the
// benchmark.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "json/value.hpp"
#include "model/lines.hpp"
#include "publish/run.hpp"
#include "publish_request.hpp"
#include "site/settings.hpp"
#include "site_collection.hpp"
#include "store/lists_queries.hpp"
#include "store/schema_queries.hpp"

namespace publish_bench {
namespace {

namespace fs = std::filesystem;
using namespace quillex;

// A site folder whose settings send the site into `destination`, emptied first.
publish::PublishRequest request_to(const fs::path& destination) {
  fs::remove_all(destination);
  fs::create_directories(destination);
  site::settings::SiteSettings settings = site::settings::default_settings("en");
  settings.destination = site::settings::SiteDestination::Folder;
  settings.folder = destination.string();
  return bench::publish_request(bench::collection().root / "site-folder", settings);
}

void publish_once(benchmark::State& state, const publish::PublishRequest& request) {
  auto report = publish::publish_site(request, std::make_shared<bench::SilentObserver>(), nullptr);
  if (!report) {
    state.SkipWithError("the publication failed");
    return;
  }
  state.counters["sent_files"] = static_cast<double>(report->sent_files);
  state.counters["sent_MB"] = static_cast<double>(report->sent_bytes) / 1e6;
}

void BM_PublishFirst(benchmark::State& state) {
  const fs::path destination = bench::collection().root / "published";
  for (auto _ : state) {
    state.PauseTiming();
    const publish::PublishRequest request = request_to(destination);
    ::sync();
    state.ResumeTiming();
    publish_once(state, request);
  }
}
BENCHMARK(BM_PublishFirst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// `cp -r` of the tree a first publication leaves, then `after` when given (a shell command).
void copy_published(benchmark::State& state, const std::string& after) {
  const fs::path published = bench::collection().root / "published";
  const fs::path copy = bench::collection().root / "copied";
  {
    const publish::PublishRequest request = request_to(published);
    publish_once(state, request);
  }
  std::string command = "cp -r '" + published.string() + "' '" + copy.string() + "'";
  if (!after.empty()) command += " && " + after;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(copy);
    ::sync();
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
  }
  fs::remove_all(copy);
}

// The floor: `cp -r` of the tree a first publication leaves.
void BM_PublishFloor(benchmark::State& state) { copy_published(state, ""); }
BENCHMARK(BM_PublishFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same copy made durable as the publication makes its files: `cp -r`, then `sync`. It shows how much of
// the distance to the floor is the flush before the manifest replaces the old one.
void BM_PublishFloorFlushed(benchmark::State& state) { copy_published(state, "sync"); }
BENCHMARK(BM_PublishFloorFlushed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A small republication: one card's title changed, then the site published again into the folder that holds
// its last publication, so that only the few files holding that card are written and sent. Before each
// timed run the change and what the earlier runs left unwritten go to the disk, out of the timing.
void BM_PublishOneCardEdited(benchmark::State& state) {
  const bench::Collection& made = bench::collection();
  const publish::PublishRequest request = request_to(made.root / "republished");
  publish_once(state, request);
  auto store = store::CollectionStore::open(made.base.string(), true);
  if (!store || !store->read_numbers()) return state.SkipWithError("the base did not open");
  auto families = model::schema::families(*store);
  auto fields = model::schema::fields(*store, families->front().id, false);
  std::string title;
  for (const auto& field : *fields) {
    if (field.role == "title") title = field.id;
  }
  auto live = model::lists::live_cards(*store);
  const std::string card(*store->uuid(live->front().first));
  int edits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string at =
        "2026-05-02T10:00:" + std::string(edits < 10 ? "0" : "") + std::to_string(edits) + ".000Z";
    model::lines::LineState change;
    change.put("values", card + "." + title,
               json::object({{"cardId", card},
                             {"fieldId", title},
                             {"value", "Titre " + std::to_string(++edits)},
                             {"updatedAt", at},
                             {"updatedBy", "mac-1"}}));
    if (!store->write(change, at, "mac-1")) return state.SkipWithError("the edit failed");
    ::sync();
    state.ResumeTiming();
    publish_once(state, request);
  }
}
BENCHMARK(BM_PublishOneCardEdited)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PublishUnchanged(benchmark::State& state) {
  const publish::PublishRequest request = request_to(bench::collection().root / "published");
  publish_once(state, request);
  for (auto _ : state) publish_once(state, request);
}
BENCHMARK(BM_PublishUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace publish_bench
