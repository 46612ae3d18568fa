// The card table's columns and sort: which fields each column shows, the column menu's choices, adding,
// removing and reordering columns and sorting on a column or on creation time. Column changes act through
// the saved view settings and a new reading of the source; a sort acts at once and is saved later.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {
namespace {

using Columns = std::vector<std::vector<std::string>>;

template <class Range, class Value>
bool holds(const Range& range, const Value& value) {
  return std::ranges::find(range, value) != std::ranges::end(range);
}

// The field list of the creation column, which holds one reserved id. It is compared as a whole to
// find that column among the others, and is static so that a reference can be returned.
const std::vector<std::string>& created_only() {
  static const std::vector<std::string> column{CollectionStore::created_column()};
  return column;
}

// Field id → label, the first field of an id winning.
std::map<std::string, std::string> labels_of(const std::vector<Field>& fields) {
  std::map<std::string, std::string> labels;
  for (const Field& field : fields) labels.emplace(field.id, field.label);
  return labels;
}

}  // namespace

// Reads a text as filled stars out of `scale`. With a scale of 5, "3.9" gives 3, "-2" gives 0 and
// "12" gives 5. "4 " gives none, because the whole text must be the number.
std::optional<AppModel::StarRating> AppModel::StarRating::of(std::string_view text, std::int64_t scale) {
  if (scale < 1 || text.empty()) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Truncated within the 32-bit range first, as a stored rating is; not a number counts as none filled.
  const double held = std::isnan(number) ? 0 : std::clamp(std::trunc(number), -2147483648.0, 2147483647.0);
  return StarRating{std::clamp(static_cast<std::int64_t>(held), std::int64_t{0}, scale), scale};
}

// Rebuilds, from the columns on show, the field ids behind each one: one id per family with a
// field there, or the reserved id for creation time. The commands below change this copy and save
// the whole list.
std::vector<std::vector<std::string>> AppModel::column_field_ids() const {
  const RowColumns& columns = row_columns_();
  std::int64_t count = static_cast<std::int64_t>(columns.labels.size());
  // The column of family names has the last label but no fields of its own, so it is not counted:
  // Title, Year and Family give 2.
  if (!columns.family_names.empty()) --count;
  if (count < 1) return {};
  std::map<std::string, std::size_t> rank;
  // The first position of a repeated id counts, as emplace leaves an existing key alone.
  for (std::size_t i = 0; i < source_fields().size(); ++i) rank.emplace(source_fields()[i].id, i);
  const auto rank_of = [&](const std::string& id) {
    const auto found = rank.find(id);
    // An id that is no longer among the source's fields ranks with the first field; the stable
    // sort then keeps such ties in the order they were collected.
    return found == rank.end() ? std::size_t{0} : found->second;
  };
  Columns out;
  for (std::int64_t c = 0; c < count; ++c) {
    if (columns.created == c) {
      out.push_back(created_only());
      continue;
    }
    std::vector<std::string> ids;
    // A family may have fewer entries than there are columns, or an empty one, and then adds no
    // id.
    for (const auto& [family, shown] : columns.fields)
      if (c < static_cast<std::int64_t>(shown.size()) && shown[c]) ids.push_back(shown[c]->id);
    std::ranges::stable_sort(ids, {}, rank_of);
    out.push_back(std::move(ids));
  }
  return out;
}

// Finds the index of the column that the first comparator names. There is none when nothing is
// sorted or when that column is not in the table.
std::optional<std::int64_t> AppModel::sorted_column() const {
  if (sort_order_().empty()) return std::nullopt;
  const std::string& compared = sort_order_().front().column;
  for (const Column& column : table_columns())
    if (column.id == compared) return column.index;
  return std::nullopt;
}

std::optional<bool> AppModel::sort_ascending() const {
  if (sort_order_().empty()) return std::nullopt;
  return sort_order_().front().forward;
}

// An index outside the columns gives no fields but still the direction, which is false when
// nothing is sorted.
std::pair<std::vector<std::string>, bool> AppModel::list_sort(std::int64_t column) const {
  const Columns columns = column_field_ids();
  const bool ascending = !sort_order_().empty() && sort_order_().front().forward;
  if (column < 0 || column >= static_cast<std::int64_t>(columns.size())) return {{}, ascending};
  return {columns[column], ascending};
}

void AppModel::sort(std::int64_t column, bool ascending) {
  const auto found = std::ranges::find(table_columns(), column, &Column::index);
  if (found == table_columns().end()) return;
  // Repeating the current sort stops here, as setting it again would compute the rows anew and
  // schedule another save.
  if (sorted_column() == column && sort_ascending() == ascending) return;
  set_sort_order({SortComparator{found->id, ascending}});
}

