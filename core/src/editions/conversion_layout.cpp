/*
 * Turns the sheets of an old mask into nested layout tabs by walking down through rows, columns
 * and items, where an item may itself be a row of columns. Nodes are built from the inside out: an
 * item whose field code is unknown yields nothing, and a column, row or sheet left with nothing
 * inside disappears with it. The tabs that come out therefore hold at least one field each.
 */
#include "editions/conversion.hpp"
#include "platform_text/characters.hpp"

namespace quillex::import::quillex4::conversion {

namespace {

using model::layout::Nested;

using Codes = platform_text::KeyedMap<std::string>;

// Declared ahead because rows and items call each other: an item can be a whole row again, to any
// depth the mask nests them.
std::optional<Nested> layout_row(const json::Value& value, const Codes& codes);

std::optional<Nested> layout_item(const json::Value& value, const Codes& codes) {
  if (!value.is_object()) return std::nullopt;
  if (project::text(value.find("reserved_class")) == "N3_MaskLayout_RowDatas")
    return layout_row(value, codes);
  const json::Value* meta = value.find("meta_datas");
  if (!meta || !meta->is_object()) return std::nullopt;
  const auto code = project::text(meta->find("databaseCode"));
  const std::string* id = code ? codes.get(*code) : nullptr;
  // A code missing from `codes` drops the item, so the layout never points at a field the map does
  // not know.
  if (!id) return std::nullopt;
  return Nested::field(*id);
}

std::optional<Nested> layout_column(const json::Value& value, const Codes& codes) {
  if (!value.is_object()) return std::nullopt;
  std::vector<Nested> items;
  for (const json::Value& item : project::list(value.find("fields"))) {
    if (auto node = layout_item(item, codes)) items.push_back(std::move(*node));
  }
  if (items.empty()) return std::nullopt;
  return Nested::column(std::move(items));
}

std::optional<Nested> layout_row(const json::Value& value, const Codes& codes) {
  if (!value.is_object()) return std::nullopt;
  std::vector<Nested> columns;
  for (const json::Value& column : project::list(value.find("cols"))) {
    if (auto node = layout_column(column, codes)) columns.push_back(std::move(*node));
  }
  if (columns.empty()) return std::nullopt;
  return Nested::row(std::move(columns));
}

}  // namespace

std::vector<model::layout::NestedTab> tabs(std::span<const json::Value> sheets, const Codes& codes,
                                           std::string_view language, const project::Labels& labels) {
  std::vector<model::layout::NestedTab> out;
  const bool english = platform_text::equal(language, "en");
  for (std::size_t position = 0; position < sheets.size(); ++position) {
    const json::Value& sheet = sheets[position];
    if (!sheet.is_object()) continue;
    std::vector<Nested> rows;
    for (const json::Value& row : project::list(sheet.find("rows"))) {
      if (auto node = layout_row(row, codes)) rows.push_back(std::move(*node));
    }
    if (rows.empty()) continue;
    std::string name;
    if (auto shown = project::text(sheet.find("tabDisplayName")); shown && !shown->empty()) {
      name = label(*shown, labels);
    } else if (position == 0) {
      name = english ? "General" : "Général";
    } else {
      // The number is the sheet's place among all sheets, skipped ones included: if the second of
      // three is empty and the third has no name, the third is still "Tab 3".
      name = (english ? "Tab " : "Onglet ") + std::to_string(position + 1);
    }
    out.push_back({std::move(name), std::move(rows)});
  }
  return out;
}

}  // namespace quillex::import::quillex4::conversion
