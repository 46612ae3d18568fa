// The rows an entry point returns: rows made one by one, or a table whose cells are packed into a few
// texts, which crosses as the same bytes without a string made for each cell.

#pragma once

#include <utility>
#include <variant>
#include <vector>

#include "boundary/generated/wire_types.hpp"
#include "model/table/row_table.hpp"

namespace quillex::boundary::wire {

class ReturnedRows {
 public:
  ReturnedRows(std::vector<ListRow> rows) : rows_(std::move(rows)) {}
  ReturnedRows(model::table::RowTable table) : rows_(std::move(table)) {}

  std::vector<ListRow>* made() { return std::get_if<std::vector<ListRow>>(&rows_); }
  model::table::RowTable* packed() { return std::get_if<model::table::RowTable>(&rows_); }

 private:
  std::variant<std::vector<ListRow>, model::table::RowTable> rows_;
};

// The bytes of a table's rows, those of its rows made one by one.
void put(Writer& out, const model::table::RowTable& values);

}  // namespace quillex::boundary::wire
