// The card table's columns and sort as the user changes them: adding, removing and reordering columns and
// sorting on a column or on creation time. Column changes act through the saved view settings and a new
// reading of the source; a sort acts at once and is saved later.

#include <algorithm>
#include <map>
#include <set>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {
namespace {

template <class Range, class Value>
bool holds(const Range& range, const Value& value) {
  return std::ranges::find(range, value) != std::ranges::end(range);
}

// Field id → label, the first field of an id winning.
std::map<std::string, std::string> labels_of(const std::vector<Field>& fields) {
  std::map<std::string, std::string> labels;
  for (const Field& field : fields) labels.emplace(field.id, field.label);
  return labels;
}

}  // namespace

void AppModel::sort(std::int64_t column, bool ascending) {
  const auto found = std::ranges::find(rows_.table_columns(), column, &Column::index);
  if (found == rows_.table_columns().end()) return;
  if (rows_.sorted_column() == column && rows_.sort_ascending() == ascending) return;
  set_sort_order({SortComparator{found->id, ascending}});
}

void AppModel::sort_by_creation(bool ascending) {
  if (rows_.row_columns().created) return sort(*rows_.row_columns().created, ascending);
  ColumnFields columns = rows_.column_field_ids();
  columns.push_back(creation_column());
  if (views_.save_view_settings(std::move(columns), CollectionStore::created_column(), ascending))
    refresh_content(true);
}

void AppModel::toggle_column(const std::string& label) {
  ColumnFields columns = rows_.column_field_ids();
  const auto labels = labels_of(rows_.source_fields());
  const auto has_label = [&](const std::string& id) {
    const auto found = labels.find(id);
    return found != labels.end() && found->second == label;
  };
  const auto holding =
      std::ranges::find_if(columns, [&](const auto& ids) { return std::ranges::any_of(ids, has_label); });
  std::vector<std::string> removed;
  if (holding != columns.end()) {
    if (columns.size() < 2) return;
    removed = *holding;
    columns.erase(holding);
  } else {
    std::vector<std::string> added;
    std::set<std::string> families_taken;
    for (const Field& field : rows_.source_fields())
      if (field.label == label && families_taken.insert(field.family_id).second) added.push_back(field.id);
    if (added.empty()) return;
    columns.push_back(std::move(added));
  }
  const bool saved = views_.save_view_settings([&](ViewSettings& settings) {
    settings.columns = columns;
    if (std::ranges::any_of(removed, [&](const std::string& id) { return holds(settings.sort, id); }))
      settings.sort.clear();
  });
  if (saved) refresh_content(true);
}

void AppModel::toggle_created_column() {
  ColumnFields columns = rows_.column_field_ids();
  const auto found = std::ranges::find(columns, creation_column());
  if (found == columns.end()) {
    columns.push_back(creation_column());
  } else {
    if (columns.size() < 2) return;
    columns.erase(found);
  }
  const bool holds_created = holds(columns, creation_column());
  const bool saved = views_.save_view_settings([&](ViewSettings& settings) {
    settings.columns = columns;
    if (!holds_created && holds(settings.sort, CollectionStore::created_column())) settings.sort.clear();
  });
  if (saved) refresh_content(true);
}

void AppModel::reorder_columns(const std::vector<std::int64_t>& order) {
  const ColumnFields columns = rows_.column_field_ids();
  const auto count = static_cast<std::int64_t>(columns.size());
  std::vector<std::int64_t> kept;
  for (const std::int64_t position : order)
    if (position >= 0 && position < count) kept.push_back(position);
  // Only a permutation is an order: a position named twice would show a column twice and lose another.
  if (static_cast<std::int64_t>(kept.size()) != count) return;
  if (std::set<std::int64_t>(kept.begin(), kept.end()).size() != kept.size()) return;
  bool moved = false;
  for (std::int64_t i = 0; i < count; ++i) moved = moved || kept[i] != i;
  if (!moved) return;
  if (views_.save_column_order(kept, columns)) refresh_content(true);
}

}  // namespace quillex::app
