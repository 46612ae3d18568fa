// The card and group menus made from their entries, and the items that end a grid's or gallery's menu.

#include "Quillex5/ui/table/card_menus.hpp"

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/table/sort_menu_view.hpp"

namespace quillex::app::card_menus {
namespace {

// Turns the entries that the model decides into Qt menu items. The card and group functions fetch
// their sections from the pane's cards and hand them to add_sections, which calls add_entry for
// each entry. An entry with a handler and no children becomes an action; any other becomes a
// submenu, filled by recursion. Items are appended, so whoever reuses a menu clears it first.
void add_entry(QMenu& menu, const card_actions::CardAction& entry) {
  if (entry.children.empty() && entry.handler) {
    QAction* action = menu.addAction(q(entry.title), &menu, entry.handler);
    action->setEnabled(entry.enabled);
    return;
  }
  QMenu* submenu = menu.addMenu(q(entry.title));
  for (const auto& child : entry.children) add_entry(*submenu, child);
}

}  // namespace

void add_sections(QMenu& menu, const std::vector<card_actions::Section>& sections) {
  for (const auto& section : sections) {
    // Asks the menu, not the section's position, so sections added to a menu that already has
    // items are set off too.
    if (!menu.isEmpty()) menu.addSeparator();
    for (const auto& entry : section) add_entry(menu, entry);
  }
}

void add_card_actions(QMenu& menu, const PaneCards& cards, const std::set<std::string>& chosen) {
  add_sections(menu, cards.card_menu(chosen));
}

void add_group_actions(QMenu& menu, const PaneCards& cards, const Grouping::Group& group) {
  add_sections(menu, cards.group_menu(group));
}

void add_view_actions(QMenu& menu, const ColumnCommands& columns, const PaneCommands& panes) {
  QMenu* sorting = menu.addMenu(q(phrases::text("sort.by")));
  sorting->setEnabled(columns.can_sort());
  sort_menu_view::fill(*sorting, columns);
  // The action keeps its own copy of the commands, which outlasts the reference passed in; mutable
  // lets split run on that copy.
  menu.addAction(q(panes.split_title()), &menu, [panes = PaneCommands(panes)]() mutable { panes.split(); });
}

}  // namespace quillex::app::card_menus
