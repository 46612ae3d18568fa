// The slice of CollectionStore that merges received lines into the base and keeps the copy in step.

#include <string>
#include <utility>
#include <vector>

#include "json/reader.hpp"
#include "model/tables.hpp"
#include "store/collection_store.hpp"
#include "sync/dependencies.hpp"
#include "sync/merge.hpp"

namespace quillex::store {

using copy::LineVersion;
using model::lines::LineState;
using model::lines::Tombstone;
using Keys = platform_text::KeyedSet<platform_text::Bytes>;

namespace {

struct Key {
  std::string table;
  std::string id;
  std::string key;
};

// The keys an application reads and writes, in the order it reads and writes them.
class KeySet {
 public:
  // Whether the key is new; a table or id that is empty, or a table holding "/", is no key.
  bool add(std::string_view table, std::string_view id) {
    if (table.empty() || id.empty() || table.find('/') != std::string_view::npos) return false;
    std::string key = LineState::key(table, id);
    if (!index_.insert(key)) return false;
    entries_.push_back(Key{std::string(table), std::string(id), std::move(key)});
    return true;
  }
  bool add(std::string_view key) {
    auto parts = LineState::split(key);
    return parts && add(parts->table, parts->id);
  }

  const std::vector<Key>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  Keys index_;
  std::vector<Key> entries_;
};

// The lines whose parents may die: read at the first deletion of a parent, once per call.
struct WholeLines {
  std::vector<std::string> keys;
  platform_text::KeyedMap<std::vector<std::size_t>, platform_text::Bytes> children_of;
};

// Visits the key ("table/id") of each parent of a line, built in the buffer.
template <class Visit>
void for_each_parent_key(std::string_view table, std::string_view id, const json::Value& body,
                         std::string& buffer, Visit&& visit) {
  sync::dependencies::for_each_parent(table, id, body,
                                      [&](std::string_view parent_table, std::string_view parent_id) {
                                        buffer.assign(parent_table);
                                        buffer += '/';
                                        buffer += parent_id;
                                        visit(buffer);
                                      });
}

struct ChildQuery {
  std::string_view parent_table;
  std::string_view sql;
  std::string_view child_table;
};

constexpr ChildQuery child_queries[] = {
    {model::tables::cards, "SELECT card, field FROM val WHERE card = ?", model::tables::values},
    {model::tables::cards, "SELECT card, field, fp FROM item WHERE card = ?", model::tables::items},
    {model::tables::cards, "SELECT list, card FROM member WHERE card = ?", model::tables::list_members},
    {model::tables::lists, "SELECT list, card FROM member WHERE list = ?", model::tables::list_members},
    {model::tables::fields, "SELECT card, field FROM val WHERE field = ?", model::tables::values},
    {model::tables::fields, "SELECT card, field, fp FROM item WHERE field = ?", model::tables::items},
    {model::tables::families, "SELECT n FROM card WHERE family = ?", model::tables::cards},
};

// A line whose parents are to be read.
struct Work {
  std::string table;
  std::string id;
  model::lines::SharedLine line;
};

// What the change brings itself: its lines, whose ancestors are read next, and its deleted parents, whose
// children go with them.
struct Brought {
  std::vector<Work> lines;
  std::vector<std::string> deleted_parents;
};

// Adds the keys of the change, lines first, and marks its deleted parents as cascaded.
Brought gather_keys(const LineState& change, KeySet& keys, Keys& cascaded) {
  Brought brought;
  for (const auto& [table, lines] : change.tables) {
    for (const auto& [id, line] : lines) {
      keys.add(table, id);
      brought.lines.push_back(Work{std::string(table), std::string(id), line});
    }
  }
  for (const auto& [key, tombstone] : change.tombstones) {
    auto parts = LineState::split(key);
    if (!parts) continue;
    keys.add(parts->table, parts->id);
    // Even a key that a received line brought: the children of a parent deleted for good go with it.
    if (sync::dependencies::is_parent(parts->table) && cascaded.insert(key))
      brought.deleted_parents.emplace_back(key);
  }
  return brought;
}

// Every ancestor the base holds as a line, and the first absent or deleted one of each chain, so that the
// merge sees whether a received line's parent is deleted for good.
sqlite::Result<void> gather_ancestors(CollectionStore& store, std::vector<Work> work, KeySet& keys) {
  while (!work.empty()) {
    std::vector<Work> next;
    for (const auto& item : work) {
      if (!item.line) continue;
      std::vector<std::string> parents = sync::dependencies::parents(item.table, item.id, *item.line);
      for (const auto& parent : parents) {
        if (!keys.add(parent)) continue;
        const Key& added = keys.entries().back();
        auto deleted = store.tombstone(added.table, added.id);
        if (!deleted) return std::unexpected(std::move(deleted.error()));
        if (*deleted) continue;
        auto held = store.line(added.table, added.id);
        if (!held) return std::unexpected(std::move(held.error()));
        if (*held) {
          next.push_back(Work{added.table, added.id, std::make_shared<const json::Value>(std::move(**held))});
        }
      }
    }
    work = std::move(next);
  }
  return {};
}

// The children of deleted parents, wave after wave, added to the keys: lines kept whole, rows of the
// column tables, and lines only the account's copy still holds. The lines kept whole are read once, at the
// first wave.
class Cascade {
 public:
  sqlite::Result<void> run(CollectionStore& store, std::vector<std::string> wave, KeySet& keys,
                           Keys& cascaded) {
    if (!whole_) {
      if (auto read = read_whole(store); !read) return read;
    }
    while (!wave.empty()) {
      Keys in_wave;
      for (const auto& key : wave) in_wave.insert(key);
      std::vector<std::string> children;
      for (const auto& key : wave) {
        if (const auto* rows = whole_->children_of.get(key)) {
          for (auto at : *rows) children.push_back(whole_->keys[at]);
        }
        if (auto read = children_in_columns(store, key, children); !read) return read;
      }
      if (auto read = children_in_copy(store, in_wave, children); !read) return read;

      std::vector<std::string> next;
      for (auto& child : children) {
        keys.add(child);
        auto parts = LineState::split(child);
        if (parts && sync::dependencies::is_parent(parts->table) && cascaded.insert(child))
          next.push_back(std::move(child));
      }
      wave = std::move(next);
    }
    return {};
  }

