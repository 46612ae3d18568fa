// The measurement run's filter step on the demo collection of 10,000, 100,000 and 300,000 cards, as the
// run plays it: a store of its own opened on the collection's file, then the content of the smart list
// "Genres" has "Policier" and "Année" from 1980 read as the window reads a source, its search keys left for
// later. Beside it, its floor in the same run: a bare SQLite connection opened on the same file that reads
// the list's cards with their ids and the cells of the columns the step's rows show, each page it needs
// read once (QuillexCore/testing/smart_list_floor.hpp), and two such connections reading half each at once.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Quillex5/model/measure/measure_run.hpp"
#include "Quillex5/model/window/source_content.hpp"
#include "QuillexCore/testing/smart_list_floor.hpp"
#include "foundation/peak_memory.hpp"

namespace window_filter_bench {
namespace {

using quillex::app::CardList;
using quillex::app::Family;
using quillex::app::Field;
using quillex::app::MeasureFilter;
using quillex::app::SourceContent;
using quillex::bench::SmartListFloor;
using quillex::core_services::CollectionStore;

constexpr const char* today = "2026-05-01";
constexpr const char* currency = "EUR";

// A demo collection of that many cards in a folder of its own, written as the application writes its demo,
// with the step's list and the fields the step's rows show.
struct Demo {
  explicit Demo(std::int64_t cards)
      : folder(std::filesystem::temp_directory_path() /
               ("quillex-filter-bench-" + std::to_string(::getpid()) + "-" + std::to_string(cards))) {
    std::filesystem::create_directories(folder);
    path = (folder / "demo.sqlite").string();
    quillex::bridge::CollectionBase::open(path, false);
    quillex::core_services::DemoCollection::write(CollectionStore(path, false),
                                                  static_cast<std::uint64_t>(cards), "mac-bench", 1, {});
    CollectionStore store(path, false);
    families = store.families();
    if (families.empty()) std::abort();
    auto made = MeasureFilter::list(families.front(), store.fields(families.front().id, false));
    if (!made) std::abort();
    list = std::move(*made);
    CollectionStore own(path, false);
    const SourceContent content =
        SourceContent::read(own, {quillex::app::SourceKind::List, list.id}, families, {list}, today, currency,
                            SourceContent::Keys::Later);
    for (const auto& [family, fields] : content.columns.fields)
      for (const auto& field : fields)
        if (field) shown.push_back(*field);
    for (const auto& [family, thumbnail] : content.columns.images) shown.push_back(thumbnail);
    found = content.rows.size();
  }
  ~Demo() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  Demo(const Demo&) = delete;
  Demo& operator=(const Demo&) = delete;

  std::filesystem::path folder;
  std::string path;
  std::vector<Family> families;
  CardList list;
  std::vector<Field> shown;
  std::size_t found = 0;
};

// Made once per size in the process: the larger ones take a minute or more to write.
const Demo& demo(std::int64_t cards) {
  static std::map<std::int64_t, std::unique_ptr<Demo>> made;
  auto& held = made[cards];
  if (!held) held = std::make_unique<Demo>(cards);
  return *held;
}

void note_load(benchmark::State& state) {
  double load[1] = {0};
  if (::getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

// The step and its floor are each timed on the demos of these sizes.
void at_each_size(benchmark::internal::Benchmark* timed) {
  timed->ArgName("cards")
      ->Arg(10'000)
      ->Arg(100'000)
      ->Arg(300'000)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void BM_WindowFilterStep(benchmark::State& state) {
  const Demo& d = demo(state.range(0));
  const quillex::bench::PeakMemory memory;
  std::int64_t found = 0;
  for (auto _ : state) {
    found = MeasureFilter::read(d.path, d.families, d.list, today, currency);
    if (found != static_cast<std::int64_t>(d.found)) {
      state.SkipWithError("the rows are not those of the first read");
      break;
    }
  }
  memory.report(state);
  state.counters["found"] = static_cast<double>(found);
  note_load(state);
}
BENCHMARK(BM_WindowFilterStep)->Apply(at_each_size);

// The floor, its connections opened afresh for each read as the step opens its store: on one connection, or
// on two at once, each reading the cards of half the tagged ones on its own thread, as a store reading its
// list in shares could at best.
void BM_WindowFilterStepFloor(benchmark::State& state) {
  const Demo& d = demo(state.range(0));
  const bool halves = state.range(1) == 2;
  SmartListFloor::Numbers numbers;
  std::int64_t middle = 0;
  {
    sqlite3* db = quillex::bench::open_bare(d.path);
    numbers.family = SmartListFloor::number_of(db, d.families.front().id);
    numbers.genres = SmartListFloor::number_of(db, d.list.conditions.at(0).field);
    numbers.year = SmartListFloor::number_of(db, d.list.conditions.at(1).field);
    for (const Field& field : d.shown)
      (field.has_items() ? numbers.shown_items : numbers.shown_values)
          .push_back(SmartListFloor::number_of(db, field.id));
    quillex::bench::Statement find(
        db,
        "SELECT card FROM item WHERE field = ?1 AND text = 'Policier' ORDER BY card "
        "LIMIT 1 OFFSET (SELECT count(*) / 2 FROM item WHERE field = ?1 AND text = "
        "'Policier')");
    sqlite3_bind_int64(find.s, 1, numbers.genres);
    if (sqlite3_step(find.s) == SQLITE_ROW) middle = sqlite3_column_int64(find.s, 0);
    sqlite3_close(db);
  }
  SmartListFloor::Numbers first = numbers, second = numbers;
  first.last_card = middle - 1;
  second.first_card = middle;
  const auto read = [&d](const SmartListFloor::Numbers& part, std::size_t& found, std::int64_t& sum) {
    sqlite3* db = quillex::bench::open_bare(d.path);
    {
      SmartListFloor floor(db, part);
      found = floor.read(true);
      sum += floor.sum();
    }
    sqlite3_close(db);
  };
  std::size_t found = 0;
  std::int64_t sum = 0;
  for (auto _ : state) {
    if (halves) {
      std::size_t other_found = 0;
      std::int64_t other_sum = 0;
      std::thread other([&] { read(second, other_found, other_sum); });
      read(first, found, sum);
      other.join();
      found += other_found;
      sum += other_sum;
    } else {
      read(numbers, found, sum);
    }
    if (found != d.found) {
      state.SkipWithError("the floor found other cards");
      break;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["found"] = static_cast<double>(found);
  note_load(state);
}
BENCHMARK(BM_WindowFilterStepFloor)
    ->ArgNames({"cards", "connections"})
    ->ArgsProduct({{10'000, 100'000, 300'000}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace window_filter_bench
