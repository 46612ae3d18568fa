// CollectionStore opened: WAL mode and its busy wait, the schema brought up to date, the copy flag and,
// unless they are read on demand, the number maps read.

#include "store/collection_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform_text/numbers.hpp"
#include "store/schema.hpp"

namespace quillex::store {

namespace {

using platform_text::decimal;
using sqlite::StoreError;

// Switching a new file to WAL takes an exclusive lock. When two connections ask at once, SQLite refuses one
// at once instead of waiting (waiting could deadlock), so the switch is tried again within the busy wait.
sqlite::Result<void> switch_to_wal(sqlite::Database& db, bool patient) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(patient ? sqlite::Database::patient_busy_wait_ms
                                                          : sqlite::Database::default_busy_wait_ms);
  for (;;) {
    auto mode = db.first("PRAGMA journal_mode = WAL");
    if (mode) return {};
    if (!mode.error().is_busy() || std::chrono::steady_clock::now() >= deadline)
      return std::unexpected(std::move(mode.error()));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The fill's pages of the base file and its WAL sent on their way to the disk while the read indexes are
// made, so that the flushes of the checkpoint after them find little left to wait for. Only a start: a
// file that cannot be opened is flushed by the checkpoint as before.
void start_writing_back(const std::string& base) {
  for (const std::string& path : {base, base + "-wal"}) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
  }
}

}  // namespace

sqlite::Result<CollectionStore> CollectionStore::open(std::string_view path, bool patient) {
  auto db = sqlite::Database::open(path);
  if (!db) return std::unexpected(std::move(db.error()));
  return open_at(std::move(*db), patient);
}

sqlite::Result<CollectionStore> CollectionStore::open_at(sqlite::Database db, bool patient, Numbers numbers) {
  if (patient) db.wait_longer();
  if (auto wal = switch_to_wal(db, patient); !wal) return std::unexpected(std::move(wal.error()));
  if (auto set = db.execute("PRAGMA synchronous = FULL; PRAGMA fullfsync = ON; PRAGMA foreign_keys = OFF");
      !set) {
    return std::unexpected(std::move(set.error()));
  }
  CollectionStore store(std::move(db));
  if (auto steps = schema::bring_up_to_date(store); !steps) return std::unexpected(std::move(steps.error()));
  if (auto read = store.read_keeps_copy(); !read) return std::unexpected(std::move(read.error()));
  if (numbers == Numbers::whole) {
    if (auto read = store.read_numbers(); !read) return std::unexpected(std::move(read.error()));
  }
  return store;
}

sqlite::Result<void> CollectionStore::begin_filling() {
  auto holds = db_.first(
      "SELECT EXISTS (SELECT 1 FROM line) OR EXISTS (SELECT 1 FROM card) OR EXISTS (SELECT 1 FROM val) OR "
      "EXISTS (SELECT 1 FROM item) OR EXISTS (SELECT 1 FROM member) OR EXISTS (SELECT 1 FROM tombstone)");
  if (!holds) return std::unexpected(std::move(holds.error()));
  if (*holds && sqlite::as_integer((**holds)[0]) != 0)
    return std::unexpected(sqlite::StoreError::refusal("only a base that holds no line can be filled"));
  if (auto dropped = schema::drop_read_indexes_to_fill(db_); !dropped) return dropped;
  filling_ = true;
  numbers_whole_ = false;
  kept_while_filling_ = {};
  // Nothing is flushed while the base fills, not even by the checkpoints between its parts: nothing reads it
  // before the fill ends, and one cut short is thrown away.
  return db_.execute("PRAGMA synchronous = OFF");
}

sqlite::Result<void> CollectionStore::end_filling() {
  if (!filling_) return {};
  filling_ = false;
  kept_while_filling_ = {};
  // NORMAL in WAL: a commit is not flushed, a checkpoint flushes the WAL before it and the base file after,
  // with all that the fill wrote into it.
  if (auto flushed = db_.execute("PRAGMA synchronous = NORMAL"); !flushed) return flushed;
  start_writing_back(db_.path());
  auto indexed = schema::make_lacking_read_indexes(*this);
  filling_cache_most_kib_.reset();
  return indexed;
}

sqlite::Result<CollectionStore> CollectionStore::open_reading(std::string_view path, Numbers numbers) {
  auto db = sqlite::Database::open_existing(path);
  if (!db) return std::unexpected(std::move(db.error()));
  if (auto set = db->execute("PRAGMA query_only = ON"); !set) return std::unexpected(std::move(set.error()));

  auto row = db->first("PRAGMA journal_mode");
  if (!row) return std::unexpected(std::move(row.error()));
  std::string mode = "?";
  if (*row && !(*row)->empty()) {
    if (auto* text = sqlite::as_text((**row)[0])) {
      mode = *text;
      for (char& c : mode) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
  }
  if (mode != "wal")
    return std::unexpected(StoreError::refusal("the base is not in WAL (" + mode + "): no app opened it"));

  auto at = db->user_version();
  if (!at) return std::unexpected(std::move(at.error()));
  if (*at != schema::version) {
    return std::unexpected(StoreError::refusal("the base is at version " + decimal(*at) +
                                               ", this core reads version " + decimal(schema::version)));
  }
  return open_at(std::move(*db), true, numbers);
}

sqlite::Result<void> CollectionStore::read_keeps_copy() {
  auto row = db_.first("SELECT 1 FROM journal LIMIT 1");
  if (!row) return std::unexpected(std::move(row.error()));
  keeps_copy_ = row->has_value();
  return {};
}

}  // namespace quillex::store
