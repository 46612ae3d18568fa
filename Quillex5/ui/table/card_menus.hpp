#pragma once

// The menus of chosen cards and of a group tile, built afresh each time they open from the entries that
// card_actions decides, sections separated. The table's, the grid's and the gallery's menus show them.
//
//   QMenu menu;
//   card_menus::add_card_actions(menu, cards, cards.chosen().selected());

#include <QMenu>
#include <set>
#include <string>

#include "Quillex5/model/table/card_actions.hpp"
#include "Quillex5/model/table/column_commands.hpp"
#include "Quillex5/model/table/pane_cards.hpp"
#include "Quillex5/model/table/pane_commands.hpp"

namespace quillex::app::card_menus {

// Sections in order, a separator before each one but the menu's first item.
void add_sections(QMenu& menu, const std::vector<card_actions::Section>& sections);
void add_card_actions(QMenu& menu, const PaneCards& cards, const std::set<std::string>& chosen);
// The menu of a group of a grouped pane: open or close it, rename it and make a list of it (not for the
// cards without value), and edit its cards together when it has several.
void add_group_actions(QMenu& menu, const PaneCards& cards, const Grouping::Group& group);
// The sort submenu and the split command that end the menu of a grid or a gallery.
void add_view_actions(QMenu& menu, const ColumnCommands& columns, const PaneCommands& panes);

}  // namespace quillex::app::card_menus
