/*
 * Reads from a collection's store which images it cites and which ones its newest cards show. The
 * field types come first, because a stored text counts as a citation only under an image or
 * gallery field; lines kept whole are then decoded as JSON, while the column tables are asked
 * field by field. The newest thumbnails are read in as many statements as the list of fields
 * needs, and sqlite_order merges their rows in memory. A failed read ends each function with the
 * store's error, and no partial result is returned.
 */
#include "journal/images_queries.hpp"

#include <algorithm>
#include <compare>
#include <span>

#include "images/names.hpp"
#include "json/reader.hpp"
#include "model/appearance.hpp"
#include "store/schema_queries.hpp"

namespace quillex::journal::images {

namespace {

using store::sqlite::Row;
template <class T>
using Result = store::sqlite::Result<T>;

// The order of two column values as SQLite sorts them: NULL, then numbers, then texts, then blobs.
std::partial_ordering sqlite_order(const store::sqlite::Value& a, const store::sqlite::Value& b) {
  // Integers and reals share class 1 because SQLite compares them by value: 2 sorts before 2.5,
  // whatever their storage.
  auto storage_class = [](const store::sqlite::Value& value) {
    if (store::sqlite::is_null(value)) return 0;
    if (std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value)) return 1;
    return store::sqlite::stored_text(value) != nullptr ? 2 : 3;
  };
  const int a_class = storage_class(a);
  const int b_class = storage_class(b);
  // Values of different classes are settled here, so the cases below compare two values of one
  // class and can dereference both texts or both blobs.
  if (a_class != b_class) return a_class <=> b_class;
  auto number = [](const store::sqlite::Value& value) {
    if (auto n = store::sqlite::as_integer(value)) return static_cast<double>(*n);
    return store::sqlite::as_real(value).value_or(0.0);
  };
  switch (a_class) {
    case 1:
      return number(a) <=> number(b);
    case 2:
      return *store::sqlite::stored_text(a) <=> *store::sqlite::stored_text(b);
    case 3:
      return *store::sqlite::as_bytes(a) <=> *store::sqlite::as_bytes(b);
    // Class 0 is left: two NULLs rank equal.
    default:
      return std::partial_ordering::equivalent;
  }
}

}  // namespace

Result<FieldTypes> image_field_types(store::CollectionStore& store) {
  FieldTypes types;
  // A body that is no JSON is passed over instead of failing the whole statement.
  auto read = store.db().each_row(
      "SELECT id, type FROM (SELECT id, CASE WHEN json_valid(body) THEN json_extract(body, '$.type') END AS "
      "type FROM line WHERE tbl = 'fields') WHERE type IN ('image', 'gallery')",
      {}, [&](Row& row) -> Result<void> {
        const auto* id = store::sqlite::as_text(row[0]);
        const auto* type = store::sqlite::as_text(row[1]);
        if (id != nullptr && type != nullptr) types.insert(*id, *type);
        return {};
      });
  if (!read) return std::unexpected(std::move(read.error()));
  return types;
}

Result<std::set<std::string>> cited_images(store::CollectionStore& store) {
  if (auto read = store.read_numbers(); !read) return std::unexpected(std::move(read.error()));
  auto types = image_field_types(store);
  if (!types) return std::unexpected(std::move(types.error()));
  std::set<std::string> names;
  auto whole = store.db().each_row("SELECT tbl, body FROM line WHERE tbl IN ('values', 'items')", {},
                                   [&](Row& row) -> Result<void> {
                                     const auto* table = store::sqlite::as_text(row[0]);
                                     const auto* body = store::sqlite::as_text(row[1]);
                                     if (table == nullptr || body == nullptr) return {};
                                     auto line = json::decode(*body);
                                     // A body that does not decode cites nothing and does not stop
                                     // the read; returning an error here would fail the whole
                                     // question.
                                     if (!line) return {};
                                     auto cited = cited_by_line(*table, *line, *types);
                                     if (cited && quillex::images::is_name(*cited))
                                       names.insert(std::move(*cited));
                                     return {};
                                   });
  if (!whole) return std::unexpected(std::move(whole.error()));
  // The second source is the column tables, read once per image or gallery field. The set joins
  // both sources, so a name found in each is kept once.
  for (const auto& [field, type] : *types) {
    auto n = store.known_number(field);
    // Column rows are found by the field's number, so a field without one has none to read.
    if (!n) continue;
    auto read = store.db().each_row(
        type == "gallery" ? "SELECT text FROM item WHERE field = ?" : "SELECT v FROM val WHERE field = ?",
        {*n}, [&](Row& row) -> Result<void> {
          const auto* name = store::sqlite::as_text(row[0]);
          if (name != nullptr && quillex::images::is_name(*name)) names.insert(*name);
          return {};
        });
    if (!read) return std::unexpected(std::move(read.error()));
  }
  return names;
}

