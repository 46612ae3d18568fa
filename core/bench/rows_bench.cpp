// The rows of an open list of 100,000 cards of 7 cells (French and English titles, series and numbers,
// authors, dates, prices, genres): folding, sort keys, and what one keystroke of search, a sort, a grouping
// and the update of one row cost.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/folding.hpp"
#include "model/ordering.hpp"
#include "model/table/list_rows.hpp"

namespace rows_bench {
namespace {

using namespace quillex::model;
using table::ListRow;
using table::ListRows;
using table::ListSort;

// The ids come from indexes 0 to kRows - 1, and BM_Update draws its indexes below the same bound,
// so each card it updates is one the list holds.
constexpr std::size_t kRows = 100000;

const char* const kTitles[] = {
    "Les Mis\u00e9rables",
    "L'\u00c9tranger",
    "\u00c0 la recherche du temps perdu",
    "Le Petit Prince \u2014 \u00e9dition illustr\u00e9e",
    "Ast\u00e9rix et Cl\u00e9op\u00e2tre",
    "\u0152uvres compl\u00e8tes",
    "La B\u00eate humaine",
    "Notre-Dame de Paris",
    "Un \u00e9t\u00e9 chaud",
    "Les Aventures de Tintin",
    "The Adventures of Tintin: The Secret of the Unicorn",
    "Watchmen",
    "The Lord of the Rings",
    "Dune Messiah",
    "Blade Runner 2049",
    "Abbey Road [Remastered]",
    "Spider-Man",
    "A Tale of Two Cities",
    "Blake et Mortimer",
    "Yoko Tsuno",
};
const char* const kAuthors[] = {
    "Victor Hugo",        "Albert Camus",  "Marcel Proust",   "Antoine de Saint-Exup\u00e9ry",
    "Ren\u00e9 Goscinny", "Herg\u00e9",    "\u00c9mile Zola", "Alan Moore",
    "J. R. R. Tolkien",   "Frank Herbert", "Edgar P. Jacobs", "Roger Leloup",
};
const char* const kGenres[] = {
    "Roman", "Bande dessin\u00e9e", "Science-fiction", "Po\u00e9sie", "Essai", "Comics", "Musique",
    "",      "Th\u00e9\u00e2tre"};

// The id depends on i alone and the cells on the generator's state, so a second call with the same
// i gives the same card with other cells. The order of the cells is relied on elsewhere: the
// benchmarks sort by cells 0 and 2, and genres() reads cell 6.
ListRow make_row(std::mt19937& random, std::size_t i) {
  // The remainder of the raw output gives the same data with every standard library, which
  // std::uniform_int_distribution does not promise. n must not be zero, and adding, dropping or
  // moving a pick changes all the cells drawn after it.
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  ListRow row;
  // Both numbers keep their width over the whole range: i = 99999 gives 100099999 and
  // 100000699993.
  row.id = "0b7e" + std::to_string(100000000 + i) + "-4c1a-9f2e-" + std::to_string(100000000000 + i * 7);
  std::string title = kTitles[pick(std::size(kTitles))];
  row.cells.push_back(title + ", tome " + std::to_string(1 + pick(60)));
  row.cells.push_back(kTitles[pick(std::size(kTitles))]);
  row.cells.push_back("Tome " + std::to_string(1 + pick(120)));
  row.cells.push_back(kAuthors[pick(std::size(kAuthors))]);
  // Days stop at 28, so each date exists in any month. Months and days below 10 get a zero, as in
  // 1987-03-14, which makes the order of the texts the order of the dates.
  const std::size_t year = 1900 + pick(125), month = 1 + pick(12), day = 1 + pick(28);
  row.cells.push_back(std::to_string(year) + (month < 10 ? "-0" : "-") + std::to_string(month) +
                      (day < 10 ? "-0" : "-") + std::to_string(day));
  // Cents run from 10 to 98, so they have two digits without padding.
  const std::size_t euros = 5 + pick(60), cents = 10 + pick(89);
  row.cells.push_back(std::to_string(euros) + "," + std::to_string(cents) + " \u20ac");
  row.cells.push_back(kGenres[pick(std::size(kGenres))]);
  return row;
}

const std::vector<ListRow>& all_rows() {
  // Built on the first call and kept, so the repeated runs of a benchmark work on the same rows;
  // the fixed seed repeats them from one process to the next.
  static const std::vector<ListRow> rows = [] {
    std::mt19937 random(42);
    std::vector<ListRow> out;
    out.reserve(kRows);
    for (std::size_t i = 0; i < kRows; ++i) out.push_back(make_row(random, i));
    return out;
  }();
  return rows;
}

std::vector<std::pair<std::string, std::string>> genres() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ListRow& row : all_rows()) out.emplace_back(row.id, row.cells[6]);
  return out;
}

// One ListRows for the benchmarks that only read, with its genre grouping and its first column sorted once.
ListRows& shared_rows() {
  // The benchmarks call this before their timed loop, so the building is not measured. BM_Update
  // changes this same object; it is registered last, so in the default order the others have run
  // before its changes.
  static const std::unique_ptr<ListRows> rows = [] {
    auto made = std::make_unique<ListRows>(all_rows());
    made->set_grouping("genre", genres());
    // The result is dropped: the call is there to have the first column's order made before
    // BM_ShownSort and the others that sort by it are timed.
    made->shown("", ListSort{0, true}, std::nullopt);
    return made;
  }();
  return *rows;
}

