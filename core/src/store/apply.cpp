// The slice of CollectionStore that merges received lines into the base and keeps the copy in step.

#include <algorithm>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "json/reader.hpp"
#include "model/tables.hpp"
#include "store/collection_store.hpp"
#include "store/lines.hpp"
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
struct ParentedLines {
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

// As `LineVersion::of`, with the key's text already made.
LineVersion version_in(const LineState& state, const Key& key) {
  if (const auto* deleted = state.tombstones.get(key.key)) return LineVersion(*deleted);
  if (auto line = state.line(key.table, key.id)) return LineVersion(std::move(line));
  return LineVersion();
}

// The present versions of the keys, those already read kept by place in the set: a key's version is read
// once per application, however many waves ask for it.
class Present {
 public:
  // Reads, table by table in bounded groups, the keys at these places that have not been read yet.
  sqlite::Result<void> read(CollectionStore& store, const KeySet& keys, std::span<const std::size_t> places) {
    if (read_.size() < keys.size()) read_.resize(keys.size());
    platform_text::KeyedMap<std::vector<std::size_t>, platform_text::Bytes> by_table;
    for (const std::size_t at : places) {
      if (!read_[at]) by_table.index_or_insert(keys.entries()[at].table).push_back(at);
    }
    std::vector<std::string_view> ids;
    for (const auto& [table, group] : by_table) {
      for (std::size_t from = 0; from < group.size(); from += keys_per_statement) {
        const std::size_t count = std::min(keys_per_statement, group.size() - from);
        ids.clear();
        for (std::size_t k = from; k < from + count; ++k) ids.push_back(keys.entries()[group[k]].id);
        auto looked = store.versions(table, ids);
        if (!looked) return std::unexpected(std::move(looked.error()));
        for (std::size_t k = 0; k < count; ++k) read_[group[from + k]] = std::move((*looked)[k]);
      }
    }
    return {};
  }
  // Takes the key's version as known.
  void know(std::size_t place, LineVersion version) {
    if (read_.size() <= place) read_.resize(place + 1);
    read_[place] = std::move(version);
  }
  // The version of the key at the place, once read.
  const LineVersion& at(std::size_t place) const { return *read_[place]; }

