#pragma once

// The menu of chosen cards, built afresh each time it opens: in the trash, "Put back"; elsewhere, adding
// them to a simple list, taking them out of the simple list shown, and moving them to the trash (which
// asks first). The table's row menu shows it; the window model does the work.
//
//   QMenu menu;
//   card_menus::add_card_actions(menu, *model, model->chosen().selected());

#include <QMenu>
#include <set>
#include <string>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app::card_menus {

void add_card_actions(QMenu& menu, AppModel& model, const std::set<std::string>& cards);

}  // namespace quillex::app::card_menus
