#pragma once

// The card table's columns as the source shown reads them: which fields each column shows, the column
// menu's choices, the sort's column and direction, and whether a card's family is named. A reading over
// the window's rows, made anew whenever asked, never kept past the rows it reads.
//
//   if (const auto column = model.rows().columns().sorted_column()) ...

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/window/table_values.hpp"

namespace quillex::app {

class SourceRows;

class SourceColumns {
 public:
  explicit SourceColumns(const SourceRows& rows) : rows_(rows) {}

  // Per field column, the ids of the fields it shows; the creation column holds the creation pseudo-field.
  ColumnFields column_field_ids() const;
  std::optional<std::int64_t> sorted_column() const;
  std::optional<bool> sort_ascending() const;
  // The field ids and direction a sort on that column keeps in the view settings.
  std::pair<std::vector<std::string>, bool> list_sort(std::int64_t column) const;
  std::vector<ColumnChoice> column_choices() const;
  // Whether the card's family is named beside it: the table mixes families or does not show that one.
  bool shows_family(const std::string& family) const;

 private:
  const SourceRows& rows_;
};

}  // namespace quillex::app
