#pragma once

// What frames the sidebar's list: above it the collection picker, a pull-down button titled with the
// window's collection whose menu, built afresh at each opening, switches collections, opens one in a new
// window, creates, imports, exports and manages collections; below it the footer with the plus menu (new
// family, new list, new folder, new collection), the busy indicator and the layout builder's button.

#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Quillex5/model/account/cloud_sync.hpp"
#include "Quillex5/model/library/library.hpp"
#include "Quillex5/ui/browsing/sidebar_parts.hpp"

class QMenu;
class QProgressBar;

namespace quillex::app {

// Adds one checkable item per listed collection (on for the window's `open` one; with its card count when
// `counts`), each showing its collection through the library; then, when two or more are listed and some
// collection is shown by no window, a separator and the submenu that opens one in a new window. Answers
// whether it added that submenu.
bool add_collection_items(QMenu& menu, Library& library, const OpenCollection& open,
                          const std::shared_ptr<LibraryWindow>& link, bool counts);

class CollectionPicker final : public QToolButton {
 public:
  CollectionPicker(SidebarParts parts, std::shared_ptr<Library> library, std::shared_ptr<LibraryWindow> link);
  // The menu, filled as it is before it opens.
  QMenu* filled_menu();

 private:
  void show_title();
  void fill(QMenu& menu);
  void add_exchange_items(QMenu& menu, ExchangeCommands& exchange);

  SidebarParts parts_;
  std::shared_ptr<Library> library_;
  std::shared_ptr<LibraryWindow> link_;
  std::vector<Observers::Token> tokens_;
};

class SidebarFooter final : public QWidget {
 public:
  // `sidebar_menu` gives the sidebar's menu of its empty area, whose new-list and new-folder entries (those
  // before its first separator) the plus menu offers too.
  SidebarFooter(SidebarParts parts, std::function<QMenu*()> sidebar_menu);
  QMenu* plus_menu() const { return plus_; }
  QProgressBar* busy() const { return busy_; }
  // The account button, shown once given the account object and what it opens (the account settings).
  void set_account(std::shared_ptr<const CloudSync> cloud, std::function<void()> open);
  QToolButton* account_button() const { return account_; }
  bool account_attention() const;

 private:
  void refresh();

  void fill_plus();

  SidebarParts parts_;
  std::function<QMenu*()> sidebar_menu_;
  QMenu* plus_ = nullptr;
  QProgressBar* busy_ = nullptr;
  QToolButton* build_ = nullptr;
  QToolButton* account_ = nullptr;
  QWidget* attention_ = nullptr;
  std::shared_ptr<const CloudSync> cloud_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
