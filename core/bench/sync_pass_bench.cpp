// The journal pass against the in-memory service, each beside what the store alone does with the same
// lines: a first pass that sends a collection of 100,000 cards beside reading every line and packing the
// batches, and beside paging its unsent lines; a pass that receives 10,000 lines beside applying them in
// one transaction.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "bare_sqlite.hpp"
#include "bench_base.hpp"
#include "instant/instant.hpp"
#include "journal/memory.hpp"
#include "journal/pass.hpp"
#include "store/collection_store.hpp"
#include "sync/batch.hpp"

namespace sync_pass_bench {
namespace {

using namespace quillex::bench;
using quillex::journal::JournalLimits;
using quillex::journal::memory::MemoryJournal;
using quillex::journal::pass::JournalPass;
using quillex::model::lines::LineState;
using quillex::store::CollectionStore;
using quillex::store::mass_deletion::JournalSettings;

constexpr int sent_cards = 100'000;
constexpr int sent_fields = 3;
constexpr std::string_view device = "mac-00000000-0000-4000-8000-000000000001";
constexpr std::string_view journal = "00000000-0000-4000-b000-000000000000";
constexpr std::string_view account = "account";
// A snapshot would be written once the journal outgrew the threshold: left out of both measures.
const JournalSettings settings{50, 0.5, std::int64_t{1} << 60, 0.1, 4194304};

// A base of 100,000 cards with three texts each, attached to the journal: every line unsent.
const Base& attached_base() {
  static const Base built("quillex-sync-bench", device, [](sqlite3* db) {
    Rows rows(db, marked_at);
    for (int i = 0; i < sent_cards; ++i) rows.uuid(i + 1, card_id(i));
    rows.uuid(sent_cards + 1, family_id);
    for (int f = 0; f < sent_fields; ++f) rows.uuid(sent_cards + 2 + f, field_id(f));
    const std::string created = quillex::instant::text(marked_at);
    for (int i = 0; i < sent_cards; ++i) {
      rows.card(i + 1, sent_cards + 1, created);
      for (int f = 0; f < sent_fields; ++f)
        rows.text(i + 1, sent_cards + 2 + f, "Title " + decimal(i * 7 + f));
    }
  });
  static const bool attached = [] {
    CollectionStore store = built.open();
    if (!store.attach_journal(journal, account) || !store.db().execute("PRAGMA wal_checkpoint(TRUNCATE)")) {
      std::abort();
    }
    return true;
  }();
  (void)attached;
  return built;
}

// A fresh copy of the attached base for one round.
std::string fresh_copy(const Base& base, std::string_view name) {
  const std::filesystem::path copy = std::filesystem::path(base.path()).parent_path() / std::string(name);
  std::filesystem::remove(copy.string() + "-wal");
  std::filesystem::copy_file(base.path(), copy, std::filesystem::copy_options::overwrite_existing);
  return copy.string();
}

void BM_FirstPassSends100kCards(benchmark::State& state) {
  const Base& base = attached_base();
  std::int64_t bytes = 0;
  std::int64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = CollectionStore::open(fresh_copy(base, "round.quillex"), false);
    auto service = MemoryJournal::create();
    auto session = service->session(std::string(device));
    state.ResumeTiming();
    auto report = JournalPass(session, std::string(device), settings, JournalLimits{})
                      .run(journal, *store, account, "2026-03-01T10:00:00.000Z", false, nullptr, nullptr);
    if (!report || report->batches_sent == 0) {
      state.SkipWithError(report ? "nothing was sent" : report.error().display().c_str());
      break;
    }
    state.PauseTiming();
    bytes = service->read(journal, 0).bytes_since_snapshot;
    lines = report->lines_sent;
    state.ResumeTiming();
  }
  state.counters["sent_bytes"] = static_cast<double>(bytes);
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_FirstPassSends100kCards)->Unit(benchmark::kMillisecond)->Iterations(2);

// The floor: every line of the base read in one walk and cut into the batches the pass sends, nothing
// compared with the account's copy, weighed or sent.
void BM_FirstPassFloorReadAndPack(benchmark::State& state) {
  const Base& base = attached_base();
  const JournalLimits limits{};
  const auto max_single = static_cast<std::int64_t>(0.95 * static_cast<double>(limits.max_batch_bytes));
  std::int64_t batches = 0;
  std::int64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = CollectionStore::open(fresh_copy(base, "round.quillex"), false);
    auto service = MemoryJournal::create();
    auto session = service->session(std::string(device));
    state.ResumeTiming();
    auto all = store->all_lines();
    if (!all) {
      state.SkipWithError(all.error().message.c_str());
      break;
    }
    const auto cut = JournalPass(session, std::string(device), settings, limits)
                         .batches(*all, quillex::sync::batch::kCollectionFormat, "2026-03-01T10:00:00.000Z",
                                  1, max_single);
    batches = static_cast<std::int64_t>(cut.batches.size());
    lines = static_cast<std::int64_t>(all->line_count());
  }
  state.counters["batches"] = static_cast<double>(batches);
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_FirstPassFloorReadAndPack)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same unsent lines paged out of the store within the same budget, nothing packed or sent.
void BM_NextUnsentPaging(benchmark::State& state) {
  const Base& base = attached_base();
  std::int64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = CollectionStore::open(fresh_copy(base, "round.quillex"), false);
    state.ResumeTiming();
    quillex::store::copy::UnsentCursor cursor;
    lines = 0;
    for (;;) {
      auto page = store->next_unsent(cursor, static_cast<std::uint64_t>(settings.batch_text_bytes));
      if (!page) {
        state.SkipWithError(page.error().message.c_str());
        break;
      }
      if (!*page) break;
      lines += static_cast<std::int64_t>((*page)->state.line_count());
    }
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_NextUnsentPaging)->Unit(benchmark::kMillisecond)->Iterations(2);

