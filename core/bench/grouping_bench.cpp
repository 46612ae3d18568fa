// The floor of the window's grouping on the collection of 100,000 cards: the core's own grouping of the same
// rows, in C++: the texts of every card in one field read from the base, then the cards grouped by them in
// the rows' order. app_bench's BM_WindowGroups* do the same through the window model; `make bench` runs both
// programs in one run.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/collection_base.hpp"
#include "books_base.hpp"
#include "model/grouping.hpp"

namespace grouping_bench {
namespace {

using namespace quillex::bench;
using namespace quillex::bench::books;
namespace grouping = quillex::model::grouping;

void core_groups(benchmark::State& state, int field) {
  base();  // made once, outside the measure
  std::vector<std::string> order;
  for (const auto& row : window_rows()) order.push_back(row.id);
  std::size_t groups = 0;
  for (auto _ : state) {
    auto opened = quillex::base::CollectionBase::open(base().path(), false);
    if (!opened) std::abort();
    auto rows = (*opened)->field_texts(family_id, field_id(field), false);
    if (!rows) std::abort();
    grouping::CardTexts texts;
    for (const auto& row : *rows) {
      std::vector<grouping::Text> card;
      for (const auto& cell : row.cells) card.emplace_back(cell);
      texts.insert(row.id, std::move(card));
    }
    const auto made = grouping::groups(order, texts, {}, "No value");
    groups = made.size();
    benchmark::DoNotOptimize(made.data());
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.SetItemsProcessed(state.iterations() * card_count);
}

void BM_CoreGroupsByText(benchmark::State& state) { core_groups(state, 0); }
BENCHMARK(BM_CoreGroupsByText)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CoreGroupsByTags(benchmark::State& state) { core_groups(state, tags_field); }
BENCHMARK(BM_CoreGroupsByTags)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CoreGroupsByChoice(benchmark::State& state) { core_groups(state, 6); }
BENCHMARK(BM_CoreGroupsByChoice)->Unit(benchmark::kMillisecond)->Iterations(5);

// A date field groups in the core; the window offers texts, choices and tags alone.
void BM_CoreGroupsByDate(benchmark::State& state) { core_groups(state, 3); }
BENCHMARK(BM_CoreGroupsByDate)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace grouping_bench
