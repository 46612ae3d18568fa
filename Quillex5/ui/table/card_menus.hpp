#pragma once

// The menu of chosen cards, built afresh each time it opens: in the trash, "Put back"; elsewhere, adding
// them to a simple list, taking them out of the simple list shown, and moving them to the trash (which
// asks first). The table's row menu shows it; the window model does the work.
//
//   QMenu menu;
//   card_menus::add_card_actions(menu, *model, model->chosen().selected());

#include <QMenu>
#include <memory>
#include <set>
#include <string>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::card_menus {

void add_card_actions(QMenu& menu, AppModel& model, const std::set<std::string>& cards);
// The menu of a group of a grouped pane: open or close it, rename it and make a list of it (not for the
// cards without value), and edit its cards together when it has several.
void add_group_actions(QMenu& menu, const std::shared_ptr<AppModel>& model, const Grouping::Group& group);
// The sort submenu and the split command that end the menu of a grid or a gallery.
void add_view_actions(QMenu& menu, const std::shared_ptr<AppModel>& model);

}  // namespace quillex::app::card_menus
