#pragma once

// The sidebar: the all-cards row, the families, the lists in their folders and the trash, with each row's
// menu (new lists and folders, renaming, moving and deleting, icons) and the small dialogs those open.
// Folders and section headers are never chosen, only opened and closed; every change goes through the
// operations of the parts it is given.

#include <QAbstractItemModel>
#include <QDialog>
#include <QPointer>
#include <QTreeView>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/ui/browsing/icon_picker.hpp"
#include "Quillex5/ui/browsing/sidebar_parts.hpp"

class QMenu;
class QMimeData;

namespace quillex::app {

// The sidebar's tree, with a collection open: the all-cards row; the "Families" header over the families
// when there are two or more; the "Lists" header over the lists and folders as the folders nest them, then
// the trash.
class SidebarTree final : public QAbstractItemModel {
 public:
  enum class Kind { AllCards, Header, Family, List, Folder, Trash, ErasedFields };
  // The ids of the two section headers, which no folder id takes.
  static constexpr const char* families_header = "#families";
  static constexpr const char* lists_header = "#lists";

  explicit SidebarTree(SidebarParts parts);

  // The model's choice for an index; none for a folder, which is not a source.
  std::optional<SidebarItem> item(const QModelIndex& index) const;
  QModelIndex index_of(const SidebarItem& item) const;
  // The kind and id of a row.
  std::optional<std::pair<Kind, std::string>> row(const QModelIndex& index) const;
  QModelIndex folder_index(const std::string& id) const;
  // The row of a header or folder of that id.
  QModelIndex opening_index(Kind kind, const std::string& id) const;
  // The first row, at any depth, that shows that text.
  QModelIndex find(const QString& text) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Dragged cards dropped on a simple list join it; on the trash, unless it is shown, they are asked to go
  // there. Any other text is refused.
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
  QStringList mimeTypes() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

 private:
  // Whether the row takes dropped cards.
  bool takes_cards(const QModelIndex& index) const;
  struct Node {
    Kind kind;
    std::string id;
    std::string name;
    std::string symbol;
    std::optional<std::string> color;
    int parent = -1;
    int row = 0;
    std::vector<int> children;
  };
  void rebuild();
  void add_level(const std::optional<std::string>& folder, int parent, std::set<std::string>& placed);
  int add(Node node, int parent);
  const std::vector<int>& children_of(int node) const { return node < 0 ? roots_ : nodes_[node].children; }

  SidebarParts parts_;
  std::vector<Node> nodes_;
  std::vector<int> roots_;
  std::vector<Observers::Token> tokens_;
};

class SidebarView final : public QTreeView {
 public:
  explicit SidebarView(SidebarParts parts);

  SidebarTree* tree() const { return tree_; }
  // The menu of a row, or of the empty area for an invalid index, filled afresh.
  QMenu* menu_for(const QModelIndex& index);
  // The dialog open now (a folder's or a list's name, a deletion question), if any.
  QDialog* open_dialog() const { return dialog_; }
  // The icon picker of a family or a list, while it is open.
  IconPicker* icon_picker() const { return picker_; }

 protected:
  // A right click opens the row's menu without choosing the row: the window keeps showing what it showed.
  void mousePressEvent(QMouseEvent* event) override;
  // Up and Down pass over the section headers, which choose nothing; Left still reaches one to fold it.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  // The chosen row in the accent while the sidebar has the focus, muted while it does not.
  void initViewItemOption(QStyleOptionViewItem* option) const override;

 private:
  void follow_model();
  // The new-list, new-folder and appearance entries that close every menu; new lists go into `folder`.
  void add_menu_end(QMenu& menu, const std::optional<std::string>& folder);
  // "New card…" and "Add from the Web…", then a separator: the head of a family's, a list's and the
  // all-cards row's menu.
  void add_card_commands(QMenu& menu, const SidebarItem& row);
  void add_list_entries(QMenu& menu, const CardList& list);
  void add_folder_entries(QMenu& menu, const ListFolder& folder);
  // Emptying the trash, which asks first, or shows the empty trash.
  void add_trash_entries(QMenu& menu);
  void add_family_entries(QMenu& menu, const Family& family);
  // The all-cards row's menu: the card commands, the collection's export and site, its one family's
  // customising.
  void add_collection_entries(QMenu& menu);
  // Opens the icon picker beside the row; one picker at a time.
  void pick_icon(const QModelIndex& row, const std::optional<std::string>& icon,
                 const std::optional<std::string>& color, const std::string& default_symbol,
                 IconPicker::Choose choose);
  // A name dialog: `save` gets the name typed once it is confirmed.
  void ask_name(const std::string& title, const std::string& name, const std::string& confirm,
                std::function<void(const std::string&)> save);
  void ask_deletion(const std::string& title, const std::string& message, const std::string& confirm,
                    std::function<void()> erase);
  void show_dialog(QDialog* dialog);
  void close_dialog();

  SidebarParts parts_;
  SidebarTree* tree_ = nullptr;
  QMenu* menu_ = nullptr;
  QPointer<QDialog> dialog_;
  QPointer<IconPicker> picker_;
  std::set<std::string> collapsed_;
  bool selecting_ = false;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
