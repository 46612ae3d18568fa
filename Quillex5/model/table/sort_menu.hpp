#pragma once

// The sort of a pane without column headers, as a menu: one entry per sortable column, the creation time
// when no column shows it, then the two directions. The pane header, the grid's and the gallery's context
// menus and the menu bar show the same entries, built afresh from the model each time a menu opens.
//
//   for (const auto& entry : sort_menu::entries(*model)) add(entry.title, entry.checked, entry.enabled);
//   sort_menu::choose(*model, entry);
//
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::sort_menu {

struct Entry {
  enum class Kind { column, creation, separator, ascending, descending };
  Kind kind = Kind::column;
  std::string title;
  // The column sorted on by a column entry.
  std::int64_t column = 0;
  bool checked = false;
  bool enabled = true;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries(const AppModel& model);
// Whether a menu of them is offered at all: some column can be sorted on.
bool enabled(const AppModel& model);
// Sorts as the entry says, in the current direction (ascending when unsorted); choosing a checked entry
// again leaves the sort as it is.
void choose(AppModel& model, const Entry& entry);

}  // namespace quillex::app::sort_menu