Result<std::vector<std::string>> images_cited_by(store::CollectionStore& store,
                                                 const model::lines::LineState& change) {
  auto types = image_field_types(store);
  if (!types) return std::unexpected(std::move(types.error()));
  // The stored types are only the base: `cited` lays the change's own field lines over them, so a
  // field that the change itself creates counts too.
  return cited(change, *types);
}

Result<std::vector<std::string>> recent_images(store::CollectionStore& store, std::uint32_t limit) {
  auto families = model::schema::families(store);
  if (!families) return std::unexpected(std::move(families.error()));
  // The fields out of the trash by family, read once for all the families.
  auto all_fields = model::schema::parsed_fields(store);
  if (!all_fields) return std::unexpected(std::move(all_fields.error()));
  platform_text::KeyedMap<std::vector<model::schema::Field>> by_family;
  for (auto& field : *all_fields) {
    // Trashed fields are left out before a thumbnail is chosen, so one of them can never be a
    // family's thumbnail field.
    if (!field.trashed_at) by_family.index_or_insert(field.family_id).push_back(std::move(field));
  }
  std::vector<std::int64_t> numbers;
  for (const auto& family : *families) {
    auto* shown = by_family.get(family.id);
    if (shown == nullptr) continue;
    // The thumbnail is chosen from the list in its sorted order, so the sort has to come before
    // the choice.
    model::schema::sort_fields(*shown);
    const auto* thumbnail = model::appearance::thumbnail(*shown);
    if (thumbnail == nullptr) continue;
    // Each family gives at most one number. Families without fields, without a thumbnail field or
    // without a number for it give none.
    if (auto n = store.known_number(thumbnail->id)) numbers.push_back(*n);
  }
  std::vector<std::string> names;
  if (limit == 0 || numbers.empty()) return names;

  // Each row: the value, the card's creation and its number, newest first within one statement.
  std::vector<Row> rows;
  const std::span<const std::int64_t> all(numbers);
  // Rounds up: if max_in_list were 500, 501 fields would give (501 + 499) / 500 = 2 statements.
  const std::size_t statements = (all.size() + store::max_in_list - 1) / store::max_in_list;
  for (std::size_t at = 0; at < all.size(); at += store::max_in_list) {
    const auto part = all.subspan(at, std::min(store::max_in_list, all.size() - at));
    auto params = store::integer_parameters(part);
    // The limit goes last because its placeholder follows the list of fields in the statement.
    // Each statement gets the full limit, since all of the newest rows may come from a single
    // part.
    params.emplace_back(std::int64_t{limit});
    auto read = store.db().each_row(
        "SELECT val.v, card.created, card.n FROM val JOIN card ON card.n = val.card WHERE val.field IN (" +
            store::placeholder_list(part.size()) +
            ") AND val.j = 0 AND card.trashed IS NULL ORDER BY card.created DESC, card.n DESC LIMIT ?",
        params, [&](Row& row) -> Result<void> {
          rows.push_back(std::move(row));
          return {};
        });
    if (!read) return std::unexpected(std::move(read.error()));
  }
  // Thumbnail fields beyond one statement: the newest of all the statements' rows, as one statement would
  // give them.
  if (statements > 1) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      auto created = sqlite_order(a[1], b[1]);
      // Greater comes first, which gives the newest first. A missing creation is NULL, the lowest
      // class, so such cards end up last, as they do under the statement's own DESC order.
      if (created != 0) return created > 0;
      return sqlite_order(a[2], b[2]) > 0;
    });
    // With limit 10 and two statements up to 20 rows arrive, and the 10 newest stay. A single
    // statement has already kept to the limit.
    if (rows.size() > limit) rows.resize(limit);
  }
  for (Row& row : rows) {
    auto* text = std::get_if<std::string>(&row[0]);
    // Values that are no text or are empty drop out after the limit was applied, so fewer names
    // than the limit may come back even when more cards exist.
    if (text != nullptr && !text->empty()) names.push_back(std::move(*text));
  }
  return names;
}

}  // namespace quillex::journal::images
