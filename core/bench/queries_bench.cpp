// The store's typed queries against bare SQLite on bases of 10,000 and 100,000 cards of one family with 7
// fields (six values and a tags field of two elements per card) and 10 lists of 1,000 members. Each query
// has a "Bare" twin that runs the statements it rests on with bare prepared statements and reads every
// column once, so the ratio shows what the query adds (number maps, JSON values, texts of cells, lines).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuillexCore/testing/rows_floor.hpp"
#include "bare_sqlite.hpp"
#include "base/collection_base.hpp"
#include "bench_base.hpp"
#include "books_base.hpp"
#include "foundation/peak_memory.hpp"
#include "instant/instant.hpp"
#include "model/schema.hpp"
#include "model/table/list_rows.hpp"
#include "quillex/bridge/generated/bridge.hpp"
#include "store/collection_store.hpp"
#include "store/schema_queries.hpp"

namespace queries_bench {
namespace {

using namespace quillex::bench;
using namespace quillex::bench::books;

using quillex::store::CollectionStore;

CollectionStore open_store() { return base().open(); }

std::vector<quillex::model::schema::Field> fields_of(CollectionStore& store) {
  auto fields = quillex::model::schema::fields(store, family_id, false);
  if (!fields || fields->size() != field_count) std::abort();
  return std::move(*fields);
}

// The rows of every card of the family with a cell per field; empty when one is missing.
std::vector<quillex::model::table::ListRow> list_rows(CollectionStore& store, int cards) {
  const auto fields = fields_of(store);
  std::vector<const quillex::model::schema::Field*> columns;
  for (const auto& field : fields) columns.push_back(&field);
  auto rows = quillex::model::schema::rows_asked(store, family_id, columns, {});
  if (!rows || rows->size() != static_cast<std::size_t>(cards)) return {};
  return std::move(*rows);
}

void BM_RowsAsked(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  auto store = base(cards).open();
  for (auto _ : state) {
    auto rows = list_rows(store, cards);
    if (rows.empty()) {
      state.SkipWithError("rows are missing");
      break;
    }
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * cards);
}
BENCHMARK(BM_RowsAsked)->Arg(small_card_count)->Arg(card_count)->Unit(benchmark::kMillisecond);

// The statements the rows rest on, every column of every row read (QuillexCore/testing/rows_floor.hpp).
void BM_BareRowsStatements(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  sqlite3* db = open_bare(base(cards).path());
  {
    RowsFloor floor(db);
    for (auto _ : state) benchmark::DoNotOptimize(floor.read());
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * cards);
}
BENCHMARK(BM_BareRowsStatements)->Arg(small_card_count)->Arg(card_count)->Unit(benchmark::kMillisecond);

// The cells of every value field read through the field's index, as the rows of chosen cards, of a family
// whose cards are numbered far apart, or of a few of many fields are read; beside the same rows read in
// the order of the table.
void BM_FieldCellsStatements(benchmark::State& state) {
  sqlite3* db = open_bare(base().path());
  {
    Statement by_field(db, "SELECT card, field, v, j FROM val WHERE field = ?");
    Statement by_card(db, "SELECT card, field, v, j FROM val WHERE card BETWEEN ? AND ?");
    for (auto _ : state) {
      std::int64_t sum = 0;
      if (state.range(0) == 0) {
        for (int f = 0; f < field_count; ++f) {
          if (f == tags_field) continue;
          sqlite3_bind_int64(by_field.s, 1, field_number(f));
          sum += by_field.sum_rows();
        }
      } else {
        sqlite3_bind_int64(by_card.s, 1, card_number(0));
        sqlite3_bind_int64(by_card.s, 2, card_number(card_count - 1));
        sum += by_card.sum_rows();
      }
      benchmark::DoNotOptimize(sum);
    }
  }
  sqlite3_close(db);
}
BENCHMARK(BM_FieldCellsStatements)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A list opened from nothing as a client of the exported interface opens it: the base opened (its number
// maps read whole while the rows are read, where a processor is left for them), the family's fields read, the
// rows of its cards read and made into the list's rows (folded, indexed). The window takes another road:
// app_bench's BM_WindowOpensAndLists.
void BM_OpenAndList(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  const auto& path = base(cards).path();
  const PeakMemory memory;
  for (auto _ : state) {
    auto opened = quillex::base::CollectionBase::open(path, false);
    if (!opened) {
      state.SkipWithError(opened.error().text.c_str());
      break;
    }
    auto fields = (*opened)->fields(family_id, false);
    if (!fields || fields->size() != field_count) {
      state.SkipWithError("fields are missing");
      break;
    }
    std::vector<std::optional<std::string>> columns;
    for (const auto& field : *fields) columns.emplace_back(field.id);
    auto rows = (*opened)->rows(family_id, columns, std::nullopt, false);
    if (!rows || rows->size() != static_cast<std::size_t>(cards)) {
      state.SkipWithError("rows are missing");
      break;
    }
    quillex::model::table::ListRows list(std::move(*rows));
    benchmark::DoNotOptimize(list.count());
  }
  memory.report(state);
  state.SetItemsProcessed(state.iterations() * cards);
}
BENCHMARK(BM_OpenAndList)->Arg(small_card_count)->Arg(card_count)->Unit(benchmark::kMillisecond);

// The open list's first sort, by the texts of its first column.
void BM_FirstSortOfList(benchmark::State& state) {
  auto store = open_store();
  const auto rows = list_rows(store, card_count);
  if (rows.empty()) std::abort();
  for (auto _ : state) {
    state.PauseTiming();
    auto list = std::make_unique<quillex::model::table::ListRows>(rows);
    state.ResumeTiming();
    benchmark::DoNotOptimize(list->shown("", quillex::model::table::ListSort{0, true}, std::nullopt));
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstSortOfList)->Unit(benchmark::kMillisecond)->Iterations(5);

// SQLite sorting the same texts: the first column's values in case-blind order.
void BM_BareOrderBy(benchmark::State& state) {
  sqlite3* db = open_bare(base().path());
  {
    Statement sorted(db, "SELECT card, v FROM val WHERE field = ? ORDER BY v COLLATE NOCASE");
    for (auto _ : state) {
      sqlite3_bind_int64(sorted.s, 1, field_number(0));
      benchmark::DoNotOptimize(sorted.sum_rows());
    }
  }
  sqlite3_close(db);
}
BENCHMARK(BM_BareOrderBy)->Unit(benchmark::kMillisecond);

void BM_Content(benchmark::State& state) {
  auto store = open_store();
  std::vector<std::string> ids;
  for (int k = 0; k < 4096; ++k) ids.push_back(card_id((k * 7919) % card_count));
  std::size_t k = 0;
  for (auto _ : state) {
    auto held = quillex::model::schema::content(store, ids[k++ & 4095]);
    if (!held || held->values.size() != field_count - 1) {
      state.SkipWithError("values are missing");
      break;
    }
    benchmark::DoNotOptimize(held);
  }
}
BENCHMARK(BM_Content)->Unit(benchmark::kMicrosecond);

void BM_BareContentStatements(benchmark::State& state) {
  sqlite3* db = open_bare(base().path());
  {
    Statement values(db, "SELECT field, v, j FROM val WHERE card = ?");
    Statement items(db, "SELECT field, text FROM item WHERE card = ? ORDER BY field, rank");
    std::size_t k = 0;
    for (auto _ : state) {
      const auto n = card_number(static_cast<int>(((k++ & 4095) * 7919) % card_count));
      sqlite3_bind_int64(values.s, 1, n);
      sqlite3_bind_int64(items.s, 1, n);
      std::int64_t sum = values.sum_rows() + items.sum_rows();
      benchmark::DoNotOptimize(sum);
    }
  }
  sqlite3_close(db);
}
BENCHMARK(BM_BareContentStatements)->Unit(benchmark::kMicrosecond);

// Every card's lines, 1,000 cards at a time, as a writer reads the base.
void BM_CardLines(benchmark::State& state) {
  auto store = open_store();
  auto cards = store.stored_cards();
  if (!cards || cards->size() != card_count) std::abort();
  for (auto _ : state) {
    std::size_t lines = 0;
    for (std::size_t at = 0; at < cards->size(); at += group_size) {
      auto group = std::span(*cards).subspan(at, std::min<std::size_t>(group_size, cards->size() - at));
      auto read = store.card_lines(group);
      if (!read) {
        state.SkipWithError(read.error().message.c_str());
        return;
      }
      lines += read->line_count();
    }
    if (lines < card_count * (field_count + 2)) {
      state.SkipWithError("lines are missing");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_CardLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same groups read with bare statements: the cards, their values, elements, the distinct lists and the
// memberships probed by (list, card).
void BM_BareCardLinesStatements(benchmark::State& state) {
  sqlite3* db = open_bare(base().path());
  {
    std::string in = "(";
    for (int k = 0; k < group_size; ++k) in += k == 0 ? "?" : ", ?";
    in += ")";
    Statement cards(db, "SELECT n, family, created, trashed, extra, at, by FROM card WHERE n IN " + in);
    Statement values(db, "SELECT card, field, v, j, extra, at, by FROM val WHERE card IN " + in);
    Statement items(db, "SELECT card, field, fp, text, rank, extra, at, by FROM item WHERE card IN " + in);
    // The distinct lists, one key probe each, at most 16384 / 1000 + 1 of them.
    Statement lists(
        db,
        "WITH RECURSIVE lists(n) AS (SELECT min(list) FROM member UNION ALL SELECT (SELECT min(list) "
        "FROM member WHERE list > n) FROM lists WHERE n IS NOT NULL LIMIT 17) SELECT n FROM lists WHERE "
        "n IS NOT NULL");
    std::string list_in = "(";
    for (int l = 0; l < list_count; ++l) list_in += l == 0 ? "?" : ", ?";
    list_in += ")";
    Statement members(db, "SELECT list, card, rank, extra, at, by FROM member WHERE list IN " + list_in +
                              " AND card IN " + in);
    for (auto _ : state) {
      std::int64_t sum = 0;
      for (int at = 0; at < card_count; at += group_size) {
        for (Statement* s : {&cards, &values, &items}) {
          for (int k = 0; k < group_size; ++k) sqlite3_bind_int64(s->s, k + 1, card_number(at + k));
          sum += s->sum_rows();
        }
        sum += lists.sum_rows();
        for (int l = 0; l < list_count; ++l) sqlite3_bind_int64(members.s, l + 1, list_number(l));
        for (int k = 0; k < group_size; ++k)
          sqlite3_bind_int64(members.s, list_count + k + 1, card_number(at + k));
        sum += members.sum_rows();
      }
      benchmark::DoNotOptimize(sum);
    }
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_BareCardLinesStatements)->Unit(benchmark::kMillisecond);

// The collection base's calls through the exported interface (bindings, C entry point, core and back)
// beside the same calls made on the core's object in C++. Each iteration makes the direct call (the floor)
// and the call through the interface one after the other, so that both meet the same load.
struct Crossing {
  using clock = std::chrono::steady_clock;
  clock::duration direct{}, through{};

  template <class Direct, class Through>
  void round(Direct direct_call, Through through_call) {
    const auto start = clock::now();
    direct_call();
    const auto middle = clock::now();
    through_call();
    direct += middle - start;
    through += clock::now() - middle;
  }

  void report(benchmark::State& state) const {
    const double calls = static_cast<double>(state.iterations());
    const double direct_ns = std::chrono::duration<double, std::nano>(direct).count() / calls;
    const double through_ns = std::chrono::duration<double, std::nano>(through).count() / calls;
    state.counters["direct_floor_ms"] = direct_ns / 1e6;
    state.counters["interface_ms"] = through_ns / 1e6;
    state.counters["ratio"] = through_ns / direct_ns;
  }
};

// The rows of the family's 100,000 cards, one cell for each of its seven fields.
void BM_RowsThroughInterface(benchmark::State& state) {
  auto direct = quillex::base::CollectionBase::open(base().path(), false);
  auto through = quillex::bridge::CollectionBase::open(base().path(), false);
  if (!direct) std::abort();
  std::vector<std::optional<std::string>> columns;
  for (int f = 0; f < field_count; ++f) columns.push_back(field_id(f));
  Crossing crossing;
  for (auto _ : state) {
    crossing.round(
        [&] {
          auto rows = (*direct)->rows(family_id, columns, std::nullopt, false);
          if (!rows || rows->size() != card_count) std::abort();
          benchmark::DoNotOptimize(rows);
        },
        [&] {
          auto rows = through->rows(family_id, columns, std::nullopt, false);
          if (rows.size() != card_count) std::abort();
          benchmark::DoNotOptimize(rows);
        });
  }
  crossing.report(state);
}
BENCHMARK(BM_RowsThroughInterface)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One undoable write of a card's text, on a copy of the base of 100,000 cards.
void BM_WriteUndoableThroughInterface(benchmark::State& state) {
  const Base copy(base(), "quillex-bench-undoable");
  auto direct = quillex::base::CollectionBase::open(copy.path(), false);
  auto through = quillex::bridge::CollectionBase::open(copy.path(), false);
  if (!direct) std::abort();
  const auto change = [](int round, int card) {
    const std::string at = quillex::instant::text(marked_at + 60'000 + round);
    const std::string id = card_id(card) + "." + field_id(0);
    return R"({"values":{")" + id + R"(":{"cardId":")" + card_id(card) + R"(","fieldId":")" + field_id(0) +
           R"(","value":"Title )" + decimal(round) + R"(","updatedAt":")" + at +
           R"(","updatedBy":"mac-1"}}})";
  };
  const std::string at = quillex::instant::text(marked_at + 60'000);
  Crossing crossing;
  int round = 0;
  for (auto _ : state) {
    ++round;
    crossing.round(
        [&] {
          auto step = (*direct)->write_undoable(change(round, 1), at, "mac-1");
          if (!step) std::abort();
          benchmark::DoNotOptimize(step);
        },
        [&] { benchmark::DoNotOptimize(through->writeUndoable(change(round, 2), at, "mac-1")); });
  }
  crossing.report(state);
}
BENCHMARK(BM_WriteUndoableThroughInterface)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace
}  // namespace queries_bench
