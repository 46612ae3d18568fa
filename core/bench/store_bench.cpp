// The collection store against bare SQLite on one base of 100,000 cards with 10 values each. Each store
// benchmark has a "Bare" twin that does the same reads or writes with bare prepared statements, so the
// ratio of the two shows what the store adds (number maps, JSON lines, the checks of each write); the one
// value written times its bare commit beside it, run by run. Each benchmark that writes works on a copy of
// the base of its own.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bare_sqlite.hpp"
#include "base/collection_base.hpp"
#include "bench_base.hpp"
#include "foundation/paired_runs.hpp"
#include "foundation/peak_memory.hpp"
#include "instant/instant.hpp"
#include "json/reader.hpp"
#include "model/lines.hpp"
#include "store/collection_store.hpp"

namespace store_bench {
namespace {

using namespace quillex::bench;

using quillex::store::CollectionStore;

constexpr int card_count = 100'000;
constexpr int field_count = 10;
constexpr int change_cards = 1'000;
constexpr std::string_view device = "mac-00000000-0000-4000-8000-000000000001";

// What field f of card i holds: texts, numbers and one JSON array, as catalogues mix them.
struct Stored {
  std::string text;
  double number = 0;
  bool is_text = true;
  bool j = false;
};
Stored value_of(int i, int f, int round) {
  switch (f % 4) {
    case 0:
      return {"Title of card " + decimal(i) + " round " + decimal(round), 0, true, false};
    case 1:
      return {"", static_cast<double>(i * 10 + f + round), false, false};
    case 2:
      return {"[\"tag " + decimal(f) + "\",\"tag " + decimal(i % 97) + "\"]", 0, true, true};
    default:
      return {"Author " + decimal(i % 1013), 0, true, false};
  }
}

// In a base of `cards` cards, card i has number i + 1, field f number cards + 2 + f, the family cards + 1,
// the device 1: the rows the store's writers make.
std::int64_t card_number(int i) { return i + 1; }
std::int64_t field_number(int f, int cards = card_count) { return cards + 2 + f; }

// With `shuffled`, card i has the id of card (i * 7919) mod cards: numbers in no relation to the ids' order,
// as in a base whose cards came with random ids.
Base build_base(int cards, bool shuffled = false) {
  const std::string name = "quillex-bench-" + decimal(cards) + (shuffled ? "-shuffled" : "");
  return Base(name, device, [cards, shuffled](sqlite3* db) {
    Rows rows(db, marked_at);
    for (int i = 0; i < cards; ++i)
      rows.uuid(card_number(i), card_id(shuffled ? static_cast<int>((std::int64_t{i} * 7919) % cards) : i));
    rows.uuid(cards + 1, family_id);
    for (int f = 0; f < field_count; ++f) rows.uuid(field_number(f, cards), field_id(f));
    const std::string created = quillex::instant::text(marked_at);
    for (int i = 0; i < cards; ++i) {
      rows.card(card_number(i), cards + 1, created);
      for (int f = 0; f < field_count; ++f) {
        auto value = value_of(i, f, 0);
        if (value.is_text) {
          rows.text(card_number(i), field_number(f, cards), value.text, value.j);
        } else {
          rows.number(card_number(i), field_number(f, cards), value.number);
        }
      }
    }
  });
}

// The base of 100,000 cards, or for the benchmarks that read every line, one of 10,000 too.
const Base& base_of(int cards) {
  if (cards == card_count) {
    static const Base large = build_base(card_count);
    return large;
  }
  static const Base small = build_base(10'000);
  if (cards != 10'000) std::abort();
  return small;
}
const Base& base() { return base_of(card_count); }

CollectionStore open_store() { return base().open(); }

// The values of cards 0 to change_cards - 1 as round `round` writes them, card by card.
std::vector<Stored> change_values(int round) {
  std::vector<Stored> values;
  for (int i = 0; i < change_cards; ++i) {
    for (int f = 0; f < field_count; ++f) values.push_back(value_of(i, f, round));
  }
  return values;
}

// Binds a value, its JSON flag and its mark to parameters 3 to 5 of a statement that writes `val`.
void bind_value(Statement& val, const Stored& value, std::int64_t at) {
  if (value.is_text) {
    sqlite3_bind_text(val.s, 3, value.text.c_str(), -1, SQLITE_STATIC);
  } else {
    sqlite3_bind_double(val.s, 3, value.number);
  }
  sqlite3_bind_int(val.s, 4, value.j ? 1 : 0);
  sqlite3_bind_int64(val.s, 5, at);
}

// Card i's row, of the family, as the store writes it at `at`.
void write_card(Statement& card, int i, const std::string& created, std::int64_t at) {
  sqlite3_bind_int64(card.s, 1, card_number(i));
  sqlite3_bind_int64(card.s, 2, card_count + 1);
  sqlite3_bind_text(card.s, 3, created.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_int64(card.s, 4, at);
  card.step();
}

// The line of card i's field f as round `round` writes it, marked at `at` by `by`.
void put_value(quillex::model::lines::LineState& lines, int i, int f, int round, const std::string& at,
               std::string_view by) {
  using quillex::json::Value;
  const auto card = card_id(i);
  auto stored = value_of(i, f, round);
  Value value = !stored.is_text ? Value(stored.number)
                : stored.j      ? *quillex::json::decode(stored.text)
                                : Value(stored.text);
  lines.put("values", card + "." + field_id(f),
            quillex::json::object({{"cardId", Value(card)},
                                   {"fieldId", Value(field_id(f))},
                                   {"value", std::move(value)},
                                   {"updatedAt", Value(at)},
                                   {"updatedBy", Value(by)}}));
}

void BM_OpenStore(benchmark::State& state) {
  const auto& path = base().path();
  for (auto _ : state) {
    auto store = CollectionStore::open(path, false);
    if (!store) state.SkipWithError(store.error().message.c_str());
    benchmark::DoNotOptimize(store);
  }
}
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond);

// Opening, the version and journal checks, and a walk over both numberings without keeping them.
void BM_BareOpenAndNumbers(benchmark::State& state) {
  const auto& path = base().path();
  for (auto _ : state) {
    sqlite3* db = open_bare(path);
    std::int64_t sum = 0;
    for (const char* sql : {"PRAGMA user_version", "SELECT 1 FROM journal LIMIT 1", "PRAGMA data_version",
                            "SELECT n, uuid FROM uuid WHERE n > 0", "SELECT n, id FROM device WHERE n > 0"}) {
      Statement s(db, sql);
      while (sqlite3_step(s.s) == SQLITE_ROW) {
        sum += sqlite3_column_int64(s.s, 0);
        if (sqlite3_column_count(s.s) > 1) sum += sqlite3_column_bytes(s.s, 1);
      }
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_close(db);
  }
}
BENCHMARK(BM_BareOpenAndNumbers)->Unit(benchmark::kMillisecond);

void BM_LineByKey(benchmark::State& state) {
  auto store = open_store();
  std::vector<std::string> ids;
  for (int k = 0; k < 4096; ++k)
    ids.push_back(card_id((k * 7919) % card_count) + "." + field_id(k % field_count));
  std::size_t k = 0;
  for (auto _ : state) {
    auto line = store.line("values", ids[k++ & 4095]);
    if (!line || !*line) state.SkipWithError("a line is missing");
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_LineByKey);

// Both primary-key probes of the store's read, on `line` then `val`, with the numbers at hand.
void BM_BareKeyProbes(benchmark::State& state) {
  sqlite3* db = open_bare(base().path());
  {
    Statement whole(db, "SELECT body, at, by FROM line WHERE tbl = ? AND id = ?");
    Statement columns(db, "SELECT v, j, extra, at, by FROM val WHERE card = ? AND field = ?");
    std::vector<std::string> ids;
    for (int k = 0; k < 4096; ++k)
      ids.push_back(card_id((k * 7919) % card_count) + "." + field_id(k % field_count));
    std::size_t k = 0;
    for (auto _ : state) {
      auto at = k++ & 4095;
      sqlite3_bind_text(whole.s, 1, "values", -1, SQLITE_STATIC);
      sqlite3_bind_text(whole.s, 2, ids[at].c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(whole.s) == SQLITE_ROW) state.SkipWithError("a line kept whole");
      sqlite3_reset(whole.s);
      sqlite3_bind_int64(columns.s, 1, card_number(static_cast<int>((at * 7919) % card_count)));
      sqlite3_bind_int64(columns.s, 2, field_number(static_cast<int>(at % field_count)));
      if (sqlite3_step(columns.s) != SQLITE_ROW) state.SkipWithError("a line is missing");
      std::int64_t sum = sqlite3_column_bytes(columns.s, 0) + sqlite3_column_int64(columns.s, 3) +
                         sqlite3_column_int64(columns.s, 4);
      benchmark::DoNotOptimize(sum);
      sqlite3_reset(columns.s);
    }
  }
  sqlite3_close(db);
}
BENCHMARK(BM_BareKeyProbes);

// The lines of cards 0 to 999 as round `round` writes them: each card line and its 10 values.
quillex::model::lines::LineState change_of(int round) {
  using quillex::json::Value;
  quillex::model::lines::LineState change;
  const std::string at = quillex::instant::text(marked_at + round);
  for (int i = 0; i < change_cards; ++i) {
    const auto card = card_id(i);
    change.put("cards", card,
               quillex::json::object({{"familyId", Value(family_id)},
                                      {"createdAt", Value(quillex::instant::text(marked_at))},
                                      {"updatedAt", Value(at)},
                                      {"updatedBy", Value(device)}}));
    for (int f = 0; f < field_count; ++f) put_value(change, i, f, round, at, device);
  }
  return change;
}

void BM_PutChange(benchmark::State& state) {
  static const Base own(base(), "quillex-bench-put");
  auto store = own.open();
  const quillex::model::lines::LineState changes[2] = {change_of(1), change_of(2)};
  int round = 0;
  for (auto _ : state) {
    const auto& change = changes[round++ & 1];
    auto put = store.in_one_transaction([&](CollectionStore& s) {
      if (auto read = s.read_numbers(); !read) return read;
      return s.put(change);
    });
    if (!put) {
      state.SkipWithError(put.error().message.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * change_cards * (field_count + 1));
}
BENCHMARK(BM_PutChange)->Unit(benchmark::kMillisecond);

// The rows of a change of 1,000 cards replaced with bare statements, numbers and values at hand, in one
// transaction: the floor of `put` and `write` of that change.
void BM_BareChangeInserts(benchmark::State& state) {
  static const Base own(base(), "quillex-bench-inserts");
  sqlite3* db = open_bare(own.path());
  {
    Statement card(db, "INSERT OR REPLACE INTO card (n, family, created, at, by) VALUES (?, ?, ?, ?, 1)");
    Statement val(db, "INSERT OR REPLACE INTO val (card, field, v, j, at, by) VALUES (?, ?, ?, ?, ?, 1)");
    const std::string created = quillex::instant::text(marked_at);
    const std::vector<Stored> rounds[2] = {change_values(1), change_values(2)};
    int round = 0;
    for (auto _ : state) {
      const auto& values = rounds[round & 1];
      const std::int64_t at = marked_at + 1 + (round++ & 1);
      check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
      for (int i = 0; i < change_cards; ++i) {
        write_card(card, i, created, at);
        for (int f = 0; f < field_count; ++f) {
          sqlite3_bind_int64(val.s, 1, card_number(i));
          sqlite3_bind_int64(val.s, 2, field_number(f));
          bind_value(val, values[i * field_count + f], at);
          val.step();
        }
      }
      check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * change_cards * (field_count + 1));
}
BENCHMARK(BM_BareChangeInserts)->Unit(benchmark::kMillisecond);

// Every row of every table that holds lines, each column read once: the floor of every line read.
std::int64_t bare_read_all_rows(sqlite3* db) {
  std::int64_t sum = 0;
  for (const char* sql : {"SELECT tbl, id, body, at, by FROM line",
                          "SELECT n, family, created, trashed, extra, at, by FROM card",
                          "SELECT card, field, v, j, extra, at, by FROM val",
                          "SELECT card, field, fp, text, rank, extra, at, by FROM item",
                          "SELECT list, card, rank, extra, at, by FROM member",
                          "SELECT tbl, id, at, by, final FROM tombstone"}) {
    Statement s(db, sql);
    sum += s.sum_rows();
  }
  return sum;
}

void BM_BareReadAllRows(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  sqlite3* db = open_bare(base_of(cards).path());
  const PeakMemory memory;
  for (auto _ : state) benchmark::DoNotOptimize(bare_read_all_rows(db));
  memory.report(state);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * cards * (field_count + 1));
}
BENCHMARK(BM_BareReadAllRows)->Arg(10'000)->Arg(card_count)->Unit(benchmark::kMillisecond);

// Each iteration is a pair: every line read as one state, freed once its lines are counted, and its floor,
// every row of the same tables read with bare statements.
void BM_AllLines(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  auto store = base_of(cards).open();
  sqlite3* db = open_bare(base_of(cards).path());
  const PeakMemory memory;
  PairedRuns pairs;
  bool whole = true;
  std::int64_t sum = 0;
  for (auto _ : state) {
    const double road =
        pairs
            .run([] {},
                 [&] {
                   auto all = store.all_lines();
                   whole = all && all->line_count() == static_cast<std::size_t>(cards) * (field_count + 1);
                 },
                 [] {}, [&] { sum += bare_read_all_rows(db); })
            .first;
    if (!whole) {
      state.SkipWithError("lines are missing");
      break;
    }
    state.SetIterationTime(road);
  }
  benchmark::DoNotOptimize(sum);
  memory.report(state);
  pairs.report(state);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * cards * (field_count + 1));
}
BENCHMARK(BM_AllLines)
    ->Arg(10'000)
    ->Arg(card_count)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// Every line and tombstone as the collection base at `path` gives them: one text of canonical JSON.
void base_all_lines(benchmark::State& state, const std::string& path, int cards) {
  auto opened = quillex::base::CollectionBase::open(path, false);
  if (!opened) std::abort();
  const PeakMemory memory;
  for (auto _ : state) {
    auto text = (*opened)->all_lines();
    if (!text || text->size() < static_cast<std::size_t>(cards) * (field_count + 1) * 100) {
      state.SkipWithError("lines are missing");
      break;
    }
    benchmark::DoNotOptimize(text);
  }
  memory.report(state);
  state.SetItemsProcessed(state.iterations() * cards * (field_count + 1));
}

void BM_BaseAllLines(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  base_all_lines(state, base_of(cards).path(), cards);
}
BENCHMARK(BM_BaseAllLines)->Arg(10'000)->Arg(card_count)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same text of a base whose card numbers are in no relation to the order of the card ids, as random ids
// make them: the numbers follow the ids in no runs.
void BM_BaseAllLinesShuffled(benchmark::State& state) {
  static const Base shuffled = build_base(card_count, true);
  base_all_lines(state, shuffled.path(), card_count);
}
BENCHMARK(BM_BaseAllLinesShuffled)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every line walked without being kept, as a writer that passes lines on reads them.
void BM_EachLine(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  auto store = base_of(cards).open();
  const PeakMemory memory;
  for (auto _ : state) {
    std::int64_t lines = 0;
    auto walked = store.each_line(
        [&](std::string_view, std::string_view,
            quillex::json::Value&) -> quillex::store::sqlite::Result<void> {
          ++lines;
          return {};
        },
        [](std::string_view, std::string_view, quillex::model::lines::Tombstone&) {
          return quillex::store::sqlite::Result<void>();
        });
    if (!walked || lines != cards * (field_count + 1)) {
      state.SkipWithError(walked ? "lines are missing" : walked.error().message.c_str());
      break;
    }
  }
  memory.report(state);
  state.SetItemsProcessed(state.iterations() * cards * (field_count + 1));
}
BENCHMARK(BM_EachLine)->Arg(10'000)->Arg(card_count)->Unit(benchmark::kMillisecond);

// Every line walked as its canonical text without being kept, as a writer that passes texts on reads them.
void BM_EachLineText(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  auto store = base_of(cards).open();
  const PeakMemory memory;
  for (auto _ : state) {
    std::int64_t lines = 0;
    std::size_t bytes = 0;
    auto walked = store.each_line_text(
        [&](std::string_view, std::string_view,
            std::string_view text) -> quillex::store::sqlite::Result<void> {
          ++lines;
          bytes += text.size();
          return {};
        },
        [](std::string_view, std::string_view, quillex::model::lines::Tombstone&) {
          return quillex::store::sqlite::Result<void>();
        });
    if (!walked || lines != cards * (field_count + 1)) {
      state.SkipWithError(walked ? "lines are missing" : walked.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(bytes);
  }
  memory.report(state);
  state.SetItemsProcessed(state.iterations() * cards * (field_count + 1));
}
BENCHMARK(BM_EachLineText)->Arg(10'000)->Arg(card_count)->Unit(benchmark::kMillisecond);

// Marks later than every write before, so that the store's writes are not settled again and again.
std::int64_t next_write_round() {
  static std::int64_t round = 1'000'000;
  return ++round;
}

// One new value of card k's first field, marked at round `round`.
quillex::model::lines::LineState one_value(int k, std::int64_t round) {
  quillex::model::lines::LineState change;
  put_value(change, k, 0, static_cast<int>(round), quillex::instant::text(marked_at + round), device);
  return change;
}

// The floor of one value written: one row replaced and committed with a bare prepared statement.
class BareOneRowCommit {
 public:
  explicit BareOneRowCommit(const std::string& path)
      : db_(path),
        val_(db_.db, "INSERT OR REPLACE INTO val (card, field, v, j, at, by) VALUES (?, ?, ?, 0, ?, 1)") {}

  void commit(int card, std::int64_t round) {
    const std::string text = "Title of card " + decimal(card) + " round " + decimal(round);
    check(sqlite3_exec(db_.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db_.db);
    sqlite3_bind_int64(val_.s, 1, card_number(card));
    sqlite3_bind_int64(val_.s, 2, field_number(0));
    sqlite3_bind_text(val_.s, 3, text.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(val_.s, 4, marked_at + round);
    val_.step();
    check(sqlite3_exec(db_.db, "COMMIT", nullptr, nullptr, nullptr), db_.db);
  }

 private:
  // Closed after the statement, which is finalised first.
  struct Connection {
    explicit Connection(const std::string& path) : db(open_bare(path)) {}
    ~Connection() { sqlite3_close(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* db;
  };
  Connection db_;
  Statement val_;
};

// One value written as an undoable step, beside its floor in turn: each iteration is a pair of runs of
// `writes_a_run` writes, one of the store's and one bare, each on a base of its own in the same folder, so
// that both runs of a pair meet the same flushes of the disk. Its time is one write's.
constexpr int writes_a_run = 50;

void BM_WriteUndoableOneValue(benchmark::State& state) {
  static const Base own(base(), "quillex-bench-one");
  static const Base bare(base(), "quillex-bench-commit");
  auto store = own.open();
  BareOneRowCommit floor(bare.path());
  int k = 0;
  int floor_k = 0;
  std::string failure;
  const auto road_run = [&] {
    for (int w = 0; w < writes_a_run && failure.empty(); ++w) {
      const std::int64_t round = next_write_round();
      const auto change = one_value((k++ * 7919) % card_count, round);
      auto step = store.write_undoable(change, quillex::instant::text(marked_at + round), device);
      if (!step) failure = step.error().message;
      benchmark::DoNotOptimize(step);
    }
  };
  const auto floor_run = [&] {
    for (int w = 0; w < writes_a_run; ++w) floor.commit((floor_k++ * 7919) % card_count, next_write_round());
  };
  // The first writes to a fresh copy took ten times as long as the next: a run of each before the pairs.
  road_run();
  floor_run();
  quillex::bench::PairedRuns pairs(writes_a_run);
  for (auto _ : state) {
    const double road = pairs.run([] {}, road_run, [] {}, floor_run).first;
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
    state.SetIterationTime(road);
  }
  pairs.report(state, quillex::bench::PairedRuns::Unit::microseconds);
}
BENCHMARK(BM_WriteUndoableOneValue)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(40);

void BM_WriteChange(benchmark::State& state) {
  static const Base own(base(), "quillex-bench-write");
  auto store = own.open();
  for (auto _ : state) {
    state.PauseTiming();
    const std::int64_t round = next_write_round();
    const auto change = change_of(static_cast<int>(round));
    state.ResumeTiming();
    auto written = store.write(change, quillex::instant::text(marked_at + round), device);
    if (!written) {
      state.SkipWithError(written.error().message.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * change_cards * (field_count + 1));
}
BENCHMARK(BM_WriteChange)->Unit(benchmark::kMillisecond);

// A batch received from another device: 10 values of each of 1,000 cards spread over the base, marked after
// every earlier round so that every line wins.
constexpr int received_cards = 1'000;
constexpr std::string_view other_device = "ios-00000000-0000-4000-8000-000000000002";
int received_card(int k) { return (k * 97) % card_count; }

quillex::model::lines::LineState received_of(int round) {
  quillex::model::lines::LineState batch;
  const std::string at = quillex::instant::text(marked_at + 1'000'000 + round);
  for (int k = 0; k < received_cards; ++k) {
    for (int f = 0; f < field_count; ++f)
      put_value(batch, received_card(k), f, 1000 + round, at, other_device);
  }
  return batch;
}

void BM_ApplyReceived(benchmark::State& state) {
  static const Base own(base(), "quillex-bench-apply");
  auto store = own.open();
  // Kept across runs of the benchmark: the base keeps what an earlier run applied.
  static int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto batch = received_of(++round);
    state.ResumeTiming();
    auto applied = store.in_one_transaction([&](CollectionStore& s) { return s.apply(batch, true); });
    if (!applied || !*applied) {
      state.SkipWithError(applied ? "the batch wrote nothing" : applied.error().message.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * received_cards * field_count);
}
BENCHMARK(BM_ApplyReceived)->Unit(benchmark::kMillisecond);

// The same rows replaced with bare statements, numbers and values at hand, in one transaction.
void BM_BareReceivedWrites(benchmark::State& state) {
  static const Base own(base(), "quillex-bench-received");
  sqlite3* db = open_bare(own.path());
  {
    std::int64_t by = 0;
    {
      Statement device_row(db, "INSERT OR IGNORE INTO device (id) VALUES (?)");
      sqlite3_bind_text(device_row.s, 1, other_device.data(), static_cast<int>(other_device.size()),
                        SQLITE_STATIC);
      device_row.step();
      Statement number(db, "SELECT n FROM device WHERE id = ?");
      sqlite3_bind_text(number.s, 1, other_device.data(), static_cast<int>(other_device.size()),
                        SQLITE_STATIC);
      if (sqlite3_step(number.s) == SQLITE_ROW) by = sqlite3_column_int64(number.s, 0);
    }
    Statement val(db, "INSERT OR REPLACE INTO val (card, field, v, j, at, by) VALUES (?, ?, ?, ?, ?, ?)");
    int round = 0;
    for (auto _ : state) {
      state.PauseTiming();
      std::vector<Stored> values;
      ++round;
      for (int k = 0; k < received_cards; ++k) {
        for (int f = 0; f < field_count; ++f) values.push_back(value_of(received_card(k), f, 1000 + round));
      }
      const std::int64_t at = marked_at + 1'000'000 + round;
      state.ResumeTiming();
      check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
      for (int k = 0; k < received_cards; ++k) {
        for (int f = 0; f < field_count; ++f) {
          sqlite3_bind_int64(val.s, 1, card_number(received_card(k)));
          sqlite3_bind_int64(val.s, 2, field_number(f));
          bind_value(val, values[k * field_count + f], at);
          sqlite3_bind_int64(val.s, 6, by);
          val.step();
        }
      }
      check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * received_cards * field_count);
}
BENCHMARK(BM_BareReceivedWrites)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace store_bench
