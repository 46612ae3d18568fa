#pragma once

// The sort menu's entries as Qt actions, filled afresh from the window model each time the menu opens: the
// pane header's sort button, the grid's context menu and the menu bar share it.
//
//   auto* menu = new QMenu(button);
//   sort_menu_view::follow(*menu, model);

#include <QMenu>
#include <memory>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::sort_menu_view {

// Fills the menu with the entries now.
void fill(QMenu& menu, const std::shared_ptr<AppModel>& model);
// Fills the menu again each time it is about to show.
void follow(QMenu& menu, std::shared_ptr<AppModel> model);

}  // namespace quillex::app::sort_menu_view
