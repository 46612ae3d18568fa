// A collection of 10,000 demo cards exported as an archive from a window and imported back as a new
// collection, on virtual time; the floors, in the same run, are the core's own archive write and import of
// the same collection through the exported interface, with a target that only puts the lines and writes the
// images as they come.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "Quillex5/bench/demo_library.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/model/exchange/archive_flow.hpp"

namespace exchange_bench {
namespace {

namespace fs = std::filesystem;
using quillex::app::AppModel;
using quillex::app::ArchiveFlow;
using quillex::app::ManualScheduler;
namespace bridge = quillex::bridge;
namespace core_services = quillex::core_services;

constexpr std::uint64_t card_count = quillex::app::bench::DemoLibrary::card_count;

struct Demo : quillex::app::bench::DemoLibrary {
  std::string archive;

  Demo() : DemoLibrary("quillex-exchange-bench") { archive = (root / "demo.quillex").string(); }
};

Demo& demo() {
  static Demo made;
  return made;
}

struct BareSource final : bridge::ArchiveWriteSource {
  std::string folder;
  std::string largeImagePath(const std::string& name) override { return folder + "/" + name + ".jpg"; }
  bridge::ArchiveVolume volume(const std::string&) override { return {}; }
  void progress(std::uint64_t, std::uint64_t) override {}
  bool isCancelled() override { return false; }
};

struct BareTarget final : bridge::ArchiveImportTarget {
  core_services::CollectionStore* store = nullptr;
  bridge::ArchiveImagesWritten writeImages(const std::vector<bridge::ArchiveImage>&) override {
    return {{}, true};
  }
  void putLines(const std::string& lines) override { store->base().putLines(lines); }
  std::unordered_map<std::string, std::int64_t> lineCounts() override {
    const auto counts = store->line_counts();
    return {counts.begin(), counts.end()};
  }
  void progress(std::uint64_t, std::uint64_t) override {}
  bool isCancelled() override { return false; }
};

void BM_WindowExportsAndImports(benchmark::State& state) {
  Demo& d = demo();
  auto scheduler = std::make_shared<ManualScheduler>();
  auto model = AppModel::make(d.library, scheduler->scheduling());
  ArchiveFlow& flow = model->part<ArchiveFlow>();
  for (auto _ : state) {
    flow.start_export("demo", "Demo", d.archive);
    scheduler->run_until_idle();
    if (!flow.notice() || !flow.notice()->show_file) {
      state.SkipWithError("the archive was not written");
      break;
    }
    flow.close_notice(false);
    flow.open(d.archive, std::nullopt);
    scheduler->run_until_idle();
    if (!flow.preview()) {
      state.SkipWithError("the archive was not previewed");
      break;
    }
    const auto preview = *flow.preview();
    flow.dismiss_preview();
    const std::size_t before = d.library->adopted.size();
    flow.import_preview(preview, false);
    scheduler->run_until_idle();
    if (d.library->adopted.size() != before + 1) {
      state.SkipWithError("the archive was not imported");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(card_count));
}
BENCHMARK(BM_WindowExportsAndImports)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CoreExportsAndImports(benchmark::State& state) {
  Demo& d = demo();
  auto source = std::make_shared<BareSource>();
  source->folder = (d.root / "collections" / "demo.images").string();
  int round = 0;
  for (auto _ : state) {
    bridge::archiveWrite({d.archive, R"({"name":"Demo"})", d.base, "linux", "", "bench",
                          "2026-01-01T00:00:00.000Z", std::nullopt},
                         source);
    const std::string into = (d.root / ("floor-" + std::to_string(++round) + ".sqlite")).string();
    bridge::CollectionBase::open(into, false);
    core_services::CollectionStore store(into, true);
    auto target = std::make_shared<BareTarget>();
    target->store = &store;
    const auto report = bridge::ArchiveReader::open(d.archive)->importInto(store.base(), target, false);
    if (report.cards != static_cast<std::int64_t>(card_count))
      state.SkipWithError("the floor's import lost cards");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(card_count));
}
BENCHMARK(BM_CoreExportsAndImports)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace exchange_bench
