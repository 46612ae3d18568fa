#pragma once

// Cut, Copy, Paste, Delete and Select All of a window's Edit menu, acting on the control with the focus as
// its own keys do: the text of a field, or every row of a list (Select All chooses every card). A control
// that takes a key itself (a field its Ctrl+C) keeps it; the command serves the menu and the controls that do
// not. The menu bar that takes the focus to open a menu by a key (Alt+E, F10) is not their control: they act
// on the one that had the focus before it, whose selection stays as a menu opened by the mouse leaves it.
//
//   TextCommands text(window);
//   for (QAction* item : text.actions()) edit_menu->addAction(item);

#include <QObject>
#include <QPointer>
#include <vector>

class QAction;
class QWidget;

namespace quillex::app {

class TextCommands final : public QObject {
 public:
  explicit TextCommands(QWidget& window);

  // In the menu's order: Cut, Copy, Paste, Delete, Select All.
  const std::vector<QAction*>& actions() const { return actions_; }
  // Enabled as the focused control allows, now.
  void refresh();

 protected:
  // A line loses its selection with the focus, unless the focus goes to a popup: the menu bar's counts as
  // one.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The control the commands act on: the window's focused one, or while its menu bar has the focus, the one
  // that had it before.
  QWidget* target();

  QWidget& window_;
  QPointer<QWidget> target_;
  std::vector<QAction*> actions_;
};

}  // namespace quillex::app