void AppModel::sort_by_creation(bool ascending) {
  // A creation column on show sorts like any other. Without one, the column must first be added
  // through the saved settings, and the source read again.
  if (row_columns_().created) return sort(*row_columns_().created, ascending);
  Columns columns = column_field_ids();
  columns.push_back(created_only());
  if (save_view_settings(std::move(columns), CollectionStore::created_column(), ascending))
    refresh_content(true);
}

// Choices go by label, so fields of several families that share a label make one entry, ticked
// when at least one of them is shown.
std::vector<AppModel::ColumnChoice> AppModel::column_choices() const {
  std::set<std::string> shown_ids;
  for (const auto& column : column_field_ids()) shown_ids.insert(column.begin(), column.end());
  std::set<std::string> shown_labels;
  for (const Field& field : source_fields())
    if (shown_ids.contains(field.id)) shown_labels.insert(field.label);
  std::vector<ColumnChoice> choices;
  std::set<std::string> taken;
  for (const Field& field : source_fields()) {
    if (field.type_name == "image" || field.type_name == "gallery") continue;
    // The first field with a label makes the entry; later ones are skipped, which keeps the order
    // of the source's fields.
    if (!taken.insert(field.label).second) continue;
    choices.push_back({field.label, shown_labels.contains(field.label)});
  }
  return choices;
}

// Hides the first column holding a field with this label, or adds a column for the label when
// there is none. The column goes whole, even if other families show fields with other labels in
// it.
void AppModel::toggle_column(const std::string& label) {
  Columns columns = column_field_ids();
  const auto labels = labels_of(source_fields());
  const auto has_label = [&](const std::string& id) {
    const auto found = labels.find(id);
    return found != labels.end() && found->second == label;
  };
  const auto holding =
      std::ranges::find_if(columns, [&](const auto& ids) { return std::ranges::any_of(ids, has_label); });
  std::vector<std::string> removed;
  if (holding != columns.end()) {
    // The last column stays, so the table is not left without one.
    if (columns.size() < 2) return;
    removed = *holding;
    columns.erase(holding);
  } else {
    std::vector<std::string> added;
    // A column shows one field per family: if a family has two fields labelled Year, only the
    // first joins.
    std::set<std::string> families_taken;
    for (const Field& field : source_fields())
      if (field.label == label && families_taken.insert(field.family_id).second) added.push_back(field.id);
    if (added.empty()) return;
    columns.push_back(std::move(added));
  }
  const bool saved = save_view_settings([&](ViewSettings& settings) {
    settings.columns = columns;
    // A sort on a field that just left the table is dropped with it; other sorts stay.
    if (std::ranges::any_of(removed, [&](const std::string& id) { return holds(settings.sort, id); }))
      settings.sort.clear();
  });
  if (saved) refresh_content(true);
}

void AppModel::toggle_created_column() {
  Columns columns = column_field_ids();
  const auto found = std::ranges::find(columns, created_only());
  if (found == columns.end()) {
    columns.push_back(created_only());
  } else {
    if (columns.size() < 2) return;
    columns.erase(found);
  }
  // Taken after the change, so it tells whether the creation column is there in the new list.
  const bool holds_created = holds(columns, created_only());
  const bool saved = save_view_settings([&](ViewSettings& settings) {
    settings.columns = columns;
    if (!holds_created && holds(settings.sort, CollectionStore::created_column())) settings.sort.clear();
  });
  if (saved) refresh_content(true);
}

void AppModel::reorder_columns(const std::vector<std::int64_t>& order) {
  const Columns columns = column_field_ids();
  const auto count = static_cast<std::int64_t>(columns.size());
  // Positions outside the columns are dropped before counting. With three columns, {2, 0, 1} and
  // {2, 0, 7, 1} both move the third column to the front, while {2, 0} and {2, 0, 0} change
  // nothing.
  std::vector<std::int64_t> kept;
  for (const std::int64_t position : order)
    if (position >= 0 && position < count) kept.push_back(position);
  // Only a permutation is an order: a position named twice would show a column twice and lose another.
  if (static_cast<std::int64_t>(kept.size()) != count) return;
  if (std::set<std::int64_t>(kept.begin(), kept.end()).size() != kept.size()) return;
  bool moved = false;
  // The order already on show, such as {0, 1, 2}, is neither saved nor read again.
  for (std::int64_t i = 0; i < count; ++i) moved = moved || kept[i] != i;
  if (!moved) return;
  if (save_column_order(kept, columns)) refresh_content(true);
}

// With one family in the source, the name is needed only for a card whose family has no entry
// among the shown fields; with no shown fields at all the answer is no.
bool AppModel::shows_family(const std::string& family) const {
  if (always_shows_family || row_columns_().several_families) return true;
  if (row_columns_().fields.empty()) return false;
  return !row_columns_().fields.contains(family);
}

}  // namespace quillex::app
