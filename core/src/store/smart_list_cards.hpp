#pragma once

// The cards a smart list shows, found through the indexes of the base instead of by reading every card.
// Each condition is decided by the lists' own condition test, on the distinct contents a walk of its
// field's index passes (seeking past a content that fails, a number condition walking only its range of
// numbers), or on the contents of the few cards left: "all" takes the cards of its first condition and
// decides the others on those, "any" unites the cards of each; only the cards found are looked up in the
// table of cards. The answer is the one that test gives every live card.
//
//   auto shown = model::lists::smart_list_cards(store, list, "2024-05-01", fields, nullptr);

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/lists.hpp"
#include "model/schema.hpp"
#include "platform_text/keyed.hpp"
#include "store/collection_store.hpp"

namespace quillex::model::lists {

// Each card out of the trash whose family has an identifier: its number and its family's id, in row order.
using LiveCards = std::vector<std::pair<std::int64_t, std::string>>;

// The cards out of the trash of the smart list's families that pass its conditions, in card order, read in
// one read transaction (the caller's when one is open). `fields` holds the collection's fields by id; a
// condition on a field missing there or of no known type is dropped. `live`, when given, is what
// `live_cards` read in the same read transaction; else the cards found are looked up.
store::sqlite::Result<std::vector<std::string>> smart_list_cards(
    store::CollectionStore& store, const CardList& list, std::string_view today,
    const platform_text::KeyedMap<schema::Field>& fields, const LiveCards* live);

}  // namespace quillex::model::lists
