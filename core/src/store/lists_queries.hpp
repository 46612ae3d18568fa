#pragma once

// What the sidebar, the trash, the card pane and the site ask of a collection base, read from its store:
// counts of cards, the families of cards, the cards in the trash, the lists and folders in their order, a
// family's card layout, and the cards a list shows.
//
//   auto shown = model::lists::cards_of(store, list, "2024-05-01");
//
// The caller has refreshed the store's number maps. Identifiers the store does not know are no error: they
// give 0, nothing or an empty answer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/layout.hpp"
#include "model/lists.hpp"
#include "model/schema.hpp"
#include "model/table/row_table.hpp"
#include "platform_text/keyed.hpp"
#include "store/collection_store.hpp"
#include "store/schema_queries.hpp"

namespace quillex::model::lists {

template <class T>
using Result = store::sqlite::Result<T>;

// The cards out of the trash, of every family or of one.
Result<std::int64_t> card_count(store::CollectionStore& store);
Result<std::int64_t> card_count_of_family(store::CollectionStore& store, std::string_view family_id);
// The families of the cards, in the trash or not, each once. Fills the store's choice of cards.
Result<platform_text::KeyedSet<>> families_of(store::CollectionStore& store,
                                              std::span<const std::string> cards);
// The family of the card, in the trash or not.
Result<std::optional<std::string>> family_of(store::CollectionStore& store, std::string_view card);
Result<std::vector<std::string>> trashed_cards(store::CollectionStore& store);

// The lists, and the folders of lists, by rank then name; equal ones in the order the base holds them.
Result<std::vector<CardList>> lists(store::CollectionStore& store);
Result<std::vector<ListFolder>> folders(store::CollectionStore& store);

// The family's layout of that kind; nothing when none is stored, or when no card can draw it (more than
// 100 columns, or an item more than 100 rows high).
Result<std::optional<model::layout::CardLayout>> layout(store::CollectionStore& store,
                                                        std::string_view family_id, model::layout::Kind kind);

// The cards out of the trash whose family has an identifier: each card's number and its family's id, in
// row order.
Result<std::vector<std::pair<std::int64_t, std::string>>> live_cards(store::CollectionStore& store);

// The cards out of the trash that the list shows: a simple list's members by rank, a smart list's cards of
// its families that pass its conditions (`today` a day text for those on dates), in card order. A
// condition on a field that is missing or of no known type is dropped.
Result<std::vector<std::string>> cards_of(store::CollectionStore& store, const CardList& list,
                                          std::string_view today);

// The rows `schema::row_table_asked` gives for the cards of the family that the list shows (`cards_of`),
// without reading the cards first where a smart list is decided on the values its rows read
// (`schema::list_row_table`). With `general`, the list's cards first, then their rows, whatever the list.
Result<table::RowTable> list_row_table(store::CollectionStore& store, const CardList& list,
                                       std::string_view today, std::string_view family_id,
                                       std::span<const schema::Field* const> columns,
                                       schema::RowOptions options, bool general = false);

// What `cards_of` reads of the base whatever the list, read once for several lists of one read transaction:
// the live cards (as `live_cards` gives them) and the fields with their parsed schema, by id.
struct ListsReading {
  std::vector<std::pair<std::int64_t, std::string>> live;
  platform_text::KeyedMap<schema::Field> fields;
};
Result<ListsReading> lists_reading(store::CollectionStore& store);
// The same as `cards_of`, against what was read once.
Result<std::vector<std::string>> cards_of(store::CollectionStore& store, const CardList& list,
                                          std::string_view today, const ListsReading& reading);

}  // namespace quillex::model::lists
