#pragma once

// The panes of the source shown: the view of each (table, grid or gallery), its grouping on or off and the
// field it groups by (chosen by label: fields of several families that share a label group together), the
// split into two panes and the size of a pane's thumbnails. Every change closes the open group, reads the
// group texts still missing, shows the rows again and saves the panes with the source's view settings.
//
//   pane_settings::set_pane_grouped(*model, true, 0);   // grouped by the series, a shown field, or the first
//
// Main thread only. A pane index outside the panes is ignored.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::pane_settings {

// The ids of the groupable fields of that label, one per family at most.
std::vector<std::string> group_field_ids(const AppModel& model, const std::string& label);
// The labels of the groupable fields, each once, in their order.
std::vector<std::string> group_field_labels(const AppModel& model);
std::optional<std::string> group_label(const AppModel& model, std::size_t pane);
// The table column that shows the field the grouped pane groups by.
std::optional<std::int64_t> grouped_column(const AppModel& model);
// The label of that field when no table column shows it: the table then shows its group cells.
std::optional<std::string> grouped_field_label(const AppModel& model);
// The table's columns, the one showing the grouped field first.
std::vector<Column> sort_columns(const AppModel& model);
// A pane's thumbnail size; 150 when it has none.
double pane_size(const AppModel& model, std::size_t pane);

void set_pane_view(AppModel& model, model::views::PaneView view, std::size_t pane);
void set_pane_grouped(AppModel& model, bool grouped, std::size_t pane);
void set_pane_group_field(AppModel& model, const std::string& label, std::size_t pane);
// One pane splits into two (the second a grid under a table, else a table); two become the first alone.
void split_panes(AppModel& model);
// Saved only when asked, as the size slider is let go; the groups stay as they are.
void set_pane_size(AppModel& model, double size, std::size_t pane, bool save);
// A single default pane is saved as no panes.
void save_panes(AppModel& model);

}  // namespace quillex::app::pane_settings
