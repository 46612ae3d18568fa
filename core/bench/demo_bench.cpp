// The demo collection of 100,000 cards written into a new base, as the library makes it: its time, the
// process's peak resident memory while writing, and what the process still holds once the write is over.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/peak_memory.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"
#include "support/temp_dir.hpp"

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

void BM_DemoWrite(benchmark::State& state) {
  quillex::bench::PeakMemory peak;
  double after_mb = 0;
  for (auto _ : state) {
    quillex::testing::TempDir dir;
    {
      auto store = quillex::store::CollectionStore::open((dir / "demo.quillex").string(), true);
      if (!store) std::abort();
      if (!quillex::model::demo::write(*store, demo_cards, "mac-1", 1, {})) std::abort();
    }
    after_mb = resident_mb();
  }
  peak.report(state);
  state.counters["after_MB"] = after_mb;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(demo_cards));
}
BENCHMARK(BM_DemoWrite)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace demo_bench
