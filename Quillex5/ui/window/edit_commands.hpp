#pragma once

// The Edit commands of a collection window: Undo and Redo named after the step they take back, Edit or Done
// on the chosen card, and New Card, which asks with a menu which family takes the card when several could.
// The window's menus place them; their keys work wherever they are placed.
//
//   auto* commands = new EditCommands(window, model);
//   edit_menu->addAction(commands->undo());

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "Quillex5/model/window/app_model.hpp"

class QAction;
class QMainWindow;
class QWidget;

namespace quillex::app {

class EditCommands final : public QObject {
 public:
  EditCommands(QMainWindow& window, std::shared_ptr<AppModel> model);

  QAction* undo() const { return undo_; }
  QAction* redo() const { return redo_; }
  QAction* edit() const { return edit_; }
  QAction* new_card() const { return new_card_; }

  // Titles and enabled states from the model as it is now.
  void refresh();
  // The item under which the choice of family opens while it is shown: the toolbar's New card.
  void set_family_anchor(QWidget* item) { anchor_ = item; }

 private:
  // Several families could take a new card: a menu asks which.
  void ask_new_card_family();

  QMainWindow& window_;
  std::shared_ptr<AppModel> model_;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  QAction* edit_ = nullptr;
  QAction* new_card_ = nullptr;
  QPointer<QWidget> anchor_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
