// The statistics of 100,000 cards over every measure and period, and of 10,000 and 300,000 over all time,
// and an edit of 10,000 cards of two families written as one undoable step, each beside a "Floor" twin that
// makes the same SQLite reads (or reads and writes) with bare prepared statements and no conversion.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bare_sqlite.hpp"
#include "base/multi_edit.hpp"
#include "bench_base.hpp"
#include "fingerprint/fingerprint.hpp"
#include "instant/instant.hpp"
#include "model/statistics.hpp"
#include "store/collection_store.hpp"

namespace statistics_bench {
namespace {

using namespace quillex::bench;

using quillex::model::schema::Field;
using quillex::model::statistics::FieldsByMeasure;
using quillex::model::statistics::Measure;
using quillex::model::statistics::Period;
using quillex::store::CollectionStore;

constexpr std::string_view device = "mac-00000000-0000-4000-8000-000000000001";
constexpr const char* today = "2025-03-15";

// A field of the benchmark bases: its id, type and the measure it feeds.
struct BenchField {
  const char* id;
  const char* type;
  Measure measure;
};

constexpr BenchField statistics_fields[] = {
    {"f-title", "text", Measure::Title},         {"f-series", "text", Measure::Series},
    {"f-number", "number", Measure::Number},     {"f-people", "tags", Measure::People},
    {"f-year", "number", Measure::Year},         {"f-price", "price", Measure::PurchasePrice},
    {"f-bought", "date", Measure::PurchaseDate}, {"f-value", "price", Measure::Value},
    {"f-wish", "checkbox", Measure::Wish},       {"f-split", "choice", Measure::Split},
    {"f-loan", "loan", Measure::Loan},
};
constexpr int statistics_cards = 100'000;
constexpr int fewest_cards = 10'000;
constexpr int most_cards = 300'000;

// A base of `card_count` cards, card i numbered i + 1 with the id card_id(i), then the identifiers `others`
// numbered in turn; `fill(rows, number_of)` writes the rows, number_of giving the number of one of `others`.
struct CardBase {
  template <class Fill>
  CardBase(const char* name, int card_count, const std::vector<std::string>& others, Fill fill)
      : base(name, device, [&](sqlite3* db) {
          Rows rows(db, marked_at);
          for (int i = 0; i < card_count; ++i) {
            cards.push_back(card_id(i));
            rows.uuid(i + 1, cards.back());
          }
          for (std::size_t k = 0; k < others.size(); ++k)
            rows.uuid(card_count + 1 + static_cast<std::int64_t>(k), others[k]);
          fill(rows, [&](const std::string& id) {
            for (std::size_t k = 0; k < others.size(); ++k) {
              if (others[k] == id) return card_count + 1 + static_cast<std::int64_t>(k);
            }
            std::abort();
          });
        }) {}

  const std::string& path() const { return base.path(); }
  CollectionStore open() const { return base.open(); }

  std::vector<std::string> cards;
  Base base;
};

// An element with its fingerprint.
void element(Rows& rows, std::int64_t n, std::int64_t field, const std::string& text, double rank) {
  rows.element(n, field, quillex::fingerprint::of(text), text, rank);
}

std::vector<std::string> statistics_others() {
  std::vector<std::string> ids = {"family-books", "family-comics"};
  for (const auto& field : statistics_fields) ids.emplace_back(field.id);
  return ids;
}

// Card i: a title, a series of 40 with its number, two people of 300, a year, a price, a day over three
// years, a value on two cards of three, a wish on one of ten, a split of 12 values, a loan on one of 100.
// Each size is made once and kept for every benchmark that reads it.
const CardBase& statistics_base(int cards = statistics_cards) {
  static std::map<int, std::unique_ptr<CardBase>> made;
  auto& built = made[cards];
  if (built) return *built;
  built = std::make_unique<CardBase>(
      "quillex-statistics-bench", cards, statistics_others(), [cards](auto& rows, auto number_of) {
        auto field = [&](const char* id) { return number_of(id); };
        for (int i = 0; i < cards; ++i) {
          const std::int64_t n = i + 1;
          rows.card(n, number_of(i % 4 == 0 ? "family-comics" : "family-books"));
          rows.text(n, field("f-title"), "Title " + decimal(i));
          rows.text(n, field("f-series"), "Series " + decimal(i % 40));
          rows.number(n, field("f-number"), i / 40 % 300 + 1);
          element(rows, n, field("f-people"), "Person " + decimal(i % 300), 1);
          element(rows, n, field("f-people"), "Author " + decimal(i * 7 % 300), 2);
          rows.number(n, field("f-year"), 1950 + i % 75);
          rows.number(n, field("f-price"), i % 90 + 0.5);
          rows.text(n, field("f-bought"),
                    decimal(2022 + i % 4, 4) + "-" + decimal(i % 12 + 1, 2) + "-" + decimal(i % 28 + 1, 2));
          if (i % 3 != 0) rows.number(n, field("f-value"), i % 120);
          if (i % 10 == 0) rows.text(n, field("f-wish"), "true", true);
          rows.text(n, field("f-split"), "Genre " + decimal(i % 12));
          if (i % 100 == 0) {
            rows.text(n, field("f-loan"),
                      R"({"borrower":"Friend )" + decimal(i % 17) + R"(","loanDate":"2024-0)" +
                          decimal(i % 9 + 1) + R"(-01"})",
                      true);
          }
        }
      });
  return *built;
}

