#pragma once

// The menu bar of a collection window: File, Edit, View, Collection and Help, with the usual Linux keys
// (Ctrl where another system has Command). Each menu is made by a function of its own, and a later command
// joins its menu's function. Titles and enabled states are computed from the window's model when a menu is
// about to show and whenever the model changes, so that a key works exactly when its item is enabled.
// The bar's keys open a menu with none of its items current, so that a screen reader names it (MenuBarKeys).
//
//   auto* menus = new WindowMenus(window, model, library, link, *edit_commands);
//   menus->quit = [] { ... };

#include <QDesktopServices>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Quillex5/model/library/library.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "Quillex5/ui/maker_pages.hpp"

class QAction;
class QMainWindow;
class QMenu;

namespace quillex::app {

class EditCommands;
class ExchangeCommands;

class WindowMenus final : public QObject {
 public:
  // The card commands are placed in the Edit menu, New Card in the Collection menu.
  WindowMenus(QMainWindow& window, std::shared_ptr<AppModel> model, std::shared_ptr<Library> library,
              std::shared_ptr<LibraryWindow> link, EditCommands& commands);

  // An item by its object name ("newCollection", "newWindow", "search", "quit" …), or a menu by the key of
  // its title ("menu.file" …).
  QAction* action(const char* name) const;
  QMenu* menu(const char* title_key) const;
  // The "Collections" submenu, filled afresh.
  QMenu* collections_menu();

  // What Quit does: the application's quit decision. Closes every window when unset.
  std::function<void()> quit;
  // How the guide's page opens: the user's browser.
  OpenUrl open_url = &QDesktopServices::openUrl;
  // The window's exchange sheets, which the import and export commands open.
  void set_exchange(ExchangeCommands* sheets) { exchange_ = sheets; }

  // Whether the window's sidebar stands, and its fold or unfold at the user's command: the window's own,
  // which the View menu's sidebar item reads and calls.
  std::function<bool()> sidebar_shown;
  std::function<void()> toggle_sidebar;

  // Titles and enabled states from the model as it is now.
  void refresh();

 private:
  QMenu* find_or_add(const char* title_key);
  QAction* add(QMenu& menu, const char* name, const std::string& text, std::function<void()> act);
  void add_file_menu();
  void add_edit_menu(EditCommands& commands);
  void add_view_menu();
  void add_collection_menu(QAction* new_card);
  void add_help_menu();
  void fill_collections(QMenu& menu);

  QMainWindow& window_;
  std::shared_ptr<AppModel> model_;
  std::shared_ptr<Library> library_;
  std::shared_ptr<LibraryWindow> link_;
  // The menus by the key of their title.
  std::map<std::string, QMenu*> menus_;
  // A child of the window, which may delete it first: a change told while the window closes finds it gone.
  QPointer<QAction> new_card_;
  ExchangeCommands* exchange_ = nullptr;
  QMenu* collections_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
