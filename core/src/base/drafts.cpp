/*
 * Keeps unsaved field changes in a small SQLite table and later replays them into the bases of
 * their collections. `open` prepares the table before any object exists, and from then on `lock_`
 * guards each use of the one connection. Keeping a draft checks that its texts parse, then stores
 * them as given, so `recover` parses them again before writing. `recover` copies the rows out,
 * writes each through a connection of its own to the target base, and deletes the row only
 * afterwards. It belongs before the first `keep` of a run, since `forget` deletes by collection
 * and key whatever version the row then holds.
 */
#include "base/drafts.hpp"

#include <optional>
#include <vector>

#include "base/writes.hpp"
#include "store/collection_store.hpp"

namespace quillex::base::drafts {

namespace {

using store::sqlite::Database;

constexpr std::string_view create_table =
    "PRAGMA synchronous = FULL; PRAGMA fullfsync = ON;"
    "CREATE TABLE IF NOT EXISTS draft (collection TEXT NOT NULL, key TEXT NOT NULL, change TEXT NOT NULL,"
    " at TEXT NOT NULL, patch TEXT, PRIMARY KEY (collection, key)) WITHOUT ROWID";

std::unexpected<BaseProblem> failed(const store::sqlite::StoreError& error) {
  return std::unexpected(BaseProblem::from_store_error(error));
}

// A row copied out of the table, so that the lock need not be held while other bases are written.
struct Draft {
  std::string collection;
  std::string key;
  std::string change;
  std::string at;
  std::optional<std::string> patch;
};

// CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so one made without the patch
// column is found through its column list and altered. A table just created already has the column
// and returns early.
store::sqlite::Result<void> prepare(Database& db) {
  if (auto wal = db.first("PRAGMA journal_mode = WAL"); !wal) return std::unexpected(std::move(wal.error()));
  if (auto made = db.execute(create_table); !made) return made;
  bool has_patch = false;
  auto columns = db.each_row(
      "PRAGMA table_info(draft)", {}, [&](store::sqlite::Row& row) -> store::sqlite::Result<void> {
        // The second column of a `table_info` row is the column's name.
        const std::string* name = row.size() > 1 ? store::sqlite::as_text(row[1]) : nullptr;
        if (name && *name == "patch") has_patch = true;
        return {};
      });
  if (!columns) return columns;
  if (has_patch) return {};
  return db.execute("ALTER TABLE draft ADD COLUMN patch TEXT");
}

// Writes one draft into its collection's base; false when the base cannot be opened or refuses the write.
bool write_draft(std::string_view path, const quillex::model::lines::LineState& change,
                 const std::optional<writes::Patch>& patch, std::string_view at, std::string_view by) {
  // A base whose file has gone is not made anew, empty, for one draft.
  auto db = Database::open_existing(path);
  // False makes `recover` keep the draft and go on to the next one.
  if (!db) return false;
  auto store = store::CollectionStore::open_at(std::move(*db), true);
  if (!store) return false;
  if (!patch) return store->write(change, at, by).has_value();
  return writes::write_patched_lines(*store, change, *patch, at, by).has_value();
}

}  // namespace

std::expected<std::shared_ptr<FieldDrafts>, BaseProblem> FieldDrafts::open(std::string_view path) {
  auto db = Database::open(path);
  if (!db) return failed(db.error());
  if (auto prepared = prepare(*db); !prepared) return failed(prepared.error());
  // The constructor is private, which rules out `std::make_shared`.
  return std::shared_ptr<FieldDrafts>(new FieldDrafts(std::move(*db)));
}

std::expected<void, BaseProblem> FieldDrafts::keep(std::string_view change, std::string_view at,
                                                   std::string_view collection, std::string_view key) {
  if (auto read = change_from_json(change); !read) return std::unexpected(std::move(read.error()));
  std::lock_guard hold(lock_);
  // The explicit NULL drops the patch of an earlier `keep_patched` for the same field, which would
  // otherwise be replayed with a change it does not belong to.
  auto kept =
      db_.run("INSERT OR REPLACE INTO draft (collection, key, change, at, patch) VALUES (?, ?, ?, ?, NULL)",
              {std::string(collection), std::string(key), std::string(change), std::string(at)});
  if (!kept) return failed(kept.error());
  return {};
}

std::expected<void, BaseProblem> FieldDrafts::keep_patched(std::string_view change, std::string_view patch,
                                                           std::string_view at, std::string_view collection,
                                                           std::string_view key) {
  // Both texts are parsed before the lock is taken, so a refusal leaves the previous draft in
  // place.
  if (auto read = change_from_json(change); !read) return std::unexpected(std::move(read.error()));
  if (auto read = writes::patch_from_json(patch); !read) return std::unexpected(std::move(read.error()));
  std::lock_guard hold(lock_);
  auto kept = db_.run(
      "INSERT OR REPLACE INTO draft (collection, key, change, at, patch) VALUES (?, ?, ?, ?, ?)",
      {std::string(collection), std::string(key), std::string(change), std::string(at), std::string(patch)});
  if (!kept) return failed(kept.error());
  return {};
}

std::expected<void, BaseProblem> FieldDrafts::forget(std::string_view collection, std::string_view key) {
  std::lock_guard hold(lock_);
  auto gone = db_.run("DELETE FROM draft WHERE collection = ? AND key = ?",
                      {std::string(collection), std::string(key)});
  if (!gone) return failed(gone.error());
  return {};
}

std::expected<std::uint64_t, BaseProblem> FieldDrafts::recover(std::string_view device,
                                                               boundary::DraftBases& bases) {
  std::vector<Draft> drafts;
  {
    // The lock covers the reading alone: `forget` takes the same non-recursive mutex in the loop
    // below.
    std::lock_guard hold(lock_);
    // Of two drafts with the same instant, the one with the lower key is written first.
    auto read = db_.each_row("SELECT collection, key, change, at, patch FROM draft ORDER BY at, key", {},
                             [&](store::sqlite::Row& row) -> store::sqlite::Result<void> {
                               auto collection = store::sqlite::as_text(row[0]);
                               auto key = store::sqlite::as_text(row[1]);
                               auto change = store::sqlite::as_text(row[2]);
                               auto at = store::sqlite::as_text(row[3]);
                               if (!collection || !key || !change || !at) return {};
                               auto patch = store::sqlite::as_text(row[4]);
                               drafts.push_back({*collection, *key, *change, *at,
                                                 patch ? std::optional<std::string>(*patch) : std::nullopt});
                               return {};
                             });
    if (!read) return failed(read.error());
  }

  std::uint64_t written = 0;
  for (const Draft& draft : drafts) {
    auto change = change_from_json(draft.change);
    // Skipping leaves the row in the table, here and at the other `continue`s.
    if (!change) continue;
    std::optional<writes::Patch> patch;
    if (draft.patch) {
      auto read = writes::patch_from_json(*draft.patch);
      if (!read) continue;
      patch = std::move(*read);
    }
    auto path = bases.base(draft.collection);
    // Without a path the draft is forgotten but not counted: of three drafts, one written, one
    // without a path and one refused by its base, the answer is 1 and one row stays.
    if (path) {
      if (!write_draft(*path, *change, patch, draft.at, device)) continue;
      ++written;
    }
    // Forgetting comes after the write: a process killed between the two writes the draft again at
    // the next launch, with the same instant, rather than losing it. A failure here ends the
    // recovery, the drafts already written staying written.
    if (auto gone = forget(draft.collection, draft.key); !gone)
      return std::unexpected(std::move(gone.error()));
  }
  return written;
}

}  // namespace quillex::base::drafts
