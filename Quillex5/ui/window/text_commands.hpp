#pragma once

// Cut, Copy, Paste, Delete and Select All of a window's Edit menu, acting on the control with the focus as
// its own keys do: the text of a field, or every row of a list (Select All chooses every card). A control that
// takes a key itself (a field its Ctrl+C) keeps it; the command serves the menu and the controls that do not.
//
//   TextCommands text(window);
//   for (QAction* item : text.actions()) edit_menu->addAction(item);

#include <QObject>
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

 private:
  QWidget& window_;
  std::vector<QAction*> actions_;
};

}  // namespace quillex::app
