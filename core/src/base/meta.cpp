#include "base/meta.hpp"

#include <utility>

#include "model/lines.hpp"
#include "store/collection_store.hpp"

namespace quillex::base::meta {

namespace {

using model::lines::LineState;
using model::lines::Tombstone;
using store::CollectionStore;
using store::sqlite::Result;

constexpr std::string_view kCollections = "collections";

}  // namespace

Result<bool> set_collection_trashed(CollectionStore& store, std::string_view id,
                                    std::optional<std::string_view> trashed_at, std::string_view at,
                                    std::string_view by) {
  return store.in_one_transaction([&](CollectionStore& s) -> Result<bool> {
    auto stored = s.line(kCollections, id);
    if (!stored) return std::unexpected(std::move(stored.error()));
    json::Object* line = *stored ? (*stored)->as_object() : nullptr;
    if (line == nullptr) return false;
    if (trashed_at) {
      if (auto found = line->find("trashedAt"); found != line->end() && found->second.is_string())
        return true;
      line->insert_or_assign("trashedAt", json::Value(*trashed_at));
    } else if (line->erase("trashedAt") == 0) {
      return true;
    }
    LineState change;
    change.put(kCollections, id, model::lines::restamped(std::move(**stored), at, by));
    if (auto put = s.settle_and_put(change, at, by); !put) return std::unexpected(std::move(put.error()));
    return true;
  });
}

Result<std::vector<std::string>> erase_trashed_collections(CollectionStore& store, std::string_view before,
                                                           std::string_view at, std::string_view by) {
  return store.in_one_transaction([&](CollectionStore& s) -> Result<std::vector<std::string>> {
    auto lines = s.table_lines(kCollections);
    if (!lines) return std::unexpected(std::move(lines.error()));
    LineState change;
    std::vector<std::string> gone;
    for (const auto& [id, line] : *lines) {
      const json::Value* trashed = line ? line->find("trashedAt") : nullptr;
      const std::string* when = trashed ? trashed->as_string() : nullptr;
      // Equal instants count as earlier; std::string_view compares bytes as unsigned.
      if (when == nullptr || std::string_view(*when) > before) continue;
      change.tombstones.insert(LineState::key(kCollections, id),
                               Tombstone{std::string(at), std::string(by), true});
      gone.emplace_back(id);
    }
    if (!gone.empty()) {
      if (auto put = s.settle_and_put(change, at, by); !put) return std::unexpected(std::move(put.error()));
    }
    return gone;
  });
}

}  // namespace quillex::base::meta
