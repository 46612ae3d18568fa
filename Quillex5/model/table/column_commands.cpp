// The card table's columns and sort as the user changes them.

#include "Quillex5/model/table/column_commands.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "QuillexCore/values/view_values.hpp"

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

// The column of the group cells, shown last when no column shows the field the grouped pane groups by.
constexpr std::string_view group_cells_id = "group";

}  // namespace

// The group cells get index -1, which is no position in the table, and a fixed id by which the
// commands below recognise them.
std::vector<Column> ColumnCommands::shown_columns() const {
  std::vector<Column> columns = pane_settings::sort_columns(*model_);
  if (const auto label = pane_settings::grouped_field_label(*model_))
    columns.push_back(Column{std::string(group_cells_id), -1, *label, std::nullopt});
  return columns;
}

bool ColumnCommands::is_group_cells(const Column& column) { return column.id == group_cells_id; }

// Gives the place of the sorted column within the list passed in, which can differ from its index,
// and whether it ascends. There is none when that list lacks the column.
std::optional<std::pair<std::size_t, bool>> ColumnCommands::shown_sort(
    const std::vector<Column>& columns) const {
  const auto& order = model_->rows().sort_order();
  if (order.empty()) return std::nullopt;
  const auto found = std::ranges::find(columns, order.front().column, &Column::id);
  if (found == columns.end()) return std::nullopt;
  return std::pair{static_cast<std::size_t>(found - columns.begin()), order.front().forward};
}

void ColumnCommands::sort(std::int64_t column, bool ascending) {
  const SourceRows& rows = model_->rows();
  const auto found = std::ranges::find(rows.table_columns(), column, &Column::index);
  if (found == rows.table_columns().end()) return;
  // The same sort again would only recompute the rows and repeat the toast of `sort_by`.
  if (rows.columns().sorted_column() == column && rows.columns().sort_ascending() == ascending) return;
  sort_by(*found, ascending);
}

// Only the first pane that shows groups counts; its group field's own column sorts the groups themselves.
void ColumnCommands::sort_by(const Column& column, bool ascending) {
  // The sort is set in every case; what follows only decides whether to explain it.
  model_->showing().set_sort_order({SortComparator{column.id, ascending}});
  const auto& panes = model_->rows().panes();
  const auto grouped = std::ranges::find_if(panes, &core_services::ViewValues::shows_groups);
  if (grouped == panes.end()) return;
  const auto group = pane_settings::group_label(*model_, static_cast<std::size_t>(grouped - panes.begin()));
  // With groups by Publisher, a sort on Year orders the cards inside each group, and the toast
  // says so. A sort on Publisher orders the groups themselves and needs no word.
  if (group && *group != column.label)
    model_->writing().show_toast(phrases::sort_within_groups(*group, column.label));
}

void ColumnCommands::sort_by_creation(bool ascending) {
  const SourceRows& rows = model_->rows();
  // With the creation column on show this is a plain sort. Otherwise the column is added at the
  // end and saved together with the sort, and the new reading brings both.
  if (rows.row_columns().created) return sort(*rows.row_columns().created, ascending);
  ColumnFields columns = rows.columns().column_field_ids();
  columns.push_back(creation_column());
  if (model_->views().save_view_settings(std::move(columns), CollectionStore::created_column(), ascending))
    model_->refresh_content(true);
}

// A first click sorts ascending and a second one descending; a third is ascending again, because
// only an ascending sort on this very column is reversed. The group cells do not react.
void ColumnCommands::click(const Column& column) {
  if (is_group_cells(column)) return;
  const auto& order = model_->rows().sort_order();
  const bool reverse = !order.empty() && order.front().column == column.id && order.front().forward;
  sort(column.index, !reverse);
}

// Sets the direction asked for instead of turning the current one, and goes straight to `sort_by`
// since the column is already at hand.
void ColumnCommands::sort_on(const Column& column, bool ascending) {
  if (is_group_cells(column)) return;
  sort_by(column, ascending);
}

