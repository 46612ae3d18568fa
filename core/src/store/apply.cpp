#include <string>
#include <utility>
#include <vector>

#include "json/reader.hpp"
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
    {"cards", "SELECT card, field FROM val WHERE card = ?", "values"},
    {"cards", "SELECT card, field, fp FROM item WHERE card = ?", "items"},
    {"cards", "SELECT list, card FROM member WHERE card = ?", "listMembers"},
    {"lists", "SELECT list, card FROM member WHERE list = ?", "listMembers"},
    {"fields", "SELECT card, field FROM val WHERE field = ?", "values"},
    {"fields", "SELECT card, field, fp FROM item WHERE field = ?", "items"},
    {"families", "SELECT n FROM card WHERE family = ?", "cards"},
};

}  // namespace

sqlite::Result<bool> CollectionStore::apply(const LineState& change, bool with_copy) {
  if (!db_.in_transaction()) return std::unexpected(copy::only_in_transaction("apply"));
  if (auto read = read_numbers(); !read) return std::unexpected(std::move(read.error()));

  KeySet keys;
  // The keys of parent tables whose children have been gathered, or are about to be.
  Keys cascaded;
  std::vector<std::string> deletions;
  struct Work {
    std::string table;
    std::string id;
    model::lines::SharedLine line;
  };
  std::vector<Work> work;

  for (const auto& [table, lines] : change.tables) {
    for (const auto& [id, line] : lines) {
      keys.add(table, id);
      work.push_back(Work{std::string(table), std::string(id), line});
    }
  }
  for (const auto& [key, tombstone] : change.tombstones) {
    auto parts = LineState::split(key);
    if (!parts) continue;
    keys.add(parts->table, parts->id);
    // Even a key that a received line brought: the children of a parent deleted for good go with it.
    if (sync::dependencies::is_parent(parts->table) && cascaded.insert(key)) deletions.emplace_back(key);
  }

  // Every ancestor the base holds as a line, and the first absent or deleted one of each chain, so that the
  // merge sees whether a received line's parent is deleted for good.
  std::string buffer;
  while (!work.empty()) {
    std::vector<Work> next;
    for (const auto& item : work) {
      if (!item.line) continue;
      std::vector<std::string> parents = sync::dependencies::parents(item.table, item.id, *item.line);
      for (const auto& parent : parents) {
        if (!keys.add(parent)) continue;
        const Key& added = keys.entries().back();
        auto deleted = tombstone(added.table, added.id);
        if (!deleted) return std::unexpected(std::move(deleted.error()));
        if (*deleted) continue;
        auto held = line(added.table, added.id);
        if (!held) return std::unexpected(std::move(held.error()));
        if (*held) {
          next.push_back(Work{added.table, added.id, std::make_shared<const json::Value>(std::move(**held))});
        }
      }
    }
    work = std::move(next);
  }

  // The children of deleted parents, wave after wave: lines kept whole, rows of the column tables, and
  // lines only the account's copy still holds.
  std::optional<WholeLines> whole;
  auto cascade = [&](std::vector<std::string> wave) -> sqlite::Result<void> {
    if (!whole) {
      whole.emplace();
      auto read =
          db_.each_row("SELECT tbl, id, body FROM line", {}, [&](sqlite::Row& row) -> sqlite::Result<void> {
            const auto* table = sqlite::as_text(row[0]);
            const auto* id = sqlite::as_text(row[1]);
            const auto* body = sqlite::as_text(row[2]);
            if (table == nullptr || id == nullptr || body == nullptr) return {};
            auto value = json::decode(*body);
            if (!value) return {};
            const std::size_t at = whole->keys.size();
            whole->keys.push_back(LineState::key(*table, *id));
            for_each_parent_key(*table, *id, *value, buffer, [&](std::string_view parent) {
              whole->children_of.index_or_insert(parent).push_back(at);
            });
            return {};
          });
      if (!read) return read;
    }
    while (!wave.empty()) {
      Keys in_wave;
      for (const auto& key : wave) in_wave.insert(key);
      std::vector<std::string> children;
      for (const auto& key : wave) {
        if (const auto* rows = whole->children_of.get(key)) {
          for (auto at : *rows) children.push_back(whole->keys[at]);
        }
        auto parts = LineState::split(key);
        if (!parts) continue;
        auto n = known_number(parts->id);
        if (!n) continue;
        for (const auto& query : child_queries) {
          if (query.parent_table != parts->table) continue;
          auto read = db_.each_row(query.sql, {*n}, [&](sqlite::Row& row) -> sqlite::Result<void> {
            std::string id;
            for (std::size_t i = 0; i < row.size(); ++i) {
              if (i > 0) id += '.';
              if (query.child_table == "items" && i == 2) {
                const auto* fp = sqlite::as_text(row[i]);
                if (fp == nullptr) return {};
                id += *fp;
                continue;
              }
              auto number = sqlite::as_integer(row[i]);
              auto uuid_text = number ? uuid(*number) : std::nullopt;
              if (!uuid_text) return {};
              id += *uuid_text;
            }
            children.push_back(LineState::key(query.child_table, id));
            return {};
          });
          if (!read) return read;
        }
      }
      auto read = db_.each_row(
          "SELECT tbl, id, body FROM copy WHERE body IS NOT NULL", {},
          [&](sqlite::Row& row) -> sqlite::Result<void> {
            const auto* table = sqlite::as_text(row[0]);
            const auto* id = sqlite::as_text(row[1]);
            const auto* body = sqlite::as_text(row[2]);
            if (table == nullptr || id == nullptr || body == nullptr) return {};
            auto value = json::decode(*body);
            if (!value) return {};
            bool child = false;
            for_each_parent_key(*table, *id, *value, buffer,
                                [&](std::string_view parent) { child = child || in_wave.contains(parent); });
            if (child) children.push_back(LineState::key(*table, *id));
            return {};
          });
      if (!read) return read;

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
  };
  if (!deletions.empty()) {
    if (auto gathered = cascade(std::move(deletions)); !gathered)
      return std::unexpected(std::move(gathered.error()));
  }

  auto copy_rows = with_copy ? has_copy_rows() : sqlite::Result<bool>(false);
  if (!copy_rows) return std::unexpected(std::move(copy_rows.error()));
  const bool keep_copy = with_copy && *copy_rows;

  LineState present, account, merged, account_after;
  std::size_t versions_read = 0;
  for (;;) {
    for (; versions_read < keys.size(); ++versions_read) {
      const Key& key = keys.entries()[versions_read];
      auto held = version(key.table, key.id);
      if (!held) return std::unexpected(std::move(held.error()));
      held->put_in(present, key.table, key.id);
      if (!keep_copy) continue;
      auto kept = copy_version(key.table, key.id);
      if (!kept) return std::unexpected(std::move(kept.error()));
      kept->put_in(account, key.table, key.id);
    }

    merged = sync::merge::merge(present, change);
    if (keep_copy) {
      account_after = sync::merge::merge(account, change);
      // Tombstones the account's merge made itself: children of a deletion for good in the account's state.
      LineState made;
      for (const auto& [key, tombstone] : account_after.tombstones) {
        const Tombstone* before = account.tombstones.get(key);
        const Tombstone* received = change.tombstones.get(key);
        if ((before && *before == tombstone) || (received && *received == tombstone)) continue;
        made.tombstones.insert(key, tombstone);
      }
      if (!made.tombstones.empty()) merged = sync::merge::merge(merged, made);
    }

    // A parent that the merge deletes for good (a received line whose own parent is deleted) takes its
    // children with it, as a received deletion would: whatever order the lines come in, no child outlives
    // its parent.
    std::vector<std::string> dying;
    for (const Key& key : keys.entries()) {
      if (!sync::dependencies::is_parent(key.table) || cascaded.contains(key.key)) continue;
      const Tombstone* now = merged.tombstones.get(key.key);
      if (!now || !now->final) continue;
      const Tombstone* before = present.tombstones.get(key.key);
      if (before && before->final) continue;
      cascaded.insert(key.key);
      dying.push_back(key.key);
    }
    if (dying.empty()) break;
    const std::size_t known = keys.size();
    if (auto gathered = cascade(std::move(dying)); !gathered)
      return std::unexpected(std::move(gathered.error()));
    if (keys.size() == known) break;
  }

  bool wrote = false;
  for (const Key& key : keys.entries()) {
    const LineVersion local_new = LineVersion::of(merged, key.table, key.id);
    const LineVersion local_old = LineVersion::of(present, key.table, key.id);
    sqlite::Result<void> written;
    bool writes = false;
    if (const auto* deleted = local_new.as_deleted()) {
      if (local_new != local_old) {
        writes = true;
        applying_ = true;
        written = put_tombstone(key.table, key.id, *deleted);
        applying_ = false;
      }
    } else if (const auto* line_new = local_new.as_line()) {
      if (local_new != local_old) {
        writes = true;
        applying_ = true;
        written = put_line(key.table, key.id, **line_new);
        applying_ = false;
      }
    }
    if (!written) return std::unexpected(std::move(written.error()));
    wrote = wrote || writes;

    if (!keep_copy) continue;
    const LineVersion account_new = LineVersion::of(account_after, key.table, key.id);
    const LineVersion account_old = LineVersion::of(account, key.table, key.id);
    if (account_new == account_old && local_new == local_old) continue;
    sqlite::Result<void> kept;
    if (account_new == local_new) {
      // Nothing of this key remains unsent.
      kept = db_.run("DELETE FROM copy WHERE tbl = ? AND id = ?", copy::key_params(key.table, key.id));
    } else {
      kept = put_copy_row(key.table, key.id, account_new, false);
    }
    if (!kept) return std::unexpected(std::move(kept.error()));
  }
  return wrote;
}

}  // namespace quillex::store