 private:
  std::vector<std::optional<LineVersion>> read_;
};

// Every ancestor the base holds as a line, and the first absent or deleted one of each chain, so that the
// merge sees whether a received line's parent is deleted for good. Each wave's new parents are read at once.
sqlite::Result<void> gather_ancestors(CollectionStore& store, std::vector<Work> work, KeySet& keys,
                                      Present& present) {
  std::vector<std::size_t> added;
  while (!work.empty()) {
    added.clear();
    for (const auto& item : work) {
      if (!item.line) continue;
      for (const auto& parent : sync::dependencies::parents(item.table, item.id, *item.line)) {
        if (keys.add(parent)) added.push_back(keys.size() - 1);
      }
    }
    if (auto read = present.read(store, keys, added); !read) return read;
    std::vector<Work> next;
    for (const std::size_t at : added) {
      const Key& key = keys.entries()[at];
      if (const auto* line = present.at(at).as_line()) next.push_back(Work{key.table, key.id, *line});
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
    if (!parented_) {
      if (auto read = read_whole(store); !read) return read;
    }
    while (!wave.empty()) {
      Keys in_wave;
      for (const auto& key : wave) in_wave.insert(key);
      std::vector<std::string> children;
      for (const auto& key : wave) {
        if (const auto* rows = parented_->children_of.get(key)) {
          for (auto at : *rows) children.push_back(parented_->keys[at]);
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
    parented_.emplace();
    return store.db().each_row(
        "SELECT tbl, id, body FROM line", {}, [&](sqlite::Row& row) -> sqlite::Result<void> {
          const auto* table = sqlite::as_text(row[0]);
          const auto* id = sqlite::as_text(row[1]);
          const auto* body = sqlite::as_text(row[2]);
          if (table == nullptr || id == nullptr || body == nullptr) return {};
          auto value = json::decode(*body);
          if (!value) return {};
          const std::size_t at = parented_->keys.size();
          parented_->keys.push_back(LineState::key(*table, *id));
          for_each_parent_key(*table, *id, *value, buffer_, [&](std::string_view parent) {
            parented_->children_of.index_or_insert(parent).push_back(at);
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

  std::optional<ParentedLines> parented_;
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

// Reads the versions of the keys from `from` on into `versions`, the account's a bounded group of `copy`
// rows per statement: a key without a row holds on the account what it holds in the base.
sqlite::Result<void> read_versions(CollectionStore& store, const KeySet& keys, std::size_t from,
                                   bool keep_copy, Present& present, Versions& versions) {
  std::vector<std::size_t> places(keys.size() - from);
  std::iota(places.begin(), places.end(), from);
  if (auto read = present.read(store, keys, places); !read) return read;
  for (const std::size_t at : places) {
    const Key& key = keys.entries()[at];
    present.at(at).put_in(versions.present, key.table, key.id);
  }
  if (!keep_copy) return {};
  std::vector<std::optional<LineVersion>> account(keys.size() - from);
  platform_text::KeyedMap<std::vector<std::size_t>, platform_text::Bytes> by_table;
  for (const std::size_t at : places) by_table.index_or_insert(keys.entries()[at].table).push_back(at);
  std::vector<std::string_view> ids;
  for (const auto& [table, group] : by_table) {
    ids.clear();
    for (const std::size_t at : group) ids.push_back(keys.entries()[at].id);
    auto rows = store.copy_rows(table, ids);
    if (!rows) return std::unexpected(std::move(rows.error()));
    for (std::size_t k = 0; k < group.size(); ++k) account[group[k] - from] = std::move((*rows)[k]);
  }
  for (const std::size_t at : places) {
    const Key& key = keys.entries()[at];
    const std::optional<LineVersion>& row = account[at - from];
    (row ? *row : present.at(at)).put_in(versions.account, key.table, key.id);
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
                                Keys& cascaded, Cascade& cascade, Present& present) {
  Versions versions;
  std::size_t versions_read = 0;
  for (;;) {
    if (auto read = read_versions(store, keys, versions_read, keep_copy, present, versions); !read)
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

// Writes back every key's local version and, when the copy is kept, its `copy` row: dropped when nothing of
// the key remains unsent (the drops gathered and made a group at a time), else the account's version.
// Whether a line or tombstone of the base was written.
sqlite::Result<bool> write_back(CollectionStore& store, const KeySet& keys, const Versions& versions,
                                bool keep_copy) {
  bool wrote = false;
  platform_text::KeyedMap<std::vector<std::string_view>, platform_text::Bytes> dropped;
  for (const Key& key : keys.entries()) {
    const LineVersion local_new = version_in(versions.merged, key);
    const LineVersion local_old = version_in(versions.present, key);
    auto written = write_local(store, key, local_new, local_old);
    if (!written) return std::unexpected(std::move(written.error()));
    wrote = wrote || *written;

    if (!keep_copy) continue;
    const LineVersion account_new = version_in(versions.account_after, key);
    const LineVersion account_old = version_in(versions.account, key);
    if (account_new == account_old && local_new == local_old) continue;
    if (account_new == local_new) {
      dropped.index_or_insert(key.table).push_back(key.id);
    } else if (auto kept = store.put_copy_row(key.table, key.id, account_new, false); !kept) {
      return std::unexpected(std::move(kept.error()));
    }
  }
  for (const auto& [table, ids] : dropped) {
    if (auto done = store.drop_copy_rows(table, ids); !done) return std::unexpected(std::move(done.error()));
  }
  return wrote;
}

}  // namespace

sqlite::Result<bool> CollectionStore::apply(const LineState& change, bool with_copy, bool change_is_present) {
  if (!db_.in_transaction()) return std::unexpected(copy::only_in_transaction("apply"));
  if (auto read = read_numbers(); !read) return std::unexpected(std::move(read.error()));

  KeySet keys;
  // The keys of parent tables whose children have been gathered, or are about to be.
  Keys cascaded;
  Brought brought = gather_keys(change, keys, cascaded);
  Present present;
  if (change_is_present) {
    for (std::size_t at = 0; at < keys.size(); ++at) {
      const Key& key = keys.entries()[at];
      present.know(at, version_in(change, key));
    }
  }
  if (auto gathered = gather_ancestors(*this, std::move(brought.lines), keys, present); !gathered)
    return std::unexpected(std::move(gathered.error()));
  Cascade cascade;
  if (!brought.deleted_parents.empty()) {
    if (auto gathered = cascade.run(*this, std::move(brought.deleted_parents), keys, cascaded); !gathered)
      return std::unexpected(std::move(gathered.error()));
  }

  auto copy_rows = with_copy ? has_copy_rows() : sqlite::Result<bool>(false);
  if (!copy_rows) return std::unexpected(std::move(copy_rows.error()));
  const bool keep_copy = with_copy && *copy_rows;

  auto versions = merged(*this, change, keep_copy, keys, cascaded, cascade, present);
  if (!versions) return std::unexpected(std::move(versions.error()));
  return write_back(*this, keys, *versions, keep_copy);
}

}  // namespace quillex::store
