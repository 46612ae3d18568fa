#pragma once

// The images that a collection base cites, read from its store.
//
//   auto types = journal::images::image_field_types(store);
//   auto cited = journal::images::cited_images(store);        // every name the base cites
//   auto put_back = journal::images::images_cited_by(store, undo_change);

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "journal/images.hpp"
#include "model/lines.hpp"
#include "store/collection_store.hpp"

namespace quillex::journal::images {

// Every field whose line has the type "image" or "gallery", in the trash or not.
store::sqlite::Result<FieldTypes> image_field_types(store::CollectionStore& store);

// The image names that the whole base cites, in lines kept whole and in the column tables. Refreshes the
// number maps first.
store::sqlite::Result<std::set<std::string>> cited_images(store::CollectionStore& store);

// The image names that the change's lines cite, by their bytes, once each; the change's own "fields" lines
// count with the types they give.
store::sqlite::Result<std::vector<std::string>> images_cited_by(store::CollectionStore& store,
                                                                const model::lines::LineState& change);

// At most `limit` values of the families' thumbnail fields, on the cards out of the trash, the most recently
// created first (by creation, then by card number; cards without creation last). A name may come twice.
store::sqlite::Result<std::vector<std::string>> recent_images(store::CollectionStore& store,
                                                              std::uint32_t limit);

}  // namespace quillex::journal::images
