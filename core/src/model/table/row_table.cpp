/*
 * Takes over a table's packed texts and, on request, copies them out into separate ListRow values.
 */
#include "model/table/row_table.hpp"

#include <utility>

#include "model/runs.hpp"

namespace quillex::model::table {

RowTable::RowTable(std::string ids, std::vector<std::uint64_t> id_ends,
                   std::vector<std::vector<Stretch>> columns, std::vector<std::string> texts)
    : ids_(std::move(ids)),
      id_ends_(std::move(id_ends)),
      columns_(std::move(columns)),
      texts_(std::move(texts)) {}

std::vector<ListRow> RowTable::rows() const {
  std::vector<ListRow> rows(size());
  // All rows exist before the runs start, so each run fills its own range and the vector never
  // grows meanwhile.
  model::in_runs(rows.size(), 16'384, [&](std::size_t first, std::size_t last) {
    for (std::size_t r = first; r < last; ++r) {
      rows[r].id = id(r);
      rows[r].cells.reserve(columns_.size());
      for (std::size_t c = 0; c < columns_.size(); ++c) rows[r].cells.emplace_back(cell(r, c));
    }
  });
  return rows;
}

}  // namespace quillex::model::table