 private:
  sqlite::Result<void> read_whole(CollectionStore& store) {
    whole_.emplace();
    return store.db().each_row(
        "SELECT tbl, id, body FROM line", {}, [&](sqlite::Row& row) -> sqlite::Result<void> {
          const auto* table = sqlite::as_text(row[0]);
          const auto* id = sqlite::as_text(row[1]);
          const auto* body = sqlite::as_text(row[2]);
          if (table == nullptr || id == nullptr || body == nullptr) return {};
          auto value = json::decode(*body);
          if (!value) return {};
          const std::size_t at = whole_->keys.size();
          whole_->keys.push_back(LineState::key(*table, *id));
          for_each_parent_key(*table, *id, *value, buffer_, [&](std::string_view parent) {
            whole_->children_of.index_or_insert(parent).push_back(at);
          });
          return {};
        });
  }

  // The keys of the rows of the column tables that hang on the parent.
  static sqlite::Result<void> children_in_columns(CollectionStore& store, std::string_view parent,
                                                  std::vector<std::string>& children) {
    auto parts = LineState::split(parent);
    if (!parts) return {};
    auto n = store.known_number(parts->id);
    if (!n) return {};
    for (const auto& query : child_queries) {
      if (query.parent_table != parts->table) continue;
      auto read = store.db().each_row(query.sql, {*n}, [&](sqlite::Row& row) -> sqlite::Result<void> {
        std::string id;
        for (std::size_t i = 0; i < row.size(); ++i) {
          if (i > 0) id += '.';
          if (query.child_table == model::tables::items && i == 2) {
            const auto* fp = sqlite::as_text(row[i]);
            if (fp == nullptr) return {};
            id += *fp;
            continue;
          }
          auto number = sqlite::as_integer(row[i]);
          auto uuid_text = number ? store.uuid(*number) : std::nullopt;
          if (!uuid_text) return {};
          id += *uuid_text;
        }
        children.push_back(LineState::key(query.child_table, id));
        return {};
      });
      if (!read) return read;
    }
    return {};
  }

