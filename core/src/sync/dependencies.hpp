#pragma once

// The lines a line hangs on. When a parent is deleted for good, every line that names it goes too.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "model/tables.hpp"

namespace quillex::sync::dependencies {

// The keys ("table/id") of the lines that the line hangs on, in a fixed order per table:
//   cards, fields   familyId → families
//   layouts         familyId → families, else the layout's own id → families (always one parent)
//   values, items   cardId → cards, then fieldId → fields
//   listMembers     listId → lists, then cardId → cards
//   views           familyId → families, then listId → lists
// A member gives a parent only when it is a text; every other table has none.
std::vector<std::string> parents(std::string_view table, std::string_view id, const json::Value& line);

// The same parents without building their keys: `visit(parent_table, parent_id)` for each, in order.
template <class Visit>
void for_each_parent(std::string_view table, std::string_view id, const json::Value& line, Visit&& visit);

// Whether lines of the table can be parents: "cards", "lists", "fields" and "families".
bool is_parent(std::string_view table);

namespace detail {

namespace tables = model::tables;

struct Link {
  std::string_view member;
  std::string_view table;
};

struct Row {
  std::string_view table;
  std::array<Link, 2> links;  // an empty member ends the row
};

inline constexpr std::array<Row, 7> kRows = {{
    {tables::cards, {{{"familyId", tables::families}, {}}}},
    {tables::fields, {{{"familyId", tables::families}, {}}}},
    {tables::layouts, {{{"familyId", tables::families}, {}}}},
    {tables::values, {{{"cardId", tables::cards}, {"fieldId", tables::fields}}}},
    {tables::items, {{{"cardId", tables::cards}, {"fieldId", tables::fields}}}},
    {tables::list_members, {{{"listId", tables::lists}, {"cardId", tables::cards}}}},
    {tables::views, {{{"familyId", tables::families}, {"listId", tables::lists}}}},
}};

}  // namespace detail

template <class Visit>
void for_each_parent(std::string_view table, std::string_view id, const json::Value& line, Visit&& visit) {
  for (const detail::Row& row : detail::kRows) {
    if (row.table != table) continue;
    bool any = false;
    for (const detail::Link& link : row.links) {
      if (link.member.empty()) break;
      const json::Value* member = line.find(link.member);
      if (const std::string* parent = member ? member->as_string() : nullptr) {
        any = true;
        visit(link.table, std::string_view(*parent));
      }
    }
    // A layout without a family of its own belongs to the family that shares its id.
    if (table == model::tables::layouts && !any) visit(model::tables::families, id);
    return;
  }
}

}  // namespace quillex::sync::dependencies
