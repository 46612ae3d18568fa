// The statistics of the demo collection of 10,000, 100,000 and 300,000 cards as the window asks them: every
// card, in an order unrelated to their numbers (as a sorted table gives them), the field of each measure
// that the window reads by default, every field counted, through the exported interface on a base opened
// for the request. Beside it, its floor: a bare connection opened, then the same rows read once with bare
// prepared statements, nothing converted: the ids and their numbers, the cells of each measured field, the
// cards of each counted field no measure reads, the family of each card, and the titles of the cards the
// report lists.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bare_sqlite.hpp"
#include "demo_base.hpp"
#include "foundation/peak_memory.hpp"
#include "model/schema.hpp"
#include "quillex/bridge/generated/bridge.hpp"
#include "store/schema_queries.hpp"

namespace statistics_demo_bench {
namespace {

using namespace quillex::bench;
using quillex::model::schema::Field;
using quillex::model::schema::FieldType;

std::string local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm civil{};
  localtime_r(&now, &civil);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &civil);
  return day;
}

constexpr std::string_view measures[] = {"title", "series",        "number",       "people",
                                         "year",  "purchasePrice", "purchaseDate", "value",
                                         "wish",  "split",         "loan"};

// The field each measure reads by default: the field of its role, else the first choice field for "split"
// and the first loan field for "loan".
struct Request {
  explicit Request(std::int64_t card_count) : path(demo_base(card_count)) {
    auto store = quillex::store::CollectionStore::open(path, false);
    if (!store || !store->read_numbers()) std::abort();
    auto families = quillex::model::schema::families(*store);
    if (!families || families->size() != 1) std::abort();
    auto read = quillex::model::schema::fields(*store, families->front().id, false);
    if (!read) std::abort();
    for (const Field& field : *read) {
      counted.push_back(field.id);
      const auto type = field.kind();
      std::string measure;
      if (field.role) measure = *field.role;
      if (type == FieldType::Choice && !fields.contains("split")) measure = "split";
      if (type == FieldType::Loan && !fields.contains("loan")) measure = "loan";
      if (measure.empty() || fields.contains(measure)) continue;
      if (std::ranges::find(measures, measure) == std::end(measures)) continue;
      fields[measure] = {field.id};
      numbers[measure] = {*store->known_number(field.id), field.has_items()};
    }
    for (const Field& field : *read) {
      const std::int64_t n = *store->known_number(field.id);
      if (std::ranges::none_of(numbers, [&](const auto& measure) { return measure.second.first == n; }))
        unread.emplace_back(n, field.has_items());
    }

    sqlite3* db = open_bare(path);
    Statement ids(db, "SELECT u.uuid FROM card c JOIN uuid u ON u.n = c.n WHERE c.trashed IS NULL");
    while (sqlite3_step(ids.s) == SQLITE_ROW)
      cards.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(ids.s, 0)));
    sqlite3_finalize(ids.s);
    ids.s = nullptr;
    sqlite3_close(db);
    std::ranges::shuffle(cards, std::mt19937(7));
  }

  std::string path;
  std::vector<std::string> cards;
  std::unordered_map<std::string, std::vector<std::string>> fields;
  std::vector<std::string> counted;
  // The number of each measure's field and of each counted field no measure reads, and whether it holds
  // elements.
  std::map<std::string, std::pair<std::int64_t, bool>> numbers;
  std::vector<std::pair<std::int64_t, bool>> unread;
  std::string today = local_today();
};

const Request& request(std::int64_t cards) {
  static std::map<std::int64_t, std::unique_ptr<Request>> made;
  auto& held = made[cards];
  if (!held) held = std::make_unique<Request>(cards);
  return *held;
}

void BM_DemoStatistics(benchmark::State& state) {
  const Request& r = request(state.range(0));
  const PeakMemory memory;
  std::int64_t counted = 0;
  for (auto _ : state) {
    auto base = quillex::bridge::CollectionBase::openExisting(r.path, false);
    auto answer = base->statistics(r.cards, r.fields, r.counted, "all", r.today);
    counted = answer.report.count;
    benchmark::DoNotOptimize(answer);
  }
  if (counted != static_cast<std::int64_t>(r.cards.size())) state.SkipWithError("cards are missing");
  memory.report(state);
  note_load(state);
}
BENCHMARK(BM_DemoStatistics)->Apply(quillex::bench::demo_sizes);

void BM_DemoStatisticsFloor(benchmark::State& state) {
  const Request& r = request(state.range(0));
  // The cards the report lists: the five most valued and the lent ones, found once.
  std::vector<std::int64_t> listed;
  {
    sqlite3* db = open_bare(r.path);
    Statement lent(db, "SELECT card FROM val WHERE field = ?");
    sqlite3_bind_int64(lent.s, 1, r.numbers.at("loan").first);
    while (sqlite3_step(lent.s) == SQLITE_ROW) listed.push_back(sqlite3_column_int64(lent.s, 0));
    Statement valued(db, "SELECT card FROM val WHERE field = ? ORDER BY v DESC LIMIT 5");
    sqlite3_bind_int64(valued.s, 1, r.numbers.at("value").first);
    while (sqlite3_step(valued.s) == SQLITE_ROW) listed.push_back(sqlite3_column_int64(valued.s, 0));
    sqlite3_finalize(lent.s);
    sqlite3_finalize(valued.s);
    lent.s = valued.s = nullptr;
    sqlite3_close(db);
  }
  const std::int64_t title = r.numbers.at("title").first;
  for (auto _ : state) {
    sqlite3* db = open_bare(r.path);
    std::int64_t sum = 0;
    {
      check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
      Statement numbers(db, "SELECT n, uuid FROM uuid");
      Statement values(db, "SELECT card, v, j FROM val WHERE field = ?");
      Statement elements(db, "SELECT card, text FROM item WHERE field = ?");
      Statement holders(db, "SELECT card FROM val WHERE field = ?");
      Statement element_holders(db, "SELECT card FROM item WHERE field = ?");
      Statement families(db, "SELECT n, family FROM card");
      Statement titles(db, "SELECT v FROM val WHERE card = ? AND field = ?");
      sum += numbers.sum_rows();
      for (const auto& [measure, field] : r.numbers) {
        if (measure == "title") continue;
        Statement& read = field.second ? elements : values;
        sqlite3_bind_int64(read.s, 1, field.first);
        sum += read.sum_rows();
      }
      for (const auto& [field, items] : r.unread) {
        Statement& read = items ? element_holders : holders;
        sqlite3_bind_int64(read.s, 1, field);
        sum += read.sum_rows();
      }
      sum += families.sum_rows();
      for (std::int64_t card : listed) {
        sqlite3_bind_int64(titles.s, 1, card);
        sqlite3_bind_int64(titles.s, 2, title);
        sum += titles.sum_rows();
      }
      check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
    sqlite3_close(db);
    benchmark::DoNotOptimize(sum);
  }
  note_load(state);
}
BENCHMARK(BM_DemoStatisticsFloor)->Apply(quillex::bench::demo_sizes);

}  // namespace
}  // namespace statistics_demo_bench
