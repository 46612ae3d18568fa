// The store's typed queries against bare SQLite on one base of 100,000 cards of one family with 7 fields
// (six values and a tags field of two elements per card) and 10 lists of 1,000 members. Each query has a
// "Floor" twin that runs the statements it rests on with bare prepared statements and reads every column
// once, so the ratio shows what the query adds (number maps, JSON values, texts of cells, lines).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bare_sqlite.hpp"
#include "instant.hpp"
#include "model/schema.hpp"
#include "model/schema_queries.hpp"
#include "store/mod.hpp"

namespace {

using quillex::bench::check;
using quillex::bench::open_bare;

using quillex::store::CollectionStore;

constexpr int card_count = 100'000;
constexpr int field_count = 7;
constexpr int tags_field = 4;
constexpr int list_count = 10;
constexpr int list_size = 1'000;
constexpr int group_size = 1'000;
constexpr std::int64_t marked_at = 1'714'557'600'000;  // 2024-05-01T10:00:00.000Z

std::string decimal(std::int64_t n, int width = 0) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  std::string text(digits, end);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::string card_id(int i) { return "00000000-0000-4000-8000-" + decimal(i, 12); }
std::string field_id(int f) { return "00000000-0000-4000-9000-" + decimal(f, 12); }
const std::string family_id = "00000000-0000-4000-a000-000000000000";
std::string list_id(int l) { return "00000000-0000-4000-b000-" + decimal(l, 12); }

// Card i has number i + 1; then the family, the fields and the lists.
std::int64_t card_number(int i) { return i + 1; }
constexpr std::int64_t family_number = card_count + 1;
std::int64_t field_number(int f) { return card_count + 2 + f; }
std::int64_t list_number(int l) { return card_count + 2 + field_count + l; }

const char* const types[field_count] = {"text", "number", "text", "date", "tags", "url", "choice"};

struct Statement {
  Statement(sqlite3* db, const std::string& sql) : db(db) {
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), db);
  }
  ~Statement() { sqlite3_finalize(s); }
  void step() {
    check(sqlite3_step(s), db);
    sqlite3_reset(s);
  }
  // Every column of every row, each read once.
  std::int64_t sum_rows() {
    std::int64_t sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int c = 0, n = sqlite3_column_count(s); c < n; ++c) {
        switch (sqlite3_column_type(s, c)) {
          case SQLITE_INTEGER:
            sum += sqlite3_column_int64(s, c);
            break;
          case SQLITE_FLOAT:
            sum += static_cast<std::int64_t>(sqlite3_column_double(s, c));
            break;
          case SQLITE_TEXT:
            sum += reinterpret_cast<const char*>(sqlite3_column_text(s, c))[0];
            sum += sqlite3_column_bytes(s, c);
            break;
          default:
            break;
        }
      }
    }
    sqlite3_reset(s);
    return sum;
  }
  sqlite3* db;
  sqlite3_stmt* s = nullptr;
};

struct Base {
  std::filesystem::path dir;
  std::string path;

