#pragma once

// The keys of a window's menu bar, so that a screen reader names the menu they open. Qt opens a menu chosen
// by its access key (Alt+F), by its letter once Alt alone reached the bar, or by Left and Right from the open
// menu beside it, with its first item current: it tells the bar's item, then that item a moment later, and a
// reader says the item alone, never which menu opened. Here these keys open the menu as the mouse and F10 do:
// the menu shown, the bar's item lit and current, none of the menu's items. Qt's menu takes the keys from
// there: Down enters it at its first item, Up at its last, Return and Space at its first; an item's access
// key runs it and Escape closes it.
//
//   new MenuBarKeys(*window.menuBar());

#include <QObject>

class QAction;
class QKeySequence;
class QMenuBar;

namespace quillex::app {

class MenuBarKeys final : public QObject {
 public:
  // Follows the bar's keys; a child of the bar.
  explicit MenuBarKeys(QMenuBar& bar);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The one menu of the bar, shown and enabled, whose access key is `keys`; none when two share it.
  QAction* menu_of(const QKeySequence& keys) const;
  // The menu beside the open one, `step` places on, round the bar as Qt goes.
  QAction* beside(QAction* open, int step) const;
  void open(QAction* entry);

  QMenuBar& bar_;
};

}  // namespace quillex::app