FieldsByMeasure statistics_request() {
  FieldsByMeasure fields;
  for (const auto& f : statistics_fields) {
    Field field;
    field.id = f.id;
    field.type_name = f.type;
    fields[f.measure].push_back(field);
  }
  return fields;
}

std::vector<Field> counted_fields() {
  std::vector<Field> counted;
  for (const auto& [measure, fields] : statistics_request()) counted.push_back(fields.front());
  return counted;
}

// The whole computation of (period, cards): every measure read, every field counted, the report, the titles
// of the listed cards.
void BM_Statistics(benchmark::State& state) {
  const auto cards = static_cast<int>(state.range(1));
  const CardBase& base = statistics_base(cards);
  auto store = base.open();
  const auto fields = statistics_request();
  const auto counted = counted_fields();
  const Period period(static_cast<Period::Kind>(state.range(0)));
  for (auto _ : state) {
    auto figures = store.statistics(base.cards, fields, counted, period, today);
    if (!figures) state.SkipWithError(figures.error().message.c_str());
    benchmark::DoNotOptimize(figures);
  }
  state.SetLabel(std::string(period.name()));
  state.SetItemsProcessed(state.iterations() * cards);
}
BENCHMARK(BM_Statistics)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 3, 1), {statistics_cards}})
    ->Args({Period::All, fewest_cards})
    ->Args({Period::All, most_cards})
    ->Unit(benchmark::kMillisecond);

// The reading alone.
void BM_StatisticsInput(benchmark::State& state) {
  const CardBase& base = statistics_base();
  auto store = base.open();
  auto fields = statistics_request();
  fields.erase(Measure::Title);
  const auto counted = counted_fields();
  for (auto _ : state) {
    auto input = store.statistics_input(base.cards, fields, counted);
    if (!input) state.SkipWithError(input.error().message.c_str());
    benchmark::DoNotOptimize(input);
  }
  state.SetItemsProcessed(state.iterations() * statistics_cards);
}
BENCHMARK(BM_StatisticsInput)->Unit(benchmark::kMillisecond);

