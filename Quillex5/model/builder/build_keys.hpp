#pragma once

// What the layout builder's arrow keys reach among the items of a tab, and how each item and field is named
// to those who cannot see the grid.
//
//   if (const auto next = item_toward(tab.items, chosen, BuildHeading::Down)) builder.select_item(*next,
//   false); build_item_name(tab.items[0], fields);   // "Title · Text"

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "Quillex5/model/builder/build_values.hpp"

namespace quillex::app {

enum class BuildHeading { Left, Right, Up, Down };

// The item an arrow goes to from item `from`: left and right, the one before or after it in reading order;
// up and down, the nearest one in the rows above or below it, the nearest in columns first. None past the
// edge, or when `from` is no item.
std::optional<std::size_t> item_toward(std::span<const LayoutItem> items, std::size_t from,
                                       BuildHeading heading);

// A field by its label and type ("Title · Text"); a section title by its title and "Section title".
std::string build_field_name(const Field& field);
std::string build_item_name(const LayoutItem& item, std::span<const Field> fields);
// Where an item stands, counted from 1: "Column 3, row 1, size 6 × 1".
std::string build_item_place(const LayoutItem& item);

}  // namespace quillex::app
