// The card and group menus made from their entries, and the items that end a grid's or gallery's menu.

#include "Quillex5/ui/table/card_menus.hpp"

#include <memory>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/table/card_actions.hpp"
#include "Quillex5/model/table/pane_settings.hpp"
#include "Quillex5/model/table/sort_menu.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/table/sort_menu_view.hpp"

namespace quillex::app::card_menus {
namespace {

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
    if (!menu.isEmpty()) menu.addSeparator();
    for (const auto& entry : section) add_entry(menu, entry);
  }
}

void add_card_actions(QMenu& menu, AppModel& model, const std::set<std::string>& cards) {
  add_sections(menu, card_actions::actions(model, cards));
}

void add_group_actions(QMenu& menu, const std::shared_ptr<AppModel>& model, const Grouping::Group& group) {
  add_sections(menu, card_actions::group_actions(*model, group));
}

void add_view_actions(QMenu& menu, const std::shared_ptr<AppModel>& model) {
  QMenu* sorting = menu.addMenu(q(phrases::text("sort.by")));
  sorting->setEnabled(sort_menu::enabled(*model));
  sort_menu_view::fill(*sorting, model);
  const std::weak_ptr<AppModel> weak = model;
  menu.addAction(q(shared_texts::split(model->rows().panes().size() > 1)), &menu, [weak] {
    if (const auto held = weak.lock()) pane_settings::split_panes(*held);
  });
}

}  // namespace quillex::app::card_menus
