#pragma once

// The values of a window's card table: how the cells of the rows are made, the table's columns, its sort
// and the stars of a star column.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quillex5/model/window/window_values.hpp"

namespace quillex::app {

// Per field column of the table, the ids of the fields it shows.
using ColumnFields = std::vector<std::vector<std::string>>;
// The column of the creation pseudo-field alone.
const std::vector<std::string>& creation_column();

// How the cells of the rows are made.
struct RowColumns {
  std::vector<std::string> labels;
  // Family id → per column, that family's field or none.
  std::map<std::string, std::vector<std::optional<Field>>> fields;
  // The source covers several families, which may add the family column.
  bool several_families = false;
  std::map<std::string, std::string> family_names;
  std::optional<std::int64_t> created;
  // Family id → its thumbnail field.
  std::map<std::string, Field> images;
  std::string currency;

  // The largest star count of the column's fields when all of them are stars fields; none otherwise.
  std::optional<std::int64_t> stars(std::int64_t column) const;
  bool operator==(const RowColumns&) const = default;
};

// One column of the card table; `index` is the position of its cell in a row.
struct Column {
  std::string id;
  std::int64_t index = 0;
  std::string label;
  // The stars drawn when every field shown in the column is a stars field.
  std::optional<std::int64_t> stars;
  bool operator==(const Column&) const = default;
};

// One comparator of the table's sort: the id of the column it compares, forward or reverse. Only the first
// of a sort order counts.
struct SortComparator {
  std::string column;
  bool forward = true;
  bool operator==(const SortComparator&) const = default;
};

// The rows' order by the cell at one position, ascending or not.
struct ColumnSort {
  std::int64_t column = 0;
  bool ascending = true;
  bool operator==(const ColumnSort&) const = default;
};

// The stars a cell of a star column draws: `value` of `scale` filled.
struct StarRating {
  std::int64_t value = 0;
  std::int64_t scale = 0;
  bool operator==(const StarRating&) const = default;
  // The rating of a cell's text: the whole text a number (no space around it), truncated and held within 0
  // and the scale; none for any other text or a scale below 1.
  static std::optional<StarRating> of(std::string_view text, std::int64_t scale);
};

// One entry of the table header's column menu: a field label and whether a column shows it.
struct ColumnChoice {
  std::string label;
  bool shown = false;
  bool operator==(const ColumnChoice&) const = default;
};

}  // namespace quillex::app
