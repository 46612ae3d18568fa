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
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.hpp"
#include "model/lists.hpp"
#include "model/schema.hpp"
#include "platform_text/keyed.hpp"
#include "store/collection_store.hpp"

namespace quillex::model::lists {

// Each card out of the trash whose family has an identifier: its number and its family's id, in row order.
using LiveCards = std::vector<std::pair<std::int64_t, std::string>>;

// The numbers as a JSON array, which one statement walks through `json_each` to seek each in turn: a
// statement for each card costs about as much again as the seek itself.
std::string json_numbers(std::span<const std::int64_t> numbers);

// A smart list that is decided card by card on the values its cards hold: the cards of its first condition
// found through the index, then each of them decided by the conditions left, all of them on values, from
// the card's values as a read of its rows gives them. A reader of those rows decides the list there, on the
// pages it reads the rows' cells from, and gives what `smart_list_cards` gives.
//
//   auto decided = CardsByValues::of(store, list, today, fields);   // none: the list has another shape
//   auto cards = decided->candidates(db);                           // none: too many to seek one by one
//   if (decided->passes(values_of_decided_fields)) ...
class CardsByValues {
 public:
  // None when the list has another shape: "any" of several conditions, no condition found through an
  // index, or a condition left on elements. `list` and `today` outlive what it gives.
  static std::optional<CardsByValues> of(store::CollectionStore& store, const CardList& list,
                                         std::string_view today,
                                         const platform_text::KeyedMap<schema::Field>& fields);
  // The cards of the first condition, ascending, each once, of any family and whether in the trash or not;
  // none when they are more than seeking each one pays for. On the connection given, which reads for the
  // store and may be one of its readers (the store is asked for nothing).
  store::sqlite::Result<std::optional<std::vector<std::int64_t>>> candidates(
      store::CollectionStore& store, store::sqlite::Database& db) const;
  // The numbers of the fields whose values decide a card, each once; none for a field never stored.
  const std::vector<std::int64_t>& fields() const { return fields_; }
  // Whether a card passes the conditions left, given its value in each field of `fields()`, in that order
  // (none where it holds none).
  bool passes(std::span<const std::optional<json::Value>> values) const;

 private:
  struct Left {
    const Condition* condition;
    FieldType type;
    // The position of its field in `fields_`; none for a field never stored.
    std::optional<std::size_t> at;
  };
  const CardList* list_ = nullptr;
  std::string_view today_;
  const Condition* first_ = nullptr;
  FieldType first_type_ = FieldType::Text;
  std::optional<std::int64_t> first_field_;
  std::vector<Left> left_;
  std::vector<std::int64_t> fields_;
};

// The cards out of the trash of the smart list's families that pass its conditions, in card order, read in
// one read transaction (the caller's when one is open). `fields` holds the collection's fields by id; a
// condition on a field missing there or of no known type is dropped. `live`, when given, is what
// `live_cards` read in the same read transaction; else the cards found are looked up.
store::sqlite::Result<std::vector<std::string>> smart_list_cards(
    store::CollectionStore& store, const CardList& list, std::string_view today,
    const platform_text::KeyedMap<schema::Field>& fields, const LiveCards* live);

}  // namespace quillex::model::lists