// 10,000 lines of another device: 1,000 cards with nine texts each.
constexpr int received_cards = 1'000;
constexpr int received_fields = 9;
constexpr std::string_view other = "ios-00000000-0000-4000-8000-000000000002";

const LineState& received() {
  static const LineState lines = [] {
    using quillex::json::Value;
    LineState state;
    const std::string at = quillex::instant::text(marked_at);
    for (int i = 0; i < received_cards; ++i) {
      state.put("cards", card_id(i),
                quillex::json::object({{"familyId", Value(family_id)},
                                       {"createdAt", Value(at)},
                                       {"updatedAt", Value(at)},
                                       {"updatedBy", Value(other)}}));
      for (int f = 0; f < received_fields; ++f) {
        state.put("values", card_id(i) + "." + field_id(f),
                  quillex::json::object({{"cardId", Value(card_id(i))},
                                         {"fieldId", Value(field_id(f))},
                                         {"value", Value("Title " + decimal(i * 9 + f))},
                                         {"updatedAt", Value(at)},
                                         {"updatedBy", Value(other)}}));
      }
    }
    return state;
  }();
  return lines;
}

// A service whose journal holds those lines, as the other device's pass cut them.
std::shared_ptr<MemoryJournal> filled_service() {
  auto service = MemoryJournal::create();
  auto session = service->session(std::string(other));
  const JournalPass sender(session, std::string(other), settings, JournalLimits{});
  for (const std::string& batch :
       sender.batches(received(), quillex::sync::batch::kCollectionFormat, "now", 1, 996147).batches) {
    if (!service->append(journal, batch, other)) std::abort();
  }
  return service;
}

struct Folder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("quillex-receive-" + decimal(::getpid()));
  Folder() { std::filesystem::create_directories(path); }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string fresh() {
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(path.string() + "/b.quillex" + suffix);
    return path.string() + "/b.quillex";
  }
};

void BM_PassReceives10kLines(benchmark::State& state) {
  Folder folder;
  const auto service = filled_service();
  for (auto _ : state) {
    state.PauseTiming();
    auto store = CollectionStore::open(folder.fresh(), false);
    auto session = service->session(std::string(device));
    state.ResumeTiming();
    auto report = JournalPass(session, std::string(device), settings, JournalLimits{})
                      .run(journal, *store, account, "2026-03-01T10:00:00.000Z", false, nullptr, nullptr);
    if (!report || report->batches_read == 0) {
      state.SkipWithError(report ? "nothing was read" : report.error().display().c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(received().line_count()));
}
BENCHMARK(BM_PassReceives10kLines)->Unit(benchmark::kMillisecond);

// The floor: the store's application of the same lines into the same fresh base, in one transaction.
void BM_ApplyReceived10kLines(benchmark::State& state) {
  Folder folder;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = CollectionStore::open(folder.fresh(), false);
    if (!store || !store->attach_journal(journal, account)) std::abort();
    state.ResumeTiming();
    auto applied = store->in_one_transaction([](CollectionStore& s) { return s.apply(received(), true); });
    if (!applied || !*applied) {
      state.SkipWithError(applied ? "nothing was applied" : applied.error().message.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(received().line_count()));
}
BENCHMARK(BM_ApplyReceived10kLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sync_pass_bench
