// Reads of one moment of the base spread over several read-only connections.
//
// SQLite in WAL mode gives each read transaction the last commit at its first read. While one connection
// holds the write lock no commit can land, so every read transaction that takes its first read meanwhile
// sees the same commit; once they all have, the lock is let go, nothing written, and they read on in
// parallel, each still at that moment.

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "foundation/processors.hpp"
#include "model/runs.hpp"
#include "store/collection_store.hpp"

namespace quillex::store {

namespace {

// How long the lock that lines the readers up waits for a writer to let go. A write of the application takes
// a few milliseconds; a base held longer is read on one connection, which needs no lock.
constexpr int lock_wait_ms = 250;

// A first read that starts the connection's read transaction.
constexpr std::string_view first_touch = "SELECT count(*) FROM sqlite_schema";

// The page cache of a read-only connection while reads that walk each page once run on it: the inner pages
// of the indexes they walk, and the leaves at hand. At 10,000 cards the statistics' reads took a quarter
// less time with it than with 2,000 KiB, the same pages read.
constexpr std::int64_t walking_cache_kib = 256;

bool in_wal(sqlite::Database& db) {
  auto row = db.first("PRAGMA journal_mode");
  if (!row || !*row || (*row)->empty()) return false;
  const auto* mode = sqlite::as_text((**row)[0]);
  return mode != nullptr && (*mode == "wal" || *mode == "WAL");
}

// Ends the read transactions that were started, whatever becomes of the reads.
struct EndReads {
  std::span<sqlite::Database> readers;
  ~EndReads() {
    for (auto& reader : readers) {
      if (reader.in_transaction()) (void)reader.execute("ROLLBACK");
    }
  }
};

}  // namespace

bool CollectionStore::open_readers(std::size_t count) {
  const std::string path = db_.path();
  if (path.empty()) return false;
  while (readers_.size() < count) {
    auto reader = sqlite::Database::open_read_only(path);
    if (!reader || !in_wal(*reader)) return false;
    readers_.push_back(std::move(*reader));
  }
  return true;
}

bool CollectionStore::line_up(sqlite::Database& lock, std::span<sqlite::Database* const> connections) {
  const int wait = lock.busy_wait_ms();
  lock.set_busy_wait_ms(std::min(wait, lock_wait_ms));
  auto locked = lock.execute("BEGIN IMMEDIATE");
  lock.set_busy_wait_ms(wait);
  if (!locked) return false;
  std::size_t begun = 0;
  for (; begun < connections.size(); ++begun) {
    sqlite::Database& reader = *connections[begun];
    if (!reader.execute("BEGIN") || !reader.first(first_touch)) {
      if (reader.in_transaction()) (void)reader.execute("ROLLBACK");
      break;
    }
  }
  const bool let_go = lock.execute("ROLLBACK").has_value();
  if (begun == connections.size() && let_go) return true;
  for (std::size_t k = 0; k < begun; ++k) (void)connections[k]->execute("ROLLBACK");
  return false;
}

bool CollectionStore::begin_shared_read(std::size_t count) {
  if (!open_readers(count)) return false;
  std::vector<sqlite::Database*> connections;
  for (std::size_t k = 0; k < count; ++k) connections.push_back(&readers_[k]);
  return line_up(db_, connections);
}

sqlite::Result<std::span<sqlite::Database>> CollectionStore::begin_read_beside(std::size_t count,
                                                                               bool walks_once) {
  // The store's connection reads too, so another one holds the base meanwhile; it writes nothing.
  auto lock = count == 0 || !open_readers(count) ? std::nullopt
                                                 : std::optional(sqlite::Database::open_existing(db_.path()));
  // Best effort, as every cache size. A CSV export of 170,000 cards, whose connections each walk ranges of
  // the column tables once, held 4 MB less with it than with a reader's cache, in no more time.
  walking_beside_ = walks_once;
  if (walks_once) {
    (void)db_.set_cache_kib(walking_cache_kib);
    for (auto& reader : readers_) (void)reader.set_cache_kib(walking_cache_kib);
  }
  bool lined_up = false;
  if (lock && *lock) {
    std::vector<sqlite::Database*> connections{&db_};
    for (std::size_t k = 0; k < count; ++k) connections.push_back(&readers_[k]);
    lined_up = line_up(**lock, connections);
  }
  if (!lined_up) {
    if (auto begun = db_.execute("BEGIN"); !begun) return std::unexpected(std::move(begun.error()));
  }
  if (auto read = lined_up ? read_numbers_beside(readers_[0]) : read_numbers(); !read) {
    end_read_beside();
    return std::unexpected(std::move(read.error()));
  }
  return lined_up ? std::span(readers_).first(count) : std::span<sqlite::Database>();
}

void CollectionStore::end_read_beside() {
  for (auto& reader : readers_) {
    if (reader.in_transaction()) (void)reader.execute("ROLLBACK");
    if (walking_beside_) (void)reader.set_cache_kib(sqlite::Database::reading_cache_kib);
  }
  if (db_.in_transaction()) (void)db_.execute("COMMIT");
  if (std::exchange(walking_beside_, false)) (void)db_.set_cache_kib(own_cache_kib());
}

sqlite::Result<void> CollectionStore::read_at_one_moment(const FirstRead& first, bool local) {
  return read_at_one_moment(std::span<const FirstRead>(&first, 1), local);
}

sqlite::Result<void> CollectionStore::read_at_one_moment(std::span<const FirstRead> stages, bool local,
                                                         std::int64_t weight, bool walks_once) {
  // Maps not whole are read as they are asked, on the store's thread only. The ids are compared with the
  // threshold shared by the weight, rounded up, as numbers far apart would overflow a product.
  const std::int64_t per = std::max<std::int64_t>(weight, 1);
  const std::int64_t from = shared_reads_from_ / per + (shared_reads_from_ % per != 0 ? 1 : 0);
  return read_in_stages(stages, !local && numbers_whole_ && last_uuid_number_ >= from, nullptr, walks_once);
}

sqlite::Result<void> CollectionStore::read_chosen_at_one_moment(std::span<const FirstRead> stages) {
  return read_in_stages(stages, true);
}

sqlite::Result<void> CollectionStore::read_numbering_meanwhile(std::span<const FirstRead> stages) {
  if (numbers_whole_) {
    if (auto read = read_numbers(); !read) return read;
    return read_at_one_moment(stages);
  }
  // The highest id number stands for the size of the base, which the maps would give.
  const auto highest = highest_id_number();
  if (!highest) return std::unexpected(std::move(highest.error()));
  const std::int64_t numbers = highest->value_or(0);
  return read_in_stages(stages, numbers >= shared_reads_from_, [this] { return read_numbers(); });
}

sqlite::Result<void> CollectionStore::read_numbering_meanwhile(std::span<const FirstRead> stages,
                                                               const KnownNumbers& known) {
  if (numbers_whole_ || stages.size() < 2) return read_numbering_meanwhile(stages);
  const auto highest = highest_id_number();
  if (!highest) return std::unexpected(std::move(highest.error()));
  const std::int64_t numbers = highest->value_or(0);
  return read_in_stages(
      stages, numbers >= shared_reads_from_, [this, &known] { return read_numbers_knowing(known); }, false,
      1);
}

sqlite::Result<void> CollectionStore::read_in_stages(std::span<const FirstRead> stages, bool share,
                                                     const std::function<sqlite::Result<void>()>& meanwhile,
                                                     bool walks_once, std::size_t meanwhile_at) {
  const std::size_t processors = foundation::processors();
  const std::size_t count = std::min(most_reading_connections, processors);
  if (share && count >= 2 && !db_.in_transaction() && begin_shared_read(count)) {
    // The store's connection is free once the others have begun: `meanwhile` reads on it while they read,
    // where a processor is left for it. Where the connections take every processor, it would only take
    // turns with them and hold back what they read (a tenth of the time of a family's rows on two
    // processors): the reads need no map, and maps not whole are read when a call asks for them.
    sqlite::Result<void> beside;
    std::optional<std::thread> helper;
    const auto start_meanwhile = [&] {
      if (!meanwhile || processors <= count) return;
      try {
        helper.emplace([&] { beside = meanwhile(); });
      } catch (const std::system_error&) {
        beside = meanwhile();
      }
    };
    struct Joined {
      std::optional<std::thread>& helper;
      ~Joined() {
        if (helper) helper->join();
      }
    } joined{helper};
    const EndReads end{std::span(readers_).first(count)};
    struct CacheRestored {
      std::span<sqlite::Database> readers;
      ~CacheRestored() {
        for (auto& reader : readers) (void)reader.set_cache_kib(sqlite::Database::reading_cache_kib);
      }
    };
    std::optional<CacheRestored> restored;
    if (walks_once) {
      for (std::size_t k = 0; k < count; ++k) (void)readers_[k].set_cache_kib(walking_cache_kib);
      restored.emplace(CacheRestored{std::span(readers_).first(count)});
    }
    for (std::size_t s = 0; s < stages.size(); ++s) {
      auto reads = stages[s](readers_[0], count);
      if (!reads) return std::unexpected(std::move(reads.error()));
      if (s == meanwhile_at) start_meanwhile();
      std::vector<sqlite::Result<void>> results(reads->size());
      // Each connection takes the next read not yet taken, until one fails.
      std::atomic<std::size_t> next = 0;
      std::atomic<bool> failed = false;
      const auto run = [&](std::size_t k) {
        for (std::size_t i = next++; i < reads->size() && !failed; i = next++) {
          results[i] = (*reads)[i](readers_[k]);
          if (!results[i]) failed = true;
        }
      };
      model::for_each_index(std::min(count, reads->size()), run);
      for (auto& result : results) {
        if (!result) return result;
      }
    }
    if (helper) {
      helper->join();
      helper.reset();
    }
    return beside;
  }

  if (meanwhile && meanwhile_at == 0) {
    if (auto read = meanwhile(); !read) return read;
  }
  auto read = in_read_transaction([&]() -> sqlite::Result<void> {
    for (const FirstRead& stage : stages) {
      auto reads = stage(db_, 1);
      if (!reads) return std::unexpected(std::move(reads.error()));
      for (const auto& one : *reads) {
        if (auto done = one(db_); !done) return done;
      }
    }
    return {};
  });
  if (!read || !meanwhile || meanwhile_at == 0) return read;
  return meanwhile();
}

}  // namespace quillex::store
