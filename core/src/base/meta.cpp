/*
 * Changes the list of collections by reading its lines and building a LineState inside a single
 * transact call. The callback either returns the change to write, or nothing when the state read
 * calls for none. What the caller learns besides success (whether the line was found, which ids
 * went) is gathered in locals that the callback captures by reference, and is returned only once
 * transact has succeeded.
 */
#include "base/meta.hpp"

#include <utility>

#include "model/lines.hpp"
#include "model/tables.hpp"
#include "store/collection_store.hpp"

namespace quillex::base::meta {

std::string meta_journal() { return "meta"; }

namespace {

using quillex::model::lines::LineState;
using quillex::model::lines::Tombstone;
using store::CollectionStore;
using store::WriteMode;
using store::sqlite::Result;

}  // namespace

Result<bool> set_collection_trashed(CollectionStore& store, std::string_view id,
                                    std::optional<std::string_view> trashed_at, std::string_view at,
                                    std::string_view by) {
  // Kept apart from the transaction's result, because the callback returns the same nullopt for a
  // missing line and for one that needs no change.
  bool found = false;
  auto written =
      store.transact(WriteMode::settled(at, by), [&](CollectionStore& s) -> Result<std::optional<LineState>> {
        auto stored = s.line(quillex::model::tables::collections, id);
        if (!stored) return std::unexpected(std::move(stored.error()));
        // A stored value that is not a JSON object is treated like a missing line. The pointer
        // reaches into `stored`, so the edits below change the value that is restamped later.
        json::Object* line = *stored ? (*stored)->as_object() : nullptr;
        if (line == nullptr) return std::nullopt;
        found = true;
        if (trashed_at) {
          // Only a text counts as an instant already held; a trashedAt of another type is
          // overwritten with the new one.
          if (auto held = line->find("trashedAt"); held != line->end() && held->second.is_string())
            return std::nullopt;
          line->insert_or_assign("trashedAt", json::Value(*trashed_at));
        } else if (line->erase("trashedAt") == 0) {
          // erase counts the keys removed, so zero means the collection was not in the trash and
          // its line keeps its old mark.
          return std::nullopt;
        }
        LineState change;
        // Moves the edited value out of `stored`; `line` must not be used after this.
        change.put(quillex::model::tables::collections, id, quillex::model::lines::restamped(std::move(**stored), at, by));
        return change;
      });
  if (!written) return std::unexpected(std::move(written.error()));
  return found;
}

Result<std::vector<std::string>> erase_trashed_collections(CollectionStore& store, std::string_view before,
                                                           std::string_view at, std::string_view by) {
  std::vector<std::string> gone;
  auto written =
      store.transact(WriteMode::settled(at, by), [&](CollectionStore& s) -> Result<std::optional<LineState>> {
        auto lines = s.table_lines(quillex::model::tables::collections);
        if (!lines) return std::unexpected(std::move(lines.error()));
        LineState change;
        for (const auto& [id, line] : *lines) {
          const json::Value* trashed = line ? line->find("trashedAt") : nullptr;
          // A line without a trashedAt text is skipped, so it is never erased. The order is that
          // of text, not of numbers: with `before` "5", the values "5" and "10" are taken and "6"
          // stays. Both sides therefore need the same format for this to follow time.
          const std::string* when = trashed ? trashed->as_string() : nullptr;
          // Equal instants count as earlier; std::string_view compares bytes as unsigned.
          if (when == nullptr || std::string_view(*when) > before) continue;
          change.tombstones.insert(LineState::key(quillex::model::tables::collections, id),
                                   Tombstone{std::string(at), std::string(by), true});
          gone.emplace_back(id);
        }
        if (gone.empty()) return std::nullopt;
        return change;
      });
  if (!written) return std::unexpected(std::move(written.error()));
  return gone;
}

}  // namespace quillex::base::meta
