/*
 * Creates a shared list from the interface's rows, moving ids and cells into the model's row type
 * in their given order, and reports its count.
 */
#include "boundary/generated/bodies.hpp"

namespace quillex::boundary::bodies {

std::shared_ptr<objects::ListRows> list_rows_new(std::vector<ListRow> rows) {
  std::vector<model::table::ListRow> held;
  held.reserve(rows.size());
  for (ListRow& row : rows) held.push_back({std::move(row.id), std::move(row.cells)});
  return std::make_shared<objects::ListRows>(std::move(held));
}

std::uint32_t list_rows_count(objects::ListRows& self) { return self.count(); }

}  // namespace quillex::boundary::bodies