// The report alone, on an input read once.
void BM_StatisticsReport(benchmark::State& state) {
  const CardBase& base = statistics_base();
  auto store = base.open();
  auto fields = statistics_request();
  fields.erase(Measure::Title);
  auto input = store.statistics_input(base.cards, fields, {});
  if (!input) std::abort();
  const Period period(static_cast<Period::Kind>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quillex::model::statistics::report(*input, period, today));
  state.SetLabel(std::string(period.name()));
  state.SetItemsProcessed(state.iterations() * statistics_cards);
}
BENCHMARK(BM_StatisticsReport)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Every row the statistics of the cards depend on, read once with bare statements, every column touched,
// nothing converted: the cells of each measured field, the cards of a counted field no measure reads, the
// family of each card.
void BM_StatisticsFloor(benchmark::State& state) {
  const auto cards = static_cast<int>(state.range(0));
  const CardBase& base = statistics_base(cards);
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(base.path().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db);
  {
    std::vector<std::int64_t> numbers;
    {
      Statement find(db, "SELECT n FROM uuid WHERE uuid = ?");
      for (const auto& f : statistics_fields) {
        sqlite3_bind_text(find.s, 1, f.id, -1, SQLITE_STATIC);
        check(sqlite3_step(find.s), db);
        numbers.push_back(sqlite3_column_int64(find.s, 0));
        sqlite3_reset(find.s);
      }
    }
    Statement values(db, "SELECT card, v, j FROM val WHERE field = ?");
    Statement elements(db, "SELECT card, text FROM item WHERE field = ?");
    Statement holders(db, "SELECT card FROM val WHERE field = ?");
    Statement families(db, "SELECT n, family FROM card");
    auto walk = [&](sqlite3_stmt* s, std::int64_t field) {
      std::int64_t sum = 0;
      if (field != 0) sqlite3_bind_int64(s, 1, field);
      while (sqlite3_step(s) == SQLITE_ROW) {
        sum += sqlite3_column_int64(s, 0);
        for (int c = 1; c < sqlite3_column_count(s); ++c) {
          if (sqlite3_column_type(s, c) == SQLITE_TEXT) {
            sum += sqlite3_column_bytes(s, c) + static_cast<unsigned char>(*sqlite3_column_text(s, c));
          } else {
            sum += static_cast<std::int64_t>(sqlite3_column_double(s, c));
          }
        }
      }
      sqlite3_reset(s);
      return sum;
    };
    for (auto _ : state) {
      std::int64_t sum = 0;
      for (std::size_t k = 0; k < numbers.size(); ++k) {
        const bool items = std::string_view(statistics_fields[k].type) == "tags";
        // Titles are read for the few listed cards alone; their field is counted.
        if (statistics_fields[k].measure == Measure::Title) {
          sum += walk(holders.s, numbers[k]);
        } else {
          sum += walk(items ? elements.s : values.s, numbers[k]);
        }
      }
      sum += walk(families.s, 0);
      benchmark::DoNotOptimize(sum);
    }
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * cards);
}
BENCHMARK(BM_StatisticsFloor)
    ->Arg(fewest_cards)
    ->Arg(statistics_cards)
    ->Arg(most_cards)
    ->Unit(benchmark::kMillisecond);

constexpr int edit_cards = 10'000;

std::vector<std::string> edit_others() {
  return {"family-a", "family-b", "a-genre", "a-tags", "b-genre", "b-tags"};
}

// Two families of 5,000 cards each sharing "Genre" (choice) and "Tags" (tags); every card holds a genre and
// one tag. The family and field lines are written through a store.
const CardBase& edit_base() {
  static CardBase built("quillex-edit-bench", edit_cards, edit_others(), [](auto& rows, auto number_of) {
    for (int i = 0; i < edit_cards; ++i) {
      const bool a = i % 2 == 0;
      rows.card(i + 1, number_of(a ? "family-a" : "family-b"));
      rows.text(i + 1, number_of(a ? "a-genre" : "b-genre"), "Rock");
      element(rows, i + 1, number_of(a ? "a-tags" : "b-tags"), "tag " + decimal(i % 50), 1);
    }
  });
  static const bool schema_written = [] {
    using quillex::json::object;
    auto store = built.open();
    quillex::model::lines::LineState schema;
    const std::string at = "2024-05-01T10:00:00.000Z";
    for (const char* family : {"family-a", "family-b"}) {
      schema.put("families", family, object({{"name", family}, {"updatedAt", at}, {"updatedBy", device}}));
    }
    for (const char* prefix : {"a", "b"}) {
      const std::string family = std::string("family-") + prefix;
      schema.put("fields", std::string(prefix) + "-genre",
                 object({{"familyId", family},
                         {"label", "Genre"},
                         {"type", "choice"},
                         {"choices", quillex::json::array({"Rock", "Jazz", "Pop"})},
                         {"updatedAt", at},
                         {"updatedBy", device}}));
      schema.put("fields", std::string(prefix) + "-tags",
                 object({{"familyId", family},
                         {"label", "Tags"},
                         {"type", "tags"},
                         {"updatedAt", at},
                         {"updatedBy", device}}));
    }
    return static_cast<bool>(store.write(schema, at, device));
  }();
  if (!schema_written) std::abort();
  return built;
}

