#include <utility>
#include <vector>

#include "store/collection_store.hpp"
#include "sync/local_write.hpp"

namespace quillex::store {

namespace {

using model::lines::LineState;
using model::lines::Tombstone;

}  // namespace

sqlite::Result<void> CollectionStore::settle_and_put(const LineState& change, std::string_view at,
                                                     std::string_view by) {
  if (auto read = read_keeps_copy(); !read) return read;
  if (auto read = read_numbers(); !read) return read;

  // One tombstone read per key serves both the finality check and the stored version.
  LineState stored;
  bool dropped = false;
  // Reads what the base holds for the key into `stored`; false, with nothing read, when a stored final
  // tombstone forbids what the change brings.
  auto gather = [&](std::string_view table, std::string_view id,
                    bool forbidden_by_final) -> sqlite::Result<bool> {
    auto deleted = tombstone(table, id);
    if (!deleted) return std::unexpected(std::move(deleted.error()));
    if (*deleted) {
      if (forbidden_by_final && (*deleted)->final) {
        dropped = true;
        return false;
      }
      copy::LineVersion(std::move(**deleted)).put_in(stored, table, id);
      return true;
    }
    auto present = line(table, id);
    if (!present) return std::unexpected(std::move(present.error()));
    if (*present) copy::LineVersion::line(std::move(**present)).put_in(stored, table, id);
    return true;
  };

  // Whether each tombstone, then each line, of the change is kept, in the change's order.
  std::vector<bool> kept_tombstones;
  std::vector<bool> kept_lines;
  bool confirms = false;
  for (const auto& [key, deletion] : change.tombstones) {
    confirms = confirms || deletion.final;
    bool keep = true;
    if (auto parts = LineState::split(key)) {
      auto gathered = gather(parts->table, parts->id, !deletion.final);
      if (!gathered) return std::unexpected(std::move(gathered.error()));
      keep = *gathered;
    }
    kept_tombstones.push_back(keep);
  }
  for (const auto& [table, lines] : change.tables) {
    for (const auto& [id, line] : lines) {
      auto gathered = gather(table, id, true);
      if (!gathered) return std::unexpected(std::move(gathered.error()));
      kept_lines.push_back(*gathered);
    }
  }

  LineState settled;
  if (!dropped) {
    settled = sync::local_write::settle(change, stored, at, by);
  } else {
    // Built anew: a key taken out of a state could never be put back into it.
    LineState kept;
    std::size_t i = 0;
    for (const auto& [table, lines] : change.tables) {
      auto& into = kept.tables.index_or_insert(table);
      for (const auto& [id, line] : lines) {
        if (kept_lines[i++]) into.insert(id, line);
      }
    }
    i = 0;
    for (const auto& [key, deletion] : change.tombstones) {
      if (kept_tombstones[i++]) kept.tombstones.insert(key, deletion);
    }
    settled = sync::local_write::settle(kept, stored, at, by);
  }

  // Final tombstones are never dropped, so the change's own decide.
  set_confirming(confirms);
  auto put_all = put(settled);
  set_confirming(false);
  return put_all;
}

sqlite::Result<void> CollectionStore::write(const LineState& change, std::string_view at,
                                            std::string_view by) {
  return in_one_transaction([&](CollectionStore& store) { return store.settle_and_put(change, at, by); });
}

sqlite::Result<UndoStep> CollectionStore::write_undoable(const LineState& change, std::string_view at,
                                                         std::string_view by) {
  return in_one_transaction([&](CollectionStore& store) -> sqlite::Result<UndoStep> {
    if (auto read = store.read_numbers(); !read) return std::unexpected(std::move(read.error()));
    // Read before anything is written or dropped, in the transaction that writes.
    auto step = store.replaced(change);
    if (!step) return step;
    if (auto put = store.settle_and_put(change, at, by); !put) return std::unexpected(std::move(put.error()));
    return step;
  });
}

sqlite::Result<UndoStep> CollectionStore::replaced(const LineState& change) {
  platform_text::KeyedSet<platform_text::Bytes> keys;
  for (const auto& [key, deletion] : change.tombstones) keys.insert(key);
  for (const auto& [table, lines] : change.tables) {
    for (const auto& [id, line] : lines) keys.insert(LineState::key(table, id));
  }

  UndoStep step;
  for (const std::string& key : keys) {
    auto parts = LineState::split(key);
    if (!parts) continue;
    auto held = version(parts->table, parts->id);
    if (!held) return std::unexpected(std::move(held.error()));
    if (held->is_absent()) {
      step.absent.insert(key);
    } else {
      held->put_in(step.before, parts->table, parts->id);
    }
  }
  return step;
}

sqlite::Result<LineState> CollectionStore::restoring(const UndoStep& step, std::string_view at,
                                                     std::string_view by) {
  LineState change;
  for (const auto& [table, lines] : step.before.tables) {
    for (const auto& [id, line] : lines) change.put(table, id, model::lines::restamped(*line, at, by));
  }
  for (const auto& [key, deletion] : step.before.tombstones) {
    change.tombstones.insert(key, Tombstone{std::string(at), std::string(by), deletion.final});
  }
  for (const std::string& key : step.absent) {
    auto parts = LineState::split(key);
    if (!parts) continue;
    if (parts->table == "cards" || parts->table == "fields") {
      auto held = line(parts->table, parts->id);
      if (!held) return std::unexpected(std::move(held.error()));
      // Undoing the creation of a card or a field trashes it rather than deleting it.
      if (*held && (*held)->is_object()) {
        (*(*held)->as_object())["trashedAt"] = json::Value(at);
        change.put(parts->table, parts->id, model::lines::restamped(std::move(**held), at, by));
        continue;
      }
    }
    change.tombstones.insert(key, Tombstone{std::string(at), std::string(by), false});
  }
  return change;
}

}  // namespace quillex::store
