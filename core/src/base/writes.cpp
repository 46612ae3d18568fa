#include "base/writes.hpp"

#include <algorithm>
#include <utility>

#include "base/images.hpp"
#include "journal/images_queries.hpp"
#include "json/reader.hpp"
#include "store/collection_store.hpp"
#include "store/lists_queries.hpp"
#include "store/schema_queries.hpp"

namespace quillex::base {

BaseResult<model::lines::LineState> change_from_json(std::string_view text) {
  auto value = json::decode(text);
  auto change = value ? model::lines::LineState::from_owned(std::move(*value)) : std::nullopt;
  if (!change) {
    return std::unexpected(
        BaseProblem::refused("not the lines of a change: an object of tables and its tombstones"));
  }
  return std::move(*change);
}

}  // namespace quillex::base

namespace quillex::base::writes {

namespace {

using model::lines::LineState;
using store::CollectionStore;
using store::sqlite::Result;

Result<void> patched_and_put(CollectionStore& store, LineState& change, const Patch& patch,
                             std::string_view at, std::string_view by, UndoStep* step) {
  if (auto read = store.read_numbers(); !read) return read;
  if (auto done = patched(store, change, patch, at, by); !done) return done;
  if (step != nullptr) {
    // After the patched lines were read, before anything is written.
    auto replaced = store.replaced(change);
    if (!replaced) return std::unexpected(std::move(replaced.error()));
    *step = std::move(*replaced);
  }
  return store.settle_and_put(change, at, by);
}

}  // namespace

BaseResult<Patch> patch_from_json(std::string_view text) {
  const auto refused = [] {
    return std::unexpected(BaseProblem::refused("not a patch: an object of tables, of ids, of the keys set"));
  };
  auto value = json::decode(text);
  if (!value || !value->is_object()) return refused();
  Patch patch;
  for (auto& [table, lines] : *value->as_object()) {
    if (!lines.is_object()) return refused();
    for (auto& [id, keys] : *lines.as_object()) {
      if (!keys.is_object()) return refused();
      patch.push_back(PatchEntry{table, id, std::move(*keys.as_object())});
    }
  }
  return patch;
}

Result<void> patched(CollectionStore& store, LineState& change, const Patch& patch, std::string_view at,
                     std::string_view by) {
  for (const PatchEntry& entry : patch) {
    json::Value line;
    if (const json::Value* own = change.get(entry.table, entry.id)) {
      line = *own;
    } else {
      auto stored = store.line(entry.table, entry.id);
      if (!stored) return std::unexpected(std::move(stored.error()));
      if (!*stored) continue;
      line = std::move(**stored);
    }
    json::Object* members = line.as_object();
    if (members == nullptr) continue;
    for (const auto& [key, value] : entry.keys) {
      if (value.is_null()) {
        members->erase(key);
      } else {
        members->insert_or_assign(key, value);
      }
    }
    change.put(entry.table, entry.id, model::lines::restamped(std::move(line), at, by));
  }
  return {};
}

Result<void> write_patched_lines(CollectionStore& store, LineState change, const Patch& patch,
                                 std::string_view at, std::string_view by) {
  return store.in_one_transaction(
      [&](CollectionStore& s) { return patched_and_put(s, change, patch, at, by, nullptr); });
}

Result<UndoStep> write_patched_lines_undoable(CollectionStore& store, LineState change, const Patch& patch,
                                              std::string_view at, std::string_view by) {
  return store.in_one_transaction([&](CollectionStore& s) -> Result<UndoStep> {
    UndoStep step;
    if (auto written = patched_and_put(s, change, patch, at, by, &step); !written)
      return std::unexpected(std::move(written.error()));
    return step;
  });
}

Result<Undone> undo(CollectionStore& store, const UndoStep& step, std::string_view at, std::string_view by,
                    const images::CollectionImages* images, std::span<const std::string> only_small) {
  return store.in_one_transaction([&](CollectionStore& s) -> Result<Undone> {
    if (auto read = s.read_numbers(); !read) return std::unexpected(std::move(read.error()));
    auto change = s.restoring(step, at, by);
    if (!change) return std::unexpected(std::move(change.error()));
    if (images != nullptr) {
      auto cited = journal::images::images_cited_by(s, *change);
      if (!cited) return std::unexpected(std::move(cited.error()));
      std::vector<std::string> lacking;
      for (std::string& name : *cited) {
        if (!images->has_large(name) &&
            std::find(only_small.begin(), only_small.end(), name) == only_small.end())
          lacking.push_back(std::move(name));
      }
      // Committed with nothing written.
      if (!lacking.empty()) return Undone(Lacking{std::move(lacking)});
    }
    auto inverse = s.replaced(*change);
    if (!inverse) return std::unexpected(std::move(inverse.error()));
    if (auto put = s.settle_and_put(*change, at, by); !put) return std::unexpected(std::move(put.error()));
    return Undone(Written{std::move(*inverse)});
  });
}

Result<void> put_lines(CollectionStore& store, const LineState& lines) {
  if (auto read = store.read_keeps_copy(); !read) return read;
  if (auto read = store.read_numbers(); !read) return read;
  return store.in_one_transaction([&](CollectionStore& s) { return s.put(lines); });
}

Result<std::uint64_t> erase_trashed_cards(CollectionStore& store, std::span<const std::string> cards,
                                          std::string_view at, std::string_view by) {
  return store.in_one_transaction([&](CollectionStore& s) -> Result<std::uint64_t> {
    if (auto read = s.read_numbers(); !read) return std::unexpected(std::move(read.error()));
    // Decided from what the base holds now: a restore made elsewhere wins over what the user saw.
    auto trashed = model::lists::trashed_cards(s);
    if (!trashed) return std::unexpected(std::move(trashed.error()));
    platform_text::KeyedSet<platform_text::Bytes> in_trash;
    for (const std::string& card : *trashed) in_trash.insert(card);
    platform_text::KeyedSet<platform_text::Bytes> kept;
    for (const std::string& card : cards) {
      if (in_trash.contains(card)) kept.insert(card);
    }
    if (kept.empty()) return 0;
    const std::vector<std::string>& going = kept.members();
    auto erasure = s.erasure_of_cards(going, at, by);
    if (!erasure) return std::unexpected(std::move(erasure.error()));
    if (auto put = s.settle_and_put(*erasure, at, by); !put) return std::unexpected(std::move(put.error()));
    return going.size();
  });
}

Result<std::vector<std::string>> erase_trashed_fields(CollectionStore& store, std::string_view before,
                                                      std::string_view at, std::string_view by) {
  return store.in_one_transaction([&](CollectionStore& s) -> Result<std::vector<std::string>> {
    if (auto read = s.read_numbers(); !read) return std::unexpected(std::move(read.error()));
    auto fields = model::schema::parsed_fields(s);
    if (!fields) return std::unexpected(std::move(fields.error()));
    LineState change;
    std::vector<std::string> gone;
    for (const model::schema::Field& field : *fields) {
      // Equal instants count as earlier; std::string_view compares bytes as unsigned.
      if (!field.trashed_at || std::string_view(*field.trashed_at) > before) continue;
      auto erasure = s.erasure_of_field(field.id, at, by);
      if (!erasure) return std::unexpected(std::move(erasure.error()));
      for (const auto& [key, tombstone] : erasure->tombstones) change.tombstones.insert(key, tombstone);
      gone.push_back(field.id);
    }
    if (!gone.empty()) {
      if (auto put = s.settle_and_put(change, at, by); !put) return std::unexpected(std::move(put.error()));
    }
    return gone;
  });
}

}  // namespace quillex::base::writes
