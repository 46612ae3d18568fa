// The sort menu's Qt actions over the window model's entries.

#include "Quillex5/ui/table/sort_menu_view.hpp"

#include "Quillex5/model/table/sort_menu.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app::sort_menu_view {

void fill(QMenu& menu, const std::shared_ptr<AppModel>& model) {
  menu.clear();
  const std::weak_ptr<AppModel> weak = model;
  for (const sort_menu::Entry& entry : sort_menu::entries(*model)) {
    if (entry.kind == sort_menu::Entry::Kind::separator) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(q(entry.title), &menu, [weak, entry] {
      if (const auto held = weak.lock()) sort_menu::choose(*held, entry);
    });
    action->setCheckable(true);
    action->setChecked(entry.checked);
    action->setEnabled(entry.enabled);
  }
}

void follow(QMenu& menu, std::shared_ptr<AppModel> model) {
  QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu, model] { fill(menu, model); });
}

}  // namespace quillex::app::sort_menu_view
