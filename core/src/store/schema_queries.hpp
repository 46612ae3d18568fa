#pragma once

// What a collection base holds of its families, fields and cards, read from its store: the families and
// fields in the order they are shown, how many cards fill a field, what one card holds, the examples and
// samples of a field, and the rows of a family's cards.
//
//   auto shown = model::schema::fields(store, family_id, false);
//   auto held = model::schema::content(store, card_id);
//
// The caller has refreshed the store's number maps; these reads never add a number and write nothing (but
// the choice of cards of `rows_asked`), and only `rows_asked` opens a transaction, to read at one moment. A
// line that is no family or field is left out without error; an id without a number holds nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/value.hpp"
#include "model/schema.hpp"
#include "model/table/list_rows.hpp"
#include "model/table/row_table.hpp"
#include "platform_text/keyed.hpp"
#include "store/collection_store.hpp"
#include "store/smart_list_cards.hpp"

namespace quillex::model::schema {

template <class T>
using Result = store::sqlite::Result<T>;

// The families, by rank then name.
Result<std::vector<Family>> families(store::CollectionStore& store);
// Every field, in the trash or not, in the order the base holds their lines.
Result<std::vector<Field>> parsed_fields(store::CollectionStore& store);
// The fields of the family (its id compared under canonical equivalence) that are in the trash, or that are
// not, by rank then label.
Result<std::vector<Field>> fields(store::CollectionStore& store, std::string_view family_id, bool trashed);
// The fields in the trash, of every family, in the order the base holds their lines.
Result<std::vector<Field>> trashed_fields(store::CollectionStore& store);
// For each family id in order, the id and the fields of `fields(id, false)`.
Result<std::vector<std::pair<std::string, std::vector<Field>>>> fields_of_families(
    store::CollectionStore& store, std::span<const std::string> family_ids);
// Whether each cell that joins the field's elements by ", " splits back into them at each ", ": none of the
// field's elements is empty or holds ", ". One scan of the field's texts in its index.
Result<bool> elements_split_back(store::CollectionStore& store, std::string_view field_id);
// The number of cards that hold a value or at least one element of the field.
Result<std::int64_t> filled_count(store::CollectionStore& store, std::string_view field_id);

// What one card holds, by field id: a value, or its elements in rank order.
struct CardContent {
  platform_text::KeyedMap<json::Value> values;
  platform_text::KeyedMap<std::vector<std::string>> items;
};
Result<CardContent> content(store::CollectionStore& store, std::string_view card_id);

// Appends the text, trimmed, unless it is then empty, the list holds `limit` texts already, or a text of the
// list is canonically equivalent to it.
void add_example(std::vector<std::string>& list, std::uint32_t limit, std::string_view text);
// At most `limit` distinct trimmed texts that the field's cards hold, as a list shows them; none for an image
// or gallery field. Reads at most four times `limit` values and as many elements.
Result<std::vector<std::string>> examples(store::CollectionStore& store, const Field& field,
                                          std::uint32_t limit);
// At most `count` non-empty texts of distinct stored values (elements for a tags field); none for an image or
// gallery field.
Result<std::vector<std::string>> samples(store::CollectionStore& store, const Field& field,
                                         std::uint32_t count);

// An element of a field: the number of its card and its text.
struct CardElement {
  std::int64_t card;
  std::string text;
};
// Every element of the field (a number), card by card in ascending numbers and in rank order within a card
// (no rank first, equal ranks by text); with `only_chosen`, only those of the store's choice of cards.
Result<std::vector<CardElement>> elements_by_card(store::CollectionStore& store, std::int64_t field,
                                                  bool only_chosen);
// The elements of the cards numbered `first` to `last`, by field number, each as `elements_by_card` gives
// them; in one walk of the table.
Result<std::unordered_map<std::int64_t, std::vector<CardElement>>> elements_of_cards(
    store::CollectionStore& store, std::int64_t first, std::int64_t last);

// What `rows_asked` reads besides its columns.
struct RowOptions {
  // The cell that shows each card's creation as a day and a minute.
  std::optional<std::size_t> created_column;
  // The cell that holds each card's creation instant as stored.
  std::optional<std::size_t> created_at_column;
  // Only these cards, when given (an empty list gives no row).
  std::optional<std::vector<std::string>> cards;
  // The cards in the trash instead of those out of it.
  bool trashed = false;
  // How the cells of a family's cards are read: each table walked over the cards' numbers or each shown field
  // read alone, as the rows each way would read settle it, or one way for every table.
  enum class CellReads { ByRows, Walks, ByField };
  CellReads cell_reads = CellReads::ByRows;
  // Each element of the columns' fields in a cell of its own, the row's cells being those elements in rank
  // order, in place of one cell per column joined by ", ": for one column, of a field of elements.
  bool elements_apart = false;
};

// One row per card of the family, in no particular order, each with one cell per column: the texts of the
// column's field (a null column, or a field never stored, leaves the cells empty), elements joined by ", ",
// then the creation cells the options ask for. One statement for the cards and one per field column,
// whatever the number of cards, all at one moment of the base (`CollectionStore::read_at_one_moment`: a
// large family's on several connections at once). `cards` fills the store's choice of cards, unless they are
// many (`CollectionStore::shares_chosen`): then shares of their numbers are read on several connections at
// once, and the store's choice is left as it was.
Result<std::vector<table::ListRow>> rows_asked(store::CollectionStore& store, std::string_view family_id,
                                               std::span<const Field* const> columns,
                                               const RowOptions& options);
// The same rows, their cells packed into a few texts (the elements never apart).
Result<table::RowTable> row_table_asked(store::CollectionStore& store, std::string_view family_id,
                                        std::span<const Field* const> columns, RowOptions options);
// The rows `row_table_asked` gives for the family's cards out of the trash that the smart list shows, read
// where the list is decided card by card on values (`lists::CardsByValues`): its first condition's cards
// cut into shares of their numbers on several connections at once, each card's values read once, deciding
// the card and filling its cells, then the card's row, id and elements read for the cards kept alone. None
// when the first condition's cards are too many to seek one by one: the caller reads the list's cards, then
// their rows. The creation cells as `options` asks; its cards, trash and elements apart are not read.
Result<std::optional<table::RowTable>> list_row_table(store::CollectionStore& store,
                                                      std::string_view family_id,
                                                      std::span<const Field* const> columns,
                                                      const RowOptions& options,
                                                      const lists::CardsByValues& decided);
// The family's cards out of the trash with a column per field, in the given order.
Result<std::vector<table::ListRow>> rows(store::CollectionStore& store, std::string_view family_id,
                                         std::span<const Field> fields);
// The family's cards in or out of the trash, each with the texts of the field by which it is grouped: one
// cell (empty when the card holds nothing) for a field of one value, one cell per element in rank order
// for a field of elements.
Result<std::vector<table::ListRow>> field_texts(store::CollectionStore& store, std::string_view family_id,
                                                const Field& field, bool trashed);

}  // namespace quillex::model::schema