// Works by label: a column on show that holds a field with it is removed, otherwise a new one is
// added at the end.
void ColumnCommands::toggle_column(const std::string& label) {
  const SourceRows& rows = model_->rows();
  ColumnFields columns = rows.columns().column_field_ids();
  const auto labels = labels_of(rows.source_fields());
  // An id missing from the source's fields has no label and matches nothing.
  const auto has_label = [&](const std::string& id) {
    const auto found = labels.find(id);
    return found != labels.end() && found->second == label;
  };
  const auto holding =
      std::ranges::find_if(columns, [&](const auto& ids) { return std::ranges::any_of(ids, has_label); });
  std::vector<std::string> removed;
  if (holding != columns.end()) {
    // Matches `menu`, which turns off the entry of the only column left; the check here also
    // covers calls that do not come from the menu.
    if (columns.size() < 2) return;
    // Copied before the erase, because the settings change below still needs the ids to see
    // whether the sort used one of them.
    removed = *holding;
    columns.erase(holding);
  } else {
    std::vector<std::string> added;
    // Takes the first field with the label from each family, so two families with a Year share one
    // column while a second Year in the same family stays out.
    std::set<std::string> families_taken;
    for (const Field& field : rows.source_fields())
      if (field.label == label && families_taken.insert(field.family_id).second) added.push_back(field.id);
    if (added.empty()) return;
    columns.push_back(std::move(added));
  }
  const bool saved = model_->views().save_view_settings([&](ViewSettings& settings) {
    settings.columns = columns;
    if (std::ranges::any_of(removed, [&](const std::string& id) { return holds(settings.sort, id); }))
      settings.sort.clear();
  });
  if (saved) model_->refresh_content(true);
}

// Adds the creation column at the end or removes it, unless it is the only one. The comparison is
// with the whole field list, as that column holds the reserved id alone.
void ColumnCommands::toggle_created_column() {
  ColumnFields columns = model_->rows().columns().column_field_ids();
  const auto found = std::ranges::find(columns, creation_column());
  if (found == columns.end()) {
    columns.push_back(creation_column());
  } else {
    if (columns.size() < 2) return;
    columns.erase(found);
  }
  const bool holds_created = holds(columns, creation_column());
  const bool saved = model_->views().save_view_settings([&](ViewSettings& settings) {
    settings.columns = columns;
    // Once the column is gone, a sort on creation time is cleared with it; when the column was
    // just added the sort is left alone.
    if (!holds_created && holds(settings.sort, CollectionStore::created_column())) settings.sort.clear();
  });
  if (saved) model_->refresh_content(true);
}

// `order` lists the old positions in their new sequence: {1, 0, 2} swaps the first two of three
// columns. A list that is too short, or names a position twice, is ignored as a whole.
void ColumnCommands::reorder_columns(const std::vector<std::int64_t>& order) {
  const ColumnFields columns = model_->rows().columns().column_field_ids();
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
  // The source is read again only when the save reports success, so a failed save leaves the table
  // as it was.
  if (model_->views().save_column_order(kept, columns)) model_->refresh_content(true);
}

// Lists the fields by label, then creation time, then the family column if the source has several
// families. The entries are a snapshot: after a change the menu must be built again.
std::vector<ColumnCommands::MenuEntry> ColumnCommands::menu() const {
  using Kind = MenuEntry::Kind;
  const auto choices = model_->rows().columns().column_choices();
  const RowColumns& columns = model_->rows().row_columns();
  const bool created = columns.created.has_value();
  // Counts ticked labels and the creation column, but not the family column. If Title alone is
  // shown the count is 1, so Title is ticked and off while the others can still be added.
  const auto shown = std::ranges::count_if(choices, &ColumnChoice::shown) + (created ? 1 : 0);
  std::vector<MenuEntry> entries;
  for (const auto& choice : choices)
    entries.push_back({Kind::field, choice.label, choice.shown, !(choice.shown && shown == 1)});
  entries.push_back({Kind::created, phrases::text("columns.created"), created, !(created && shown == 1)});
  // The family column can always be switched, as it is not counted among the columns of which one
  // must remain.
  if (columns.several_families)
    entries.push_back({Kind::family, phrases::text("family.column"), !columns.family_names.empty(), true});
  return entries;
}

void ColumnCommands::choose(const MenuEntry& entry) {
  switch (entry.kind) {
    case MenuEntry::Kind::field:
      // The title of a field entry is the label itself, so it serves as the key; the other two
      // kinds do not use their title.
      return toggle_column(entry.title);
    case MenuEntry::Kind::created:
      return toggle_created_column();
    case MenuEntry::Kind::family:
      if (model_->views().toggle_family_column()) model_->refresh_content(true);
      return;
  }
}

void ColumnCommands::reset_columns() {
  if (model_->views().reset_columns()) model_->refresh_content(true);
}

}  // namespace quillex::app
