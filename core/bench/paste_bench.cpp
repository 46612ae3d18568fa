// 10,000 cards pasted into a collection of the 10,000-card demo: their card, value and element lines (the
// demo's own cards under new ids, marked by this device) written as one undoable change through the base, as
// the window writes a change; beside the floor, the same rows written into the same tables of a copy of the
// base with SQLite alone, in one transaction.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/collection_base.hpp"
#include "json/json.hpp"
#include "model/lines.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"
#include "support/temp_dir.hpp"
#include "uuid/uuid.hpp"
#include "written_rows.hpp"

namespace paste_bench {
namespace {

namespace fs = std::filesystem;
using namespace quillex;
using model::lines::LineState;

constexpr std::uint64_t card_count = 10'000;
constexpr std::string_view at = "2026-01-02T00:00:00.000Z";
constexpr std::string_view by = "mac-2";

// The demo base, the text of the pasted change, and the base as the paste left it.
struct Paste {
  testing::TempDir dir;
  fs::path before = dir / "before.quillex";
  fs::path pasted = dir / "pasted.quillex";
  std::string change;
  std::int64_t last_number = 0;

  Paste() {
    {
      auto store = store::CollectionStore::open(before.string(), true);
      if (!store || !model::demo::write(*store, card_count, "mac-1", 1, {})) std::abort();
      auto row = store->db().first("SELECT max(n) FROM uuid");
      if (!row || !*row) std::abort();
      last_number = store::sqlite::as_integer((**row)[0]).value_or(0);
      auto lines = store->all_lines();
      if (!lines) std::abort();
      change = copied_cards(*lines).canonical();
    }
    fs::remove(before.string() + "-wal");
  }

  // Every card of the state with its values and elements, under a new id each.
  static LineState copied_cards(const LineState& state) {
    platform_text::KeyedMap<std::string, platform_text::Bytes> renamed;
    LineState copied;
    for (const auto& [id, line] : *state.table("cards")) {
      const std::string card = uuid::new_();
      renamed.index_or_insert(id) = card;
      copied.put("cards", card, model::lines::restamped(*line, at, by));
    }
    for (const char* table : {"values", "items"}) {
      for (const auto& [id, line] : *state.table(table)) {
        json::Value copy = model::lines::restamped(*line, at, by);
        const std::string old_card = *json::text_at(copy, "cardId");
        const std::string& card = *renamed.get(old_card);
        (*copy.as_object())["cardId"] = json::Value(card);
        copied.put(table, card + std::string(id).substr(old_card.size()), std::move(copy));
      }
    }
    return copied;
  }
};

Paste& paste() {
  static Paste made;
  return made;
}

void BM_PasteTenThousandCards(benchmark::State& state) {
  Paste& p = paste();
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(p.before, p.pasted, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    auto base = base::CollectionBase::open_existing(p.pasted.string(), true);
    if (!base || !(*base)->write_undoable(p.change, at, by)) {
      state.SkipWithError("the paste was not written");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(card_count));
}
BENCHMARK(BM_PasteTenThousandCards)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PasteTenThousandCardsFloor(benchmark::State& state) {
  Paste& p = paste();
  if (!fs::exists(p.pasted)) {
    state.SkipWithError("the paste did not run before");
    return;
  }
  const auto rows = bench::WrittenRows::read(p.pasted.string(), p.last_number);
  const fs::path floor = p.dir / "floor.quillex";
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(p.before, floor, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    rows.write_into(floor.string(), false);
  }
  state.counters["rows"] = static_cast<double>(rows.row_count());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(card_count));
}
BENCHMARK(BM_PasteTenThousandCardsFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace paste_bench