void BM_Fold(benchmark::State& state) {
  const auto& rows = all_rows();
  // Counts the UTF-8 bytes of one pass over the cells; the total for the rate is this times the
  // iterations.
  std::int64_t bytes = 0;
  for (const ListRow& row : rows) {
    for (const std::string& cell : row.cells) bytes += static_cast<std::int64_t>(cell.size());
  }
  for (auto _ : state) {
    for (const ListRow& row : rows) {
      for (const std::string& cell : row.cells) benchmark::DoNotOptimize(folding::fold(cell));
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_Fold)->Unit(benchmark::kMillisecond);

void BM_SortKeys(benchmark::State& state) {
  const auto& rows = all_rows();
  for (auto _ : state) {
    for (const ListRow& row : rows) benchmark::DoNotOptimize(ordering::key(row.cells[0]));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(BM_SortKeys)->Unit(benchmark::kMillisecond);

// Opening a list: each row's cells joined and folded, and the index of the cards.
void BM_OpenListRows(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // The copy is made, and the list destroyed below, with the clock stopped, so only the
    // construction and the count are timed.
    std::vector<ListRow> copy = all_rows();
    state.ResumeTiming();
    auto rows = std::make_unique<ListRows>(std::move(copy));
    benchmark::DoNotOptimize(rows->count());
    state.PauseTiming();
    rows.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenListRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShownSearch(benchmark::State& state) {
  ListRows& rows = shared_rows();
  // The benchmark's argument is an index into this array, and DenseRange includes both ends, so a
  // search added here needs a higher upper bound there.
  const char* const searches[] = {"\u00e9", "\u00c9t\u00e9 ch", "tome 1", "zola"};
  const char* search = searches[state.range(0)];
  std::size_t found = 0;
  for (auto _ : state) found = rows.shown(search, std::nullopt, std::nullopt).size();
  state.counters["rows"] = static_cast<double>(found);
}
BENCHMARK(BM_ShownSearch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_ShownSort(benchmark::State& state) {
  ListRows& rows = shared_rows();
  const bool ascending = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(rows.shown("", ListSort{0, ascending}, std::nullopt));
}
BENCHMARK(BM_ShownSort)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ShownSearchSort(benchmark::State& state) {
  ListRows& rows = shared_rows();
  for (auto _ : state) benchmark::DoNotOptimize(rows.shown("tome 1", ListSort{0, false}, std::nullopt));
}
BENCHMARK(BM_ShownSearchSort)->Unit(benchmark::kMillisecond);

// The first sort by a column makes its keys and its order.
void BM_FirstSort(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto rows = std::make_unique<ListRows>(all_rows());
    state.ResumeTiming();
    // Column 2 holds only 120 different texts, "Tome 1" to "Tome 120", so about 833 rows share
    // each one and the sort meets many ties. A new list is needed each time, since a second sort
    // would find the keys and order made.
    benchmark::DoNotOptimize(rows->shown("", ListSort{2, true}, std::nullopt));
    state.PauseTiming();
    rows.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstSort)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShownGroup(benchmark::State& state) {
  ListRows& rows = shared_rows();
  // The name must be the one shared_rows() gave to set_grouping.
  for (auto _ : state) benchmark::DoNotOptimize(rows.shown("", ListSort{0, true}, "genre"));
}
BENCHMARK(BM_ShownGroup)->Unit(benchmark::kMillisecond);

void BM_ShownSearchGroup(benchmark::State& state) {
  ListRows& rows = shared_rows();
  for (auto _ : state) benchmark::DoNotOptimize(rows.shown("tome 1", std::nullopt, "genre"));
}
BENCHMARK(BM_ShownSearchGroup)->Unit(benchmark::kMillisecond);

// One card changed, with the first column sorted: its folded text and its sort key are made again and the
// card moves in the sorted order.
void BM_Update(benchmark::State& state) {
  ListRows& rows = shared_rows();
  std::mt19937 random(7);
  std::vector<ListRow> changed;
  for (std::size_t i = 0; i < 64; ++i) {
    ListRow row = make_row(random, random() % kRows);
    row.cells[0] = (i % 2 ? "Zz " : "Aa ") + row.cells[0];
    changed.push_back(std::move(row));
    // Each card is entered twice in a row, with texts far apart: "Aa " then "Ya " for even i, "Zz
    // " then "Bz " for odd i. The second update therefore moves the card across much of the order
    // instead of leaving it in place.
    changed.push_back(changed.back());
    changed.back().cells[0][0] = i % 2 ? 'B' : 'Y';
  }
  std::size_t i = 0;
  // The 128 changes are made before the loop and used in turn. When they start over, a card left
  // at "Ya " goes back to "Aa ", so later passes still move cards.
  for (auto _ : state) rows.update(changed[i++ % changed.size()]);
}
BENCHMARK(BM_Update)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rows_bench
