/*
 * Times turning millisecond counts into text and reading such text back, one conversion per
 * iteration over samples prepared before the clock starts.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "instant/instant.hpp"

namespace instant_bench {
namespace {

// Instants spread over 1900 to 2100, the range marks and imports meet.
std::vector<std::int64_t> sample_counts() {
  std::vector<std::int64_t> counts;
  std::int64_t ms = -2'208'988'800'000;  // 1900-01-01
  for (int i = 0; i < 4096; ++i, ms += 1'543'210'987'654 % 1'000'000'000'000) counts.push_back(ms);
  return counts;
}

void BM_InstantText(benchmark::State& state) {
  const auto counts = sample_counts();
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index (4096 & 4095 is 0), which works only because the sample holds 4096
    // entries, a power of two.
    benchmark::DoNotOptimize(quillex::instant::text(counts[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstantText);

void BM_InstantMilliseconds(benchmark::State& state) {
  std::vector<std::string> texts;
  // Formatting happens here, outside the timed loop, so only the reading is measured.
  for (const auto ms : sample_counts()) texts.push_back(quillex::instant::text(ms));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quillex::instant::milliseconds(texts[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstantMilliseconds);

}  // namespace
}  // namespace instant_bench
