#pragma once

// The demo collection of 10,000, 100,000 and 300,000 cards the benchmarks of the smart-list filter and of
// opening a collection read, made once per size in a run by the core's demo writer: its first family, the
// measurement run's smart list ("Genres" has "Policier", "Année" from 1980), the columns a table of the
// family shows (its default columns and its thumbnail) and the numbers the floors name.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/appearance.hpp"
#include "model/lists.hpp"
#include "model/schema.hpp"
#include "model/table.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"
#include "store/schema_queries.hpp"
#include "support/temp_dir.hpp"

namespace quillex::bench {

// A demo base of `cards` cards, with the list, the shown columns and the numbers the floor names.
struct Demo {
  using CardList = quillex::model::lists::CardList;
  using Field = quillex::model::schema::Field;
  using CollectionStore = quillex::store::CollectionStore;

  explicit Demo(std::int64_t cards) {
    path = (dir / "demo.quillex").string();
    auto store = CollectionStore::open(path, true);
    if (!store || !quillex::model::demo::write(*store, static_cast<std::uint64_t>(cards), "mac-1", 1, {}) ||
        !store->read_numbers())
      std::abort();
    auto families = quillex::model::schema::families(*store);
    if (!families || families->empty()) std::abort();
    family = families->front().id;
    auto fields = quillex::model::schema::fields(*store, family, false);
    if (!fields) std::abort();
    std::string genres, year;
    for (const Field& field : *fields) {
      if (field.label == "Genres") genres = field.id;
      if (field.label == "Année") year = field.id;
    }
    shown = quillex::model::table::default_columns(*fields);
    if (const Field* thumbnail = quillex::model::appearance::thumbnail(*fields)) shown.push_back(*thumbnail);
    list = CardList::make("measure", "Mesure", quillex::model::lists::ListKind::Smart,
                          std::vector<std::string>{family}, quillex::model::lists::ListMatch::All,
                          {{genres, "has", quillex::json::Value("Policier"), std::nullopt},
                           {year, "ge", quillex::json::Value(1980), std::nullopt}},
                          0);
    const auto number = [&](const std::string& id) { return store->known_number(id).value_or(-1); };
    family_n = number(family);
    genres_n = number(genres);
    year_n = number(year);
    for (const Field& field : shown)
      (field.has_items() ? shown_items : shown_values).push_back(number(field.id));
  }

  quillex::testing::TempDir dir;
  std::string path;
  std::string family;
  std::vector<Field> shown;
  CardList list;
  std::int64_t family_n = -1, genres_n = -1, year_n = -1;
  std::vector<std::int64_t> shown_values, shown_items;
};

// Made once per size in the run, shared by every benchmark of the run.
inline const Demo& demo(std::int64_t cards) {
  static std::map<std::int64_t, std::unique_ptr<Demo>> made;
  auto& held = made[cards];
  if (!held) held = std::make_unique<Demo>(cards);
  return *held;
}

// A benchmark run on the demo of each size, timed on the wall clock in milliseconds.
inline void demo_sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("cards")->Unit(benchmark::kMillisecond)->UseRealTime();
  for (std::int64_t cards : {10'000, 100'000, 300'000}) benchmark->Arg(cards);
}

// The machine's load beside a figure, as a counter.
// The path of the demo of `cards` cards, for the benchmarks that read it through a store of their own.
inline const std::string& demo_base(std::int64_t cards) { return demo(cards).path; }

inline void note_load(benchmark::State& state) {
  double load[1] = {0};
  if (::getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

}  // namespace quillex::bench
