#pragma once

// The columns of the card table of an open list, and the cell of a card's creation.
//
//   auto columns = table_columns(fields_by_family, settings.columns, families.size() == 1, role_labels);
//   std::string cell = created_text(card.created_at, zone::Zone::system());   // "2025-03-05 23:30"
//
// A table may read several families: a column then names, for each family in order, the field it shows
// of that family, or nothing. Saved columns win; otherwise a single family shows its default columns, and
// several show the columns of the common roles followed by the fields of the same label they all have.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "instant/zone.hpp"
#include "model/schema.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::model::table {

// The column of each card's creation as a day and a minute; no field can have this id.
inline constexpr std::string_view CREATED_COLUMN = "@created";
// The column of the creation instants as the lines write them, by which the creation column sorts.
inline constexpr std::string_view CREATED_INSTANT_COLUMN = "@createdAt";

// The most columns that defaults, or role columns and same-label columns together, make.
inline constexpr std::size_t kMostDefaultColumns = 7;

// A column of a table: its header, and the field it shows of each family the table reads, in their order;
// none, the cards of that family leave it empty.
struct TableColumn {
  std::string label;
  std::vector<std::optional<std::string>> fields;

  friend bool operator==(const TableColumn&, const TableColumn&) = default;
};

// The columns of a table over the families given, each as its fields in order.
// `kept`: the columns of the saved view settings (field ids, or "@created" alone). `single`: whether the
// table shows one family. `role_labels`: role id (or "@created") → its label in the user's language; a
// role without label gives no column.
std::vector<TableColumn> table_columns(std::span<const std::vector<schema::Field>> families,
                                       const std::vector<std::vector<std::string>>& kept, bool single,
                                       const platform_text::KeyedMap<std::string>& role_labels);

// At most seven fields of one family whose types make columns ("text", "choice", "tags", "number",
// "price", "date", "stars"): those with the role "title" first, then the others, each in order.
std::vector<schema::Field> default_columns(std::span<const schema::Field> fields);

// Whether fields of the type make default and same-label columns.
bool is_column_type(const schema::Field& field);

// The creation cell of an instant text: "YYYY-MM-DD HH:MM" in the zone, so that sorting the cells sorts
// the creations; the empty text for what is no instant.
std::string created_text(std::string_view instant, const zone::Zone& zone);

// `created_text` in the system's zone.
std::string created_cell(std::string instant);
std::string created_cell_text(std::string_view instant);

// The ids of the creation columns: "@created" and "@createdAt".
std::string created_column();
std::string created_instant_column();

}  // namespace quillex::model::table
