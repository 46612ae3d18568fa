/*
 * Reads families, fields and card contents out of a collection store. Definitions come from table
 * lines, where a line that does not parse is left out; contents come from SQL over `val`, whose
 * rows carry a value, and `item`, whose rows carry one text. A card or field id is first turned
 * into the store's number, and an id without a number gives an empty or zero result instead of an
 * error. A failed read ends the call at once, handing on the store's error and dropping what was
 * gathered.
 */
#include "model/schema_queries.hpp"

#include <algorithm>
#include <limits>

#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::model::schema {

namespace {

using store::sqlite::Row;
using store::sqlite::StoreError;

// Image and gallery fields hold image names, which are no texts to show.
bool holds_images(const Field& field) {
  return platform_text::equal(field.type_name, "image") || platform_text::equal(field.type_name, "gallery");
}

// The value of a `val` row from its `v` and `j` columns.
json::Value value_of_row(const store::sqlite::Value& v, const store::sqlite::Value& j) {
  // A `j` that holds no integer compares unequal to 1, so it counts as false here.
  return store::value_of(v, store::sqlite::as_integer(j) == 1);
}

}  // namespace

Result<std::vector<Family>> families(store::CollectionStore& store) {
  auto lines = store.table_lines("families");
  if (!lines) return std::unexpected(std::move(lines.error()));
  std::vector<Family> read;
  for (const auto& [id, line] : *lines) {
    if (auto family = Family::from_line(id, *line)) read.push_back(std::move(*family));
  }
  sort_families(read);
  return read;
}

// Every readable field of every family, trashed ones included, in the order of the table's lines.
// The functions below filter this list, and sorting is left to them.
Result<std::vector<Field>> parsed_fields(store::CollectionStore& store) {
  auto lines = store.table_lines("fields");
  if (!lines) return std::unexpected(std::move(lines.error()));
  std::vector<Field> read;
  for (const auto& [id, line] : *lines) {
    if (auto field = Field::from_line(id, *line)) read.push_back(std::move(*field));
  }
  return read;
}

// `trashed` selects one side, never both: true keeps only fields in the trash, false only those
// outside it. The whole table is read and parsed on each call, and a family id that no field names
// gives an empty list.
Result<std::vector<Field>> fields(store::CollectionStore& store, std::string_view family_id, bool trashed) {
  auto all = parsed_fields(store);
  if (!all) return all;
  std::vector<Field> kept;
  for (Field& field : *all) {
    if (field.trashed_at.has_value() == trashed && platform_text::equal(field.family_id, family_id))
      kept.push_back(std::move(field));
  }
  sort_fields(kept);
  return kept;
}

// Covers all families and keeps the order of the lines; unlike `fields`, it does not sort by rank
// and label.
Result<std::vector<Field>> trashed_fields(store::CollectionStore& store) {
  auto all = parsed_fields(store);
  if (!all) return all;
  std::erase_if(*all, [](const Field& field) { return !field.trashed_at; });
  return all;
}

// One pair per given id, in the given order, also for a family without fields; an id given twice
// gets two pairs. Each id costs a full read of the fields table through `fields`.
Result<std::vector<std::pair<std::string, std::vector<Field>>>> fields_of_families(
    store::CollectionStore& store, std::span<const std::string> family_ids) {
  std::vector<std::pair<std::string, std::vector<Field>>> pairs;
  for (const std::string& id : family_ids) {
    auto shown = fields(store, id, false);
    if (!shown) return std::unexpected(std::move(shown.error()));
    pairs.emplace_back(id, std::move(*shown));
  }
  return pairs;
}

Result<std::int64_t> filled_count(store::CollectionStore& store, std::string_view field_id) {
  auto n = store.known_number(field_id);
  if (!n) return 0;
  // UNION drops repeated cards, both within a table and between the two: a card with three `item`
  // rows and one `val` row for the field counts as 1. UNION ALL would count it as 4.
  auto row = store.db().first(
      "SELECT COUNT(*) FROM (SELECT card FROM val WHERE field = ?1 UNION SELECT card FROM item WHERE field = "
      "?1)",
      {*n});
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row || (*row)->empty()) return 0;
  return store::sqlite::as_integer((**row)[0]).value_or(0);
}

