#pragma once

// The list of collections, kept as the lines of table "collections" of the meta base: putting a collection
// in the trash of collections and taking it out, and erasing those left there too long. Each runs in one
// write transaction, so that the state read decides what is written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite.hpp"

namespace quillex::store {
class CollectionStore;
}

namespace quillex::base::meta {

// The id of the journal of the list of collections, the key under which a pass reports its held deletions.
std::string meta_journal();

// Puts the collection in the trash at `trashed_at`, or takes it out when none, its line re-marked (at, by).
// False when the list holds no line for it; true, with nothing written, when it is already where it goes
// (a collection keeps the instant it first went to the trash).
store::sqlite::Result<bool> set_collection_trashed(store::CollectionStore& store, std::string_view id,
                                                   std::optional<std::string_view> trashed_at,
                                                   std::string_view at, std::string_view by);

// Gives a final tombstone, marked (at, by), to every collection put in the trash at `before` or earlier
// (instant texts compared byte for byte); their ids, in the order read.
store::sqlite::Result<std::vector<std::string>> erase_trashed_collections(store::CollectionStore& store,
                                                                          std::string_view before,
                                                                          std::string_view at,
                                                                          std::string_view by);

}  // namespace quillex::base::meta