// Every card of both families set to another genre and given a new tag: 20,000 lines, one undoable step.
void BM_EditCards(benchmark::State& state) {
  const CardBase& base = edit_base();
  auto store = base.open();
  const char* genres[] = {"Jazz", "Pop"};
  int round = 0;
  for (auto _ : state) {
    ++round;
    const std::string text = R"({"values": {"a-genre": ")" + std::string(genres[round % 2]) +
                             R"("}, "added": {"a-tags": ["round )" + decimal(round) + R"("]}})";
    auto edit = quillex::base::model::parse_edit(text);
    const std::string at = quillex::instant::text(marked_at + 1000 * round);
    auto step = quillex::base::model::edit_cards(store, *edit, base.cards, at, device);
    if (!step) state.SkipWithError(step.error().display().c_str());
    benchmark::DoNotOptimize(step);
  }
  state.SetItemsProcessed(state.iterations() * edit_cards);
}
BENCHMARK(BM_EditCards)->Unit(benchmark::kMillisecond);

// The rows the edit reads and writes, with bare statements and the numbers at hand, in one transaction:
// each card's value and elements read, its value replaced and an element added.
void BM_EditCardsFloor(benchmark::State& state) {
  const CardBase& base = edit_base();
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(base.path().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db);
  check(sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr), db);
  {
    std::int64_t fields[4];
    {
      Statement find(db, "SELECT n FROM uuid WHERE uuid = ?");
      const char* ids[] = {"a-genre", "a-tags", "b-genre", "b-tags"};
      for (int k = 0; k < 4; ++k) {
        sqlite3_bind_text(find.s, 1, ids[k], -1, SQLITE_STATIC);
        check(sqlite3_step(find.s), db);
        fields[k] = sqlite3_column_int64(find.s, 0);
        sqlite3_reset(find.s);
      }
    }
    Statement read_value(db, "SELECT v, j, extra, at, by FROM val WHERE card = ? AND field = ?");
    Statement read_elements(db, "SELECT fp, rank FROM item WHERE card = ? AND field = ?");
    Statement put_value(db,
                        "INSERT OR REPLACE INTO val (card, field, v, j, at, by) VALUES (?, ?, ?, 0, ?, 1)");
    Statement put_element(
        db, "INSERT OR REPLACE INTO item (card, field, fp, text, rank, at, by) VALUES (?, ?, ?, ?, ?, ?, 1)");
    int round = 0;
    for (auto _ : state) {
      ++round;
      const std::string tag = "floor " + decimal(round);
      const std::string fp = quillex::fingerprint::of(tag);
      check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
      for (int i = 0; i < edit_cards; ++i) {
        const std::int64_t genre = fields[i % 2 == 0 ? 0 : 2];
        const std::int64_t tags = fields[i % 2 == 0 ? 1 : 3];
        std::int64_t sum = 0;
        sqlite3_bind_int64(read_value.s, 1, i + 1);
        sqlite3_bind_int64(read_value.s, 2, genre);
        while (sqlite3_step(read_value.s) == SQLITE_ROW) sum += sqlite3_column_bytes(read_value.s, 0);
        sqlite3_reset(read_value.s);
        double rank = 0;
        sqlite3_bind_int64(read_elements.s, 1, i + 1);
        sqlite3_bind_int64(read_elements.s, 2, tags);
        while (sqlite3_step(read_elements.s) == SQLITE_ROW)
          rank = std::max(rank, sqlite3_column_double(read_elements.s, 1));
        sqlite3_reset(read_elements.s);
        benchmark::DoNotOptimize(sum);

        sqlite3_bind_int64(put_value.s, 1, i + 1);
        sqlite3_bind_int64(put_value.s, 2, genre);
        sqlite3_bind_text(put_value.s, 3, round % 2 ? "Jazz" : "Pop", -1, SQLITE_STATIC);
        sqlite3_bind_int64(put_value.s, 4, marked_at + round);
        put_value.step();
        sqlite3_bind_int64(put_element.s, 1, i + 1);
        sqlite3_bind_int64(put_element.s, 2, tags);
        sqlite3_bind_text(put_element.s, 3, fp.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(put_element.s, 4, tag.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_double(put_element.s, 5, rank + 1);
        sqlite3_bind_int64(put_element.s, 6, marked_at + round);
        put_element.step();
      }
      check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * edit_cards);
}
BENCHMARK(BM_EditCardsFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace statistics_bench
