// The floor of app_bench's BM_WindowSearches: the core's own search over the folded keys of the same rows,
// the cells of the window's columns of the collection of 100,000 cards joined as the window joins them.
// Each round is one keystroke of "card 4217" typed letter by letter: the typed text folded, then every
// key scanned for it, the positions of the rows it keeps gathered. `make bench` runs both programs.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "books_base.hpp"
#include "model/ordering.hpp"

namespace window_search_bench {
namespace {

using namespace quillex::bench::books;
using quillex::model::ordering::SearchText;

// The search key of each row of the window's columns, in the order read.
std::vector<SearchText> folded_keys() {
  const auto rows = window_rows();
  std::vector<SearchText> keys;
  keys.reserve(rows.size());
  std::string joined;
  for (const auto& row : rows) {
    joined.clear();
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      if (c > 0) joined.push_back('\x1f');
      joined += row.cells[c];
    }
    keys.emplace_back(joined);
  }
  return keys;
}

void BM_CoreSearches(benchmark::State& state) {
  const std::vector<SearchText> keys = folded_keys();
  const std::string typed = "card 4217";
  std::size_t letters = 0;
  std::vector<std::uint32_t> kept;
  for (auto _ : state) {
    letters = letters % typed.size() + 1;
    const SearchText word(typed.substr(0, letters));
    kept.clear();
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i].contains(word.text())) kept.push_back(static_cast<std::uint32_t>(i));
    benchmark::DoNotOptimize(kept.data());
  }
  if (kept.size() != 11 && letters == typed.size()) state.SkipWithError("the search found other rows");
}
BENCHMARK(BM_CoreSearches)->Unit(benchmark::kMillisecond)->Iterations(45);

}  // namespace
}  // namespace window_search_bench
