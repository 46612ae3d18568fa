#pragma once

// The sort menu's entries as Qt actions, filled afresh from the table's columns each time the menu opens: the
// pane header's sort button, the grid's context menu and the menu bar share it.
//
//   auto* menu = new QMenu(button);
//   sort_menu_view::follow(*menu, ColumnCommands(model));

#include <QMenu>

#include "Quillex5/model/table/column_commands.hpp"

namespace quillex::app::sort_menu_view {

// Fills the menu with the entries now.
void fill(QMenu& menu, const ColumnCommands& columns);
// Fills the menu again each time it is about to show.
void follow(QMenu& menu, ColumnCommands columns);

}  // namespace quillex::app::sort_menu_view
