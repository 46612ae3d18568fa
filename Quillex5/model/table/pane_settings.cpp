// The panes of the source shown: views, grouping, split and sizes, each change saved with the source.

#include "Quillex5/model/table/pane_settings.hpp"

#include <algorithm>
#include <set>

#include "Quillex5/model/table/pane_groups.hpp"

namespace quillex::app::pane_settings {
namespace {

using model::views::PaneView;

// Changes the panes and follows with what every change but a new size does.
template <class Change>
void change_panes(AppModel& model, std::size_t pane, bool close_group, Change&& change) {
  // Works on a copy, so a change that returns false leaves the model untouched: nothing is shown
  // again or saved.
  std::vector<Pane> panes = model.rows().panes();
  if (pane >= panes.size()) return;
  if (!change(panes[pane])) return;
  // Kept until the function returns, so the new panes, the closed group, the group texts, the rows
  // and the save all fall under one hold.
  const auto held = model.hold_parts();
  model.rows().set_panes(std::move(panes));
  if (close_group) model.groups().open(std::nullopt);
  pane_groups::load_group_texts(model);
  model.showing().show_rows(Milliseconds(0));
  // Comes after `set_panes`, because it saves the panes as the model holds them, with the limits
  // on a second pane already applied.
  save_panes(model);
}

// The field a pane groups by when grouping is turned on: the series, else a field the table shows, else the
// first groupable field.
std::optional<Field> default_group_field(const AppModel& model) {
  const auto fields = pane_groups::groupable_fields(model);
  if (fields.empty()) return std::nullopt;
  // Found by its role, not by its label, so a series field may be called anything.
  if (const auto series = std::ranges::find(fields, std::string("series"),
                                            [](const Field& f) { return f.role.value_or(""); });
      series != fields.end())
    return *series;
  // Collects the field ids over the columns of all families. A family may have no field at a
  // column, hence the check for an empty entry.
  std::set<std::string> shown;
  for (const auto& [family, columns] : model.rows().row_columns().fields)
    for (const auto& field : columns)
      if (field) shown.insert(field->id);
  // Goes through the groupable fields in their own order: with fields A, B and C groupable and the
  // table showing C before B, the result is B.
  if (const auto in_table =
          std::ranges::find_if(fields, [&](const Field& f) { return shown.contains(f.id); });
      in_table != fields.end())
    return *in_table;
  return fields.front();
}

}  // namespace

// The label is compared before the family is inserted, so a field with another label does not use
// up its family's place. Of two fields with the same label in one family, the first is taken.
std::vector<std::string> group_field_ids(const AppModel& model, const std::string& label) {
  std::vector<std::string> ids;
  std::set<std::string> families;
  for (const Field& field : pane_groups::groupable_fields(model))
    if (field.label == label && families.insert(field.family_id).second) ids.push_back(field.id);
  return ids;
}

std::vector<std::string> group_field_labels(const AppModel& model) {
  std::vector<std::string> labels;
  for (const Field& field : pane_groups::groupable_fields(model))
    if (std::ranges::find(labels, field.label) == labels.end()) labels.push_back(field.label);
  return labels;
}

// Looks only at the field ids the pane keeps, not at whether its grouping is on, so a label can
// come back for a pane whose grouping is switched off.
std::optional<std::string> group_label(const AppModel& model, std::size_t pane) {
  const auto& panes = model.rows().panes();
  if (pane >= panes.size()) return std::nullopt;
  for (const Field& field : pane_groups::groupable_fields(model))
    if (std::ranges::find(panes[pane].group, field.id) != panes[pane].group.end()) return field.label;
  return std::nullopt;
}

std::optional<std::int64_t> grouped_column(const AppModel& model) {
  const auto pane = pane_groups::grouped_pane(model);
  if (!pane) return std::nullopt;
  const auto& fields = model.rows().row_columns().fields;
  for (const Column& column : model.rows().table_columns()) {
    // A negative index stands at no position in the field lists, and it would turn into a huge
    // number in the cast below.
    if (column.index < 0) continue;
    const auto at = static_cast<std::size_t>(column.index);
    // Each family has its own list of fields by column position, and these lists may differ in
    // length. One family showing a grouped field at this position is enough for the column to
    // count.
    for (const auto& [family, shown] : fields)
      if (at < shown.size() && shown[at] &&
          std::ranges::find(pane->group, shown[at]->id) != pane->group.end())
        return column.index;
  }
  return std::nullopt;
}

// Gives a label only when `grouped_column` finds nothing, so for one grouped pane at most one of
// the two has an answer.
std::optional<std::string> grouped_field_label(const AppModel& model) {
  const auto pane = pane_groups::grouped_pane(model);
  if (!pane || grouped_column(model)) return std::nullopt;
  for (const Field& field : pane_groups::groupable_fields(model))
    if (std::ranges::find(pane->group, field.id) != pane->group.end()) return field.label;
  return std::nullopt;
}

std::vector<Column> sort_columns(const AppModel& model) {
  std::vector<Column> columns = model.rows().table_columns();
  // A stable partition moves the one column forward and keeps the order of the others: columns 0,
  // 1, 2, 3 with column 2 grouped become 2, 0, 1, 3.
  if (const auto grouped = grouped_column(model))
    std::ranges::stable_partition(columns, [&](const Column& column) { return column.index == *grouped; });
  return columns;
}

double pane_size(const AppModel& model, std::size_t pane) {
  const auto& panes = model.rows().panes();
  return pane < panes.size() ? panes[pane].size.value_or(150) : 150;
}

void set_pane_view(AppModel& model, PaneView view, std::size_t pane) {
  change_panes(model, pane, true, [&](Pane& changed) {
    if (changed.view == view) return false;
    changed.view = view;
    return true;
  });
}

void set_pane_grouped(AppModel& model, bool grouped, std::size_t pane) {
  change_panes(model, pane, true, [&](Pane& changed) {
    if (changed.grouped == grouped) return false;
    changed.grouped = grouped;
    // Fills in a field only when the pane has none, so turning grouping off and on again keeps the
    // field chosen before. If no field can be grouped by, the list stays empty, and the grid then
    // shows plain rows.
    if (grouped && changed.group.empty())
      if (const auto field = default_group_field(model)) changed.group = group_field_ids(model, field->label);
    return true;
  });
}

void set_pane_group_field(AppModel& model, const std::string& label, std::size_t pane) {
  change_panes(model, pane, true, [&](Pane& changed) {
    // Replaces the ids without comparing them, so choosing the current label again still runs all
    // the steps of a change. A label that no groupable field has empties the list.
    changed.group = group_field_ids(model, label);
    return true;
  });
}

void split_panes(AppModel& model) {
  if (model.sheets().shown(Sheet::Statistics)) return;
  std::vector<Pane> panes = model.rows().panes();
  if (panes.size() >= 2) {
    panes.resize(1);
  } else {
    Pane second;
    second.view = panes.empty() || panes.front().view == PaneView::Table ? PaneView::Grid : PaneView::Table;
    panes.push_back(second);
  }
  const auto held = model.hold_parts();
  model.rows().set_panes(std::move(panes));
  pane_groups::load_group_texts(model);
  model.showing().show_rows(Milliseconds(0));
  save_panes(model);
}

void set_pane_size(AppModel& model, double size, std::size_t pane, bool save) {
  std::vector<Pane> panes = model.rows().panes();
  if (pane >= panes.size()) return;
  panes[pane].size = size;
  model.rows().set_panes(std::move(panes));
  // While the slider is dragged only the model changes. The save does not depend on the size being
  // different, so the last call stores the size even when it repeats the one before.
  if (save) save_panes(model);
}

void save_panes(AppModel& model) {
  const auto& panes = model.rows().panes();
  // The empty list is read back as one default pane when a source is applied, so nothing is lost
  // by leaving that pane out.
  model.views().save_panes(panes.size() == 1 && panes.front() == Pane{} ? std::vector<Pane>() : panes);
}

}  // namespace quillex::app::pane_settings
