// The rows of a table with their texts packed: each cell a stretch of one of a few long texts rather than a
// string of its own, so that a few hundred thousand rows take a few large blocks to make and to free.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/table/list_rows.hpp"

namespace quillex::model::table {

// Where a cell's text stands: `size` bytes from `at` in the table's text `text`; no bytes is an empty cell.
struct Stretch {
  std::uint64_t at = 0;
  std::uint32_t text = 0;
  std::uint32_t size = 0;
};

class RowTable {
 public:
  RowTable() = default;
  // `ids` holds the ids one after another, the id of row r ending at `id_ends[r]`; each column holds one
  // stretch of `texts` per row.
  RowTable(std::string ids, std::vector<std::uint64_t> id_ends, std::vector<std::vector<Stretch>> columns,
           std::vector<std::string> texts);

  std::size_t size() const { return id_ends_.size(); }
  std::size_t column_count() const { return columns_.size(); }
  std::string_view id(std::size_t row) const {
    const std::uint64_t begin = row == 0 ? 0 : id_ends_[row - 1];
    return std::string_view(ids_).substr(begin, id_ends_[row] - begin);
  }
  std::string_view cell(std::size_t row, std::size_t column) const {
    const Stretch& at = columns_[column][row];
    if (at.size == 0) return {};
    return std::string_view(texts_[at.text]).substr(at.at, at.size);
  }

  // The rows one by one, each cell a string of its own.
  std::vector<ListRow> rows() const;

 private:
  std::string ids_;
  std::vector<std::uint64_t> id_ends_;
  std::vector<std::vector<Stretch>> columns_;
  std::vector<std::string> texts_;
};

}  // namespace quillex::model::table
