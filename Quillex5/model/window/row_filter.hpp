#pragma once

// The rows shown worked out from the rows as read: kept by the search, ordered by the table's sort and then
// by the groups of the grouped pane. Pure functions over the rows' shared storage: they order positions and
// never copy a row, so that they run off the main thread on a request of their own.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/window/groups.hpp"
#include "Quillex5/model/window/row_list.hpp"
#include "Quillex5/model/window/search_keys.hpp"
#include "Quillex5/model/window/table_values.hpp"

namespace quillex::app {

struct RowsRequest {
  RowList rows;
  // The keys of the rows' storage; a row they do not cover is searched by its cells, folded then.
  SearchKeys search_keys;
  std::string search;
  std::optional<ColumnSort> sort;
  // The rows as read already in the order of `sort`, over the same storage: the search keeps their rows in
  // that order, and nothing is sorted again.
  std::optional<RowList> sorted;
  // The sort is on the creation column, whose key is each card's creation instant.
  bool by_creation = false;
  std::map<std::string, std::string> created_instants;
  // The texts of the grouped pane, shared with the window's groups part.
  std::shared_ptr<const Grouping::CardTexts> group_texts;
  // What the groups are made with, so that those made for the order serve the panes too.
  std::map<std::string, std::string> group_images;
  std::string no_value;
};

// The rows kept by the search, in the order of the sort and then of the groups; the groups made for that
// order go to `grouped` when given.
RowList filter_and_sort(RowsRequest request, std::optional<OrderedGroups>* grouped = nullptr);
// The rows in the order of one column, or of their cards' creation instants, over the same storage.
RowList sorted_by(const RowList& rows, const ColumnSort& sort, bool by_creation,
                  const std::map<std::string, std::string>& created_instants);

}  // namespace quillex::app