  Base() {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("quillex-bench-" + decimal(rd()));
    std::filesystem::create_directories(dir);
    path = (dir / "b.quillex").string();
    {
      auto store = CollectionStore::open(path, false);
      if (!store) std::abort();
    }
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    check(sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    {
      Statement uuid(db, "INSERT INTO uuid (n, uuid) VALUES (?, ?)");
      auto number = [&](std::int64_t n, const std::string& text) {
        sqlite3_bind_int64(uuid.s, 1, n);
        sqlite3_bind_text(uuid.s, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        uuid.step();
      };
      for (int i = 0; i < card_count; ++i) number(card_number(i), card_id(i));
      number(family_number, family_id);
      for (int f = 0; f < field_count; ++f) number(field_number(f), field_id(f));
      for (int l = 0; l < list_count; ++l) number(list_number(l), list_id(l));
      check(sqlite3_exec(db, "INSERT INTO device (n, id) VALUES (1, 'mac-1')", nullptr, nullptr, nullptr),
            db);

      Statement line(db, "INSERT INTO line (tbl, id, body, at, by) VALUES (?, ?, ?, ?, 'mac-1')");
      const std::string at = quillex::instant::text(marked_at);
      auto whole = [&](const char* table, const std::string& id, const std::string& body) {
        sqlite3_bind_text(line.s, 1, table, -1, SQLITE_STATIC);
        sqlite3_bind_text(line.s, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line.s, 3, body.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line.s, 4, at.c_str(), -1, SQLITE_STATIC);
        line.step();
      };
      whole("families", family_id, R"({"name":"Books","rank":0})");
      for (int f = 0; f < field_count; ++f) {
        whole("fields", field_id(f),
              R"({"familyId":")" + family_id + R"(","label":"Field )" + decimal(f) + R"(","rank":)" +
                  decimal(f) + R"(,"type":")" + types[f] + R"("})");
      }

      Statement card(db, "INSERT INTO card (n, family, created, at, by) VALUES (?, ?, ?, ?, 1)");
      Statement val(db, "INSERT INTO val (card, field, v, j, at, by) VALUES (?, ?, ?, ?, ?, 1)");
      Statement item(db,
                     "INSERT INTO item (card, field, fp, text, rank, at, by) VALUES (?, ?, ?, ?, ?, ?, 1)");
      Statement member(db, "INSERT INTO member (list, card, rank, at, by) VALUES (?, ?, ?, ?, 1)");
      for (int i = 0; i < card_count; ++i) {
        const std::string created = quillex::instant::text(marked_at - std::int64_t{i} * 60'000);
        sqlite3_bind_int64(card.s, 1, card_number(i));
        sqlite3_bind_int64(card.s, 2, family_number);
        sqlite3_bind_text(card.s, 3, created.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(card.s, 4, marked_at);
        card.step();
        for (int f = 0; f < field_count; ++f) {
          if (f == tags_field) {
            for (int k = 0; k < 2; ++k) {
              const std::string text = "genre " + decimal((i + k * 7) % 31);
              sqlite3_bind_int64(item.s, 1, card_number(i));
              sqlite3_bind_int64(item.s, 2, field_number(f));
              sqlite3_bind_text(item.s, 3, decimal(k).c_str(), -1, SQLITE_TRANSIENT);
              sqlite3_bind_text(item.s, 4, text.c_str(), -1, SQLITE_TRANSIENT);
              sqlite3_bind_double(item.s, 5, k + 1);
              sqlite3_bind_int64(item.s, 6, marked_at);
              item.step();
            }
            continue;
          }
          sqlite3_bind_int64(val.s, 1, card_number(i));
          sqlite3_bind_int64(val.s, 2, field_number(f));
          int j = 0;
          switch (f) {
            case 1:
              sqlite3_bind_double(val.s, 3, i * 1.5);
              break;
            case 3:
              sqlite3_bind_text(val.s, 3, "2021-06-15", -1, SQLITE_STATIC);
              break;
            case 5:
              sqlite3_bind_text(val.s, 3, ("https://www.example.com/books/" + decimal(i) + "/").c_str(), -1,
                                SQLITE_TRANSIENT);
              break;
            case 6:
              sqlite3_bind_text(val.s, 3, R"(["paper","new"])", -1, SQLITE_STATIC);
              j = 1;
              break;
            default:
              sqlite3_bind_text(val.s, 3, ("Text " + decimal(f) + " of card " + decimal(i)).c_str(), -1,
                                SQLITE_TRANSIENT);
          }
          sqlite3_bind_int(val.s, 4, j);
          sqlite3_bind_int64(val.s, 5, marked_at);
          val.step();
        }
      }
      for (int l = 0; l < list_count; ++l) {
        for (int k = 0; k < list_size; ++k) {
          sqlite3_bind_int64(member.s, 1, list_number(l));
          sqlite3_bind_int64(member.s, 2, card_number((l * 7919 + k * 97) % card_count));
          sqlite3_bind_double(member.s, 3, k);
          sqlite3_bind_int64(member.s, 4, marked_at);
          sqlite3_step(member.s);  // a card drawn twice for one list is one member
          sqlite3_reset(member.s);
        }
      }
    }
    check(sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
  }
  ~Base() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const Base& base() {
  static Base built;
  return built;
}

CollectionStore open_store() {
  auto store = CollectionStore::open(base().path, false);
  if (!store) std::abort();
  return std::move(*store);
}

std::vector<quillex::model::schema::Field> fields_of(CollectionStore& store) {
  auto fields = quillex::model::schema::fields(store, family_id, false);
  if (!fields || fields->size() != field_count) std::abort();
  return std::move(*fields);
}

void BM_RowsAsked(benchmark::State& state) {
  auto store = open_store();
  const auto fields = fields_of(store);
  std::vector<const quillex::model::schema::Field*> columns;
  for (const auto& field : fields) columns.push_back(&field);
  quillex::model::schema::RowOptions options;
  for (auto _ : state) {
    auto rows = quillex::model::schema::rows_asked(store, family_id, columns, options);
    if (!rows || rows->size() != card_count) state.SkipWithError("rows are missing");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_RowsAsked)->Unit(benchmark::kMillisecond);

// The statement of the cards, then one per column, every column of every row read.
void BM_RowsAskedFloor(benchmark::State& state) {
  sqlite3* db = open_bare(base().path);
  {
    Statement cards(db, "SELECT n, created FROM card WHERE family = ? AND trashed IS NULL");
    Statement items(db, "SELECT card, text FROM item WHERE field = ? ORDER BY card, rank");
    Statement values(db, "SELECT card, v, j FROM val WHERE field = ?");
    for (auto _ : state) {
      sqlite3_bind_int64(cards.s, 1, family_number);
      std::int64_t sum = cards.sum_rows();
      for (int f = 0; f < field_count; ++f) {
        Statement& column = f == tags_field ? items : values;
        sqlite3_bind_int64(column.s, 1, field_number(f));
        sum += column.sum_rows();
      }
      benchmark::DoNotOptimize(sum);
    }
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_RowsAskedFloor)->Unit(benchmark::kMillisecond);

void BM_Content(benchmark::State& state) {
  auto store = open_store();
  std::vector<std::string> ids;
  for (int k = 0; k < 4096; ++k) ids.push_back(card_id((k * 7919) % card_count));
  std::size_t k = 0;
  for (auto _ : state) {
    auto held = quillex::model::schema::content(store, ids[k++ & 4095]);
    if (!held || held->values.size() != field_count - 1) state.SkipWithError("values are missing");
    benchmark::DoNotOptimize(held);
  }
}
BENCHMARK(BM_Content)->Unit(benchmark::kMicrosecond);

void BM_ContentFloor(benchmark::State& state) {
  sqlite3* db = open_bare(base().path);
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
BENCHMARK(BM_ContentFloor)->Unit(benchmark::kMicrosecond);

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
      if (!read) state.SkipWithError(read.error().message.c_str());
      lines += read->line_count();
    }
    if (lines < card_count * (field_count + 2)) state.SkipWithError("lines are missing");
  }
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_CardLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same groups read with bare statements: the cards, their values, elements, the distinct lists and the
// memberships probed by (list, card).
void BM_CardLinesFloor(benchmark::State& state) {
  sqlite3* db = open_bare(base().path);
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
BENCHMARK(BM_CardLinesFloor)->Unit(benchmark::kMillisecond);

}  // namespace