Result<CardContent> content(store::CollectionStore& store, std::string_view card_id) {
  CardContent held;
  auto n = store.known_number(card_id);
  if (!n) return held;
  auto values =
      store.db().each_row("SELECT field, v, j FROM val WHERE card = ?", {*n}, [&](Row& row) -> Result<void> {
        auto field = store::sqlite::as_integer(row[0]);
        auto id = field ? store.uuid(*field) : std::nullopt;
        // A row whose field number has no id in the store is skipped, since the result is keyed by
        // id.
        if (id) held.values.insert(*id, value_of_row(row[1], row[2]));
        return {};
      });
  if (!values) return std::unexpected(std::move(values.error()));
  // The elements are appended as the rows arrive, so ordering by rank is what puts each field's
  // list in its order.
  auto items = store.db().each_row("SELECT field, text FROM item WHERE card = ? ORDER BY field, rank", {*n},
                                   [&](Row& row) -> Result<void> {
                                     auto field = store::sqlite::as_integer(row[0]);
                                     auto id = field ? store.uuid(*field) : std::nullopt;
                                     auto* text = store::sqlite::as_text(row[1]);
                                     if (id && text != nullptr)
                                       held.items.index_or_insert(*id).push_back(*text);
                                     return {};
                                   });
  if (!items) return std::unexpected(std::move(items.error()));
  return held;
}

// Keeps the first of several equal texts, compared after trimming: " Paper " followed by "Paper"
// leaves one "Paper". Blank texts are ignored, as is everything once the list holds `limit` texts.
void add_example(std::vector<std::string>& list, std::uint32_t limit, std::string_view text) {
  const std::string_view trimmed = platform_text::trim_whitespace(text);
  if (trimmed.empty() || list.size() >= limit) return;
  for (const std::string& held : list) {
    if (platform_text::equal(held, trimmed)) return;
  }
  list.emplace_back(trimmed);
}

Result<std::vector<std::string>> examples(store::CollectionStore& store, const Field& field,
                                          std::uint32_t limit) {
  std::vector<std::string> list;
  auto n = store.known_number(field.id);
  if (!n || holds_images(field) || limit == 0) return list;
  // Blank and repeated texts use up rows, so four times the limit is read from each table: a limit
  // of 5 reads at most 20 rows of `val` and 20 of `item`. The list can still end up shorter than
  // the limit. Widening before the multiplication keeps a large 32-bit limit from wrapping.
  const std::int64_t rows = std::int64_t{limit} * 4;
  auto values = store.db().each_row("SELECT v, j FROM val WHERE field = ? LIMIT ?", {*n, rows},
                                    [&](Row& row) -> Result<void> {
                                      add_example(list, limit, display_text(value_of_row(row[0], row[1])));
                                      return {};
                                    });
  if (!values) return std::unexpected(std::move(values.error()));
  auto items = store.db().each_row("SELECT text FROM item WHERE field = ? LIMIT ?", {*n, rows},
                                   [&](Row& row) -> Result<void> {
                                     if (auto* text = store::sqlite::as_text(row[0]))
                                       add_example(list, limit, *text);
                                     return {};
                                   });
  if (!items) return std::unexpected(std::move(items.error()));
  return list;
}

Result<std::vector<std::string>> samples(store::CollectionStore& store, const Field& field,
                                         std::uint32_t count) {
  std::vector<std::string> list;
  auto n = store.known_number(field.id);
  if (!n || holds_images(field)) return list;
  // Tags live in `item`, all other types read here in `val`. The constant 0 takes the place of
  // `j`, so that one row callback serves both queries.
  const std::string_view sql = platform_text::equal(field.type_name, "tags")
                                   ? "SELECT DISTINCT text, 0 FROM item WHERE field = ? LIMIT ?"
                                   : "SELECT DISTINCT v, j FROM val WHERE field = ? LIMIT ?";
  auto read = store.db().each_row(sql, {*n, std::int64_t{count}}, [&](Row& row) -> Result<void> {
    std::string text = display_text(value_of_row(row[0], row[1]));
    // Values that show nothing are dropped after LIMIT has counted them, so fewer than `count`
    // samples can come back. DISTINCT compares stored values, not shown texts: two values that
    // display alike both stay.
    if (!text.empty()) list.push_back(std::move(text));
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return list;
}

}  // namespace quillex::model::schema
