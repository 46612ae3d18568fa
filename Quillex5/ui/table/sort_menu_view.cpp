// The sort menu's Qt actions over the table's sort entries.

#include "Quillex5/ui/table/sort_menu_view.hpp"

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app::sort_menu_view {

void fill(QMenu& menu, const ColumnCommands& columns) {
  menu.clear();
  for (const sort_menu::Entry& entry : columns.sort_entries()) {
    if (entry.kind == sort_menu::Entry::Kind::separator) {
      menu.addSeparator();
      continue;
    }
    // A column's label is the user's: it takes no access key.
    const bool named = entry.kind == sort_menu::Entry::Kind::column;
    QAction* action =
        menu.addAction(q(named ? phrases::as_menu_value(entry.title) : entry.title), &menu,
                       [columns = ColumnCommands(columns), entry]() mutable { columns.choose_sort(entry); });
    action->setCheckable(true);
    action->setChecked(entry.checked);
    action->setEnabled(entry.enabled);
  }
}

void follow(QMenu& menu, ColumnCommands columns) {
  QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu, columns] { fill(menu, columns); });
}

}  // namespace quillex::app::sort_menu_view