  // The keys of the account's lines in the copy whose parent is in the wave.
  sqlite::Result<void> children_in_copy(CollectionStore& store, const Keys& in_wave,
                                        std::vector<std::string>& children) {
    return store.db().each_row(
        "SELECT tbl, id, body FROM copy WHERE body IS NOT NULL", {},
        [&](sqlite::Row& row) -> sqlite::Result<void> {
          const auto* table = sqlite::as_text(row[0]);
          const auto* id = sqlite::as_text(row[1]);
          const auto* body = sqlite::as_text(row[2]);
          if (table == nullptr || id == nullptr || body == nullptr) return {};
          auto value = json::decode(*body);
          if (!value) return {};
          bool child = false;
          for_each_parent_key(*table, *id, *value, buffer_,
                              [&](std::string_view parent) { child = child || in_wave.contains(parent); });
          if (child) children.push_back(LineState::key(*table, *id));
          return {};
        });
  }

  std::optional<WholeLines> whole_;
  std::string buffer_;
};

// The versions of the keys before and after the merge: in the base, and in the account's state when the
// copy is kept.
struct Versions {
  LineState present;
  LineState account;
  LineState merged;
  LineState account_after;
};

// Reads the versions of the keys from `from` on into `versions`.
sqlite::Result<void> read_versions(CollectionStore& store, const KeySet& keys, std::size_t from,
                                   bool keep_copy, Versions& versions) {
  for (; from < keys.size(); ++from) {
    const Key& key = keys.entries()[from];
    auto held = store.version(key.table, key.id);
    if (!held) return std::unexpected(std::move(held.error()));
    held->put_in(versions.present, key.table, key.id);
    if (!keep_copy) continue;
    auto kept = store.copy_version(key.table, key.id);
    if (!kept) return std::unexpected(std::move(kept.error()));
    kept->put_in(versions.account, key.table, key.id);
  }
  return {};
}

// The change merged into the base's versions and, when the copy is kept, into the account's: the
// tombstones the account's merge made itself (children of a deletion for good in the account's state) are
// merged into the base's too.
void merge_versions(const LineState& change, bool keep_copy, Versions& versions) {
  versions.merged = sync::merge::merge(versions.present, change);
  if (!keep_copy) return;
  versions.account_after = sync::merge::merge(versions.account, change);
  LineState made;
  for (const auto& [key, tombstone] : versions.account_after.tombstones) {
    const Tombstone* before = versions.account.tombstones.get(key);
    const Tombstone* received = change.tombstones.get(key);
    if ((before && *before == tombstone) || (received && *received == tombstone)) continue;
    made.tombstones.insert(key, tombstone);
  }
  if (!made.tombstones.empty()) versions.merged = sync::merge::merge(versions.merged, made);
}

// The parents that the merge deletes for good and that were not already, marked as cascaded.
std::vector<std::string> dying_parents(const KeySet& keys, const Versions& versions, Keys& cascaded) {
  std::vector<std::string> dying;
  for (const Key& key : keys.entries()) {
    if (!sync::dependencies::is_parent(key.table) || cascaded.contains(key.key)) continue;
    const Tombstone* now = versions.merged.tombstones.get(key.key);
    if (!now || !now->final) continue;
    const Tombstone* before = versions.present.tombstones.get(key.key);
    if (before && before->final) continue;
    cascaded.insert(key.key);
    dying.push_back(key.key);
  }
  return dying;
}

// Reads and merges until no parent newly deleted for good brings a new key: whatever order the lines come
// in, no child outlives its parent.
sqlite::Result<Versions> merged(CollectionStore& store, const LineState& change, bool keep_copy, KeySet& keys,
                                Keys& cascaded, Cascade& cascade) {
  Versions versions;
  std::size_t versions_read = 0;
  for (;;) {
    if (auto read = read_versions(store, keys, versions_read, keep_copy, versions); !read)
      return std::unexpected(std::move(read.error()));
    versions_read = keys.size();
    merge_versions(change, keep_copy, versions);
    std::vector<std::string> dying = dying_parents(keys, versions, cascaded);
    if (dying.empty()) break;
    const std::size_t known = keys.size();
    if (auto gathered = cascade.run(store, std::move(dying), keys, cascaded); !gathered)
      return std::unexpected(std::move(gathered.error()));
    if (keys.size() == known) break;
  }
  return versions;
}

// Writes the key's merged version into the base, as the account's; whether it wrote.
sqlite::Result<bool> write_local(CollectionStore& store, const Key& key, const LineVersion& local_new,
                                 const LineVersion& local_old) {
  if (local_new == local_old) return false;
  sqlite::Result<void> written;
  if (const auto* deleted = local_new.as_deleted()) {
    written = store.put_tombstone(key.table, key.id, *deleted, copy::Put::received);
  } else if (const auto* line_new = local_new.as_line()) {
    written = store.put_line(key.table, key.id, **line_new, copy::Put::received);
  } else {
    return false;
  }
  if (!written) return std::unexpected(std::move(written.error()));
  return true;
}

// Keeps the key's `copy` row in step: dropped when nothing of the key remains unsent, else the account's
// version.
sqlite::Result<void> write_copy_row(CollectionStore& store, const Key& key, const LineVersion& account_new,
                                    const LineVersion& local_new) {
  if (account_new == local_new) {
    return store.db().run("DELETE FROM copy WHERE tbl = ? AND id = ?", copy::key_params(key.table, key.id));
  }
  return store.put_copy_row(key.table, key.id, account_new, false);
}

// Writes back every key's local version and, when the copy is kept, its `copy` row; whether a line or
// tombstone of the base was written.
sqlite::Result<bool> write_back(CollectionStore& store, const KeySet& keys, const Versions& versions,
                                bool keep_copy) {
  bool wrote = false;
  for (const Key& key : keys.entries()) {
    const LineVersion local_new = LineVersion::of(versions.merged, key.table, key.id);
    const LineVersion local_old = LineVersion::of(versions.present, key.table, key.id);
    auto written = write_local(store, key, local_new, local_old);
    if (!written) return std::unexpected(std::move(written.error()));
    wrote = wrote || *written;

    if (!keep_copy) continue;
    const LineVersion account_new = LineVersion::of(versions.account_after, key.table, key.id);
    const LineVersion account_old = LineVersion::of(versions.account, key.table, key.id);
    if (account_new == account_old && local_new == local_old) continue;
    if (auto kept = write_copy_row(store, key, account_new, local_new); !kept)
      return std::unexpected(std::move(kept.error()));
  }
  return wrote;
}

}  // namespace

sqlite::Result<bool> CollectionStore::apply(const LineState& change, bool with_copy) {
  if (!db_.in_transaction()) return std::unexpected(copy::only_in_transaction("apply"));
  if (auto read = read_numbers(); !read) return std::unexpected(std::move(read.error()));

  KeySet keys;
  // The keys of parent tables whose children have been gathered, or are about to be.
  Keys cascaded;
  Brought brought = gather_keys(change, keys, cascaded);
  if (auto gathered = gather_ancestors(*this, std::move(brought.lines), keys); !gathered)
    return std::unexpected(std::move(gathered.error()));
  Cascade cascade;
  if (!brought.deleted_parents.empty()) {
    if (auto gathered = cascade.run(*this, std::move(brought.deleted_parents), keys, cascaded); !gathered)
      return std::unexpected(std::move(gathered.error()));
  }

  auto copy_rows = with_copy ? has_copy_rows() : sqlite::Result<bool>(false);
  if (!copy_rows) return std::unexpected(std::move(copy_rows.error()));
  const bool keep_copy = with_copy && *copy_rows;

  auto versions = merged(*this, change, keep_copy, keys, cascaded, cascade);
  if (!versions) return std::unexpected(std::move(versions.error()));
  return write_back(*this, keys, *versions, keep_copy);
}

}  // namespace quillex::store
