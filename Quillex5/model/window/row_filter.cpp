// The search, sort and group order of the rows shown, over the storage of the rows as read.

#include "Quillex5/model/window/row_filter.hpp"

#include <numeric>
#include <utility>

namespace quillex::app {

RowList sorted_by(const RowList& rows, const ColumnSort& sort, bool by_creation,
                  const std::map<std::string, std::string>& created_instants) {
  const auto column = static_cast<std::size_t>(sort.column);
  RowList::Order indexes(rows.size());
  std::iota(indexes.begin(), indexes.end(), 0u);
  indexes = Ordering::sorted(std::move(indexes), sort.ascending, [&](std::uint32_t i) -> std::string_view {
    const CardRow& row = rows[i];
    if (by_creation) {
      const auto found = created_instants.find(row.id);
      return found == created_instants.end() ? std::string_view() : std::string_view(found->second);
    }
    return column < row.cells.size() ? std::string_view(row.cells[column]) : std::string_view();
  });
  return rows.picked(indexes);
}

RowList filter_and_sort(RowsRequest request, std::optional<OrderedGroups>* grouped) {
  RowList kept = std::move(request.rows);
  // Stable orders: the rows kept from the sorted rows are those rows sorted.
  const bool presorted = request.sort && request.sorted && request.sorted->storage() == kept.storage() &&
                         request.sorted->size() == kept.size();
  if (presorted) kept = std::move(*request.sorted);
  if (!request.search.empty()) {
    // A scan of the keys in the storage's order, as the core's own search does: no card is looked up.
    const SearchKeys& keys = request.search_keys;
    const bool covered = keys.covers(kept);
    RowList::Order found;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const bool holds = covered ? keys[kept.position(i)].contains(request.search)
                                 : SearchKeys::key_of(kept[i].cells).contains(request.search);
      if (holds) found.push_back(static_cast<std::uint32_t>(i));
    }
    kept = kept.picked(found);
  }
  if (request.sort && !presorted)
    kept = sorted_by(kept, *request.sort, request.by_creation, request.created_instants);
  if (request.group_texts) {
    std::vector<std::string_view> ids;
    ids.reserve(kept.size());
    for (const CardRow& row : kept) ids.emplace_back(row.id);
    Grouping::CardImages images;
    for (const auto& [card, image] : request.group_images) images.insert(card, image);
    auto made = Grouping::group_order(ids, *request.group_texts, images, request.no_value);
    kept = kept.picked(made.order);
    if (grouped)
      *grouped = OrderedGroups{request.group_texts, std::move(request.group_images), std::move(made.groups)};
  }
  return kept;
}

}  // namespace quillex::app
