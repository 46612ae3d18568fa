#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/layout.hpp"

namespace layout_bench {
namespace {

using quillex::model::layout::CardLayout;
using quillex::model::layout::Item;
using quillex::model::schema::Field;

constexpr int kFields = 60;

std::vector<Field> family_fields() {
  std::vector<Field> fields;
  for (int i = 0; i < kFields; ++i) fields.push_back(Field{.id = "field-" + std::to_string(i) + "-0f6c2d1e"});
  return fields;
}

// A card of the family as a builder leaves it: a section title every ten fields, the fields mostly two to
// a row, every seventh one full width and every eleventh two rows high.
CardLayout family_layout(const std::vector<Field>& fields) {
  CardLayout layout{12, {{}}};
  auto& items = layout.tabs[0].items;
  std::int64_t row = 0;
  std::int64_t column = 0;
  for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
    if (i % 10 == 0) {
      if (column != 0) ++row;
      items.push_back(Item{Item::Content::section("Section " + std::to_string(i / 10)), 0, row++, 12, 1});
      column = 0;
    }
    const std::int64_t w = i % 7 == 0 ? 12 : 6;
    const std::int64_t h = i % 11 == 0 ? 2 : 1;
    if (column + w > 12) {
      ++row;
      column = 0;
    }
    items.push_back(Item{Item::Content::field(fields[i].id), column, row, w, h});
    column += w;
    if (column >= 12 || h > 1) {
      row += h;
      column = 0;
    }
  }
  layout.settle(0, std::nullopt);
  return layout;
}

void BM_LayoutSettleSettled(benchmark::State& state) {
  const CardLayout layout = family_layout(family_fields());
  for (auto _ : state) {
    CardLayout copy = layout;
    copy.settle(0, std::nullopt);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_LayoutSettleSettled);

// The last item dragged onto the top row: every item below it is pushed down.
void BM_LayoutSettleAfterADrop(benchmark::State& state) {
  CardLayout layout = family_layout(family_fields());
  auto& last = layout.tabs[0].items.back();
  last.x = 0;
  last.y = 0;
  last.w = 12;
  const std::size_t kept = layout.tabs[0].items.size() - 1;
  for (auto _ : state) {
    CardLayout copy = layout;
    copy.settle(0, kept);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_LayoutSettleAfterADrop);

// The card's wide layout when ten fields were added after it was saved, and its compact layout.
void BM_LayoutShown(benchmark::State& state) {
  const std::vector<Field> fields = family_fields();
  const CardLayout stored = family_layout(std::vector<Field>(fields.begin(), fields.end() - 10));
  for (auto _ : state) benchmark::DoNotOptimize(stored.shown(fields));
}
BENCHMARK(BM_LayoutShown);

void BM_LayoutPlainAndVertical(benchmark::State& state) {
  const std::vector<Field> fields = family_fields();
  for (auto _ : state) {
    const CardLayout wide = CardLayout::plain(fields, 12).shown(fields);
    benchmark::DoNotOptimize(wide.vertical(4).shown(fields));
  }
}
BENCHMARK(BM_LayoutPlainAndVertical);

void BM_LayoutFromLine(benchmark::State& state) {
  const quillex::json::Value line = family_layout(family_fields()).line("family");
  for (auto _ : state) benchmark::DoNotOptimize(CardLayout::from_line(line));
}
BENCHMARK(BM_LayoutFromLine);

void BM_LayoutSpread(benchmark::State& state) {
  const CardLayout layout = family_layout(family_fields());
  for (auto _ : state) benchmark::DoNotOptimize(layout.spread());
}
BENCHMARK(BM_LayoutSpread);

// The most items a line may hold, all on one cell: each is pushed below all those before it.
void BM_LayoutSettleMostItemsOnOneCell(benchmark::State& state) {
  CardLayout layout{12, {{}}};
  for (std::size_t i = 0; i < CardLayout::max_items; ++i) {
    layout.tabs[0].items.push_back(Item{Item::Content::section("S"), 0, 0, 12, 1});
  }
  for (auto _ : state) {
    CardLayout copy = layout;
    copy.settle(0, std::nullopt);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_LayoutSettleMostItemsOnOneCell)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace layout_bench
