#pragma once

// One collection window over its own window model: the sidebar (families, lists in their folders and the
// trash), the search field, the card table and the status bar. The window only shows the model's state and
// hands the user's gestures to it; every rule lives in the model.

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/app_model.hpp"
#include "model/library.hpp"
#include "model/library_links.hpp"

class QLabel;
class QLineEdit;
class QTableView;
class QTreeView;

namespace quillex::app {

// The sidebar's tree: the families, then the lists and folders as the folders nest them, then the trash.
class SidebarTree final : public QAbstractItemModel {
 public:
  explicit SidebarTree(std::shared_ptr<AppModel> model);

  // The model's choice for an index; none for a folder, which is not a source.
  std::optional<AppModel::SidebarItem> item(const QModelIndex& index) const;
  QModelIndex index_of(const AppModel::SidebarItem& item) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  enum class Kind { Family, List, Folder, Trash };
  struct Node {
    Kind kind;
    std::string id;
    std::string name;
    int parent = -1;
    int row = 0;
    std::vector<int> children;
  };
  void rebuild();
  int add(Kind kind, std::string id, std::string name, int parent);
  const std::vector<int>& children_of(int node) const { return node < 0 ? roots_ : nodes_[node].children; }

  std::shared_ptr<AppModel> model_;
  std::vector<Node> nodes_;
  std::vector<int> roots_;
  std::vector<Observers::Token> tokens_;
};

// The card table's content: the model's rows under its table columns. A new generation of rows resets the
// table; a new version of the same rows redraws them.
class CardTable final : public QAbstractTableModel {
 public:
  explicit CardTable(std::shared_ptr<AppModel> model);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Sorts through the model, by the column's id.
  void sort(int column, Qt::SortOrder order) override;
  // The column of the model's sort and its direction; none when unsorted.
  std::optional<std::pair<int, Qt::SortOrder>> shown_sort() const;
  const std::string& card_at(int row) const { return rows_[row].id; }
  // The row of each card shown; the first row of an id wins.
  const std::map<std::string, int>& positions() const { return positions_; }

 private:
  void reset();
  void refresh();

  std::shared_ptr<AppModel> model_;
  std::vector<CardRow> rows_;
  std::map<std::string, int> positions_;
  std::vector<AppModel::Column> columns_;
  std::int64_t generation_ = -1;
  std::vector<Observers::Token> tokens_;
};

class CollectionWindow final : public QMainWindow {
 public:
  CollectionWindow(std::shared_ptr<Library> library, std::shared_ptr<AppLibrary> link, Scheduling scheduling,
                   std::optional<std::string> collection);
  ~CollectionWindow() override;

  const std::shared_ptr<AppModel>& model() const { return model_; }
  QTreeView* sidebar() const { return sidebar_; }
  QTableView* table() const { return table_; }
  QLineEdit* search_field() const { return search_; }
  QLabel* status_label() const { return status_; }

  // Opens what the window shows first: the demo collection asked for on an empty library, else the
  // window's own collection when no other window shows it, else the first collection no window shows.
  void open_initial_collection();

  // Asked when the last collection window is about to close: whether the application may quit. A window
  // that may not close stays open with its model, which goes on writing its queued changes.
  std::function<bool()> may_quit;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void follow_model();
  void show_title();
  void show_chosen_cards();

  std::shared_ptr<Library> library_;
  std::shared_ptr<AppModel> model_;
  std::shared_ptr<WindowLink> link_;
  std::optional<std::string> collection_;
  SidebarTree* tree_ = nullptr;
  CardTable* cards_ = nullptr;
  QTreeView* sidebar_ = nullptr;
  QTableView* table_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* status_ = nullptr;
  bool selecting_ = false;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
