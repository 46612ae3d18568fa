// The demo collection of 100,000 cards written into a new base, as the library makes it: its time, the
// process's peak resident memory while writing, and what the process still holds once the write is over.
// The floor writes the same rows into the same tables with SQLite alone, in one transaction, in the same run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/peak_memory.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"
#include "support/temp_dir.hpp"
#include "written_rows.hpp"

namespace demo_bench {
namespace {

constexpr std::uint64_t demo_cards = 100'000;

// The resident size of the process, in MB.
double resident_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// The folder of the demo base last written, kept for the floor.
quillex::testing::TempDir& folder() {
  static quillex::testing::TempDir made;
  return made;
}

void write_demo(const std::string& path) {
  std::filesystem::remove(path);
  auto store = quillex::store::CollectionStore::open(path, true);
  if (!store || !quillex::model::demo::write(*store, demo_cards, "mac-1", 1, {})) std::abort();
}

void BM_DemoWrite(benchmark::State& state) {
  quillex::bench::PeakMemory peak;
  double after_mb = 0;
  const std::string path = (folder() / "demo.quillex").string();
  for (auto _ : state) {
    write_demo(path);
    after_mb = resident_mb();
  }
  peak.report(state);
  state.counters["after_MB"] = after_mb;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(demo_cards));
}
BENCHMARK(BM_DemoWrite)->Unit(benchmark::kSecond)->Iterations(1);

void BM_DemoWriteFloor(benchmark::State& state) {
  const std::string written = (folder() / "demo.quillex").string();
  if (!std::filesystem::exists(written)) write_demo(written);
  const auto rows = quillex::bench::WrittenRows::read(written, 0);
  const std::string path = (folder() / "floor.quillex").string();
  for (auto _ : state) {
    std::filesystem::remove(path);
    if (!quillex::store::CollectionStore::open(path, true)) std::abort();
    rows.write_into(path, false);
  }
  state.counters["rows"] = static_cast<double>(rows.row_count());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(demo_cards));
}
BENCHMARK(BM_DemoWriteFloor)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace demo_bench
