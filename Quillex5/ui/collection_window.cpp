// The collection window: sidebar, search field, card table and status bar over one window model.
#include "ui/collection_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "model/shared_texts.hpp"
#include "ui/card_area.hpp"

namespace quillex::app {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// A change in any of the four observed values rebuilds the whole tree inside a model reset, as
// node numbers from before no longer hold. The first filling needs no reset, since no view is
// attached yet.
SidebarTree::SidebarTree(std::shared_ptr<AppModel> model) : model_(std::move(model)) {
  const auto rebuild = [this] {
    beginResetModel();
    this->rebuild();
    endResetModel();
  };
  tokens_ = {model_->families.observe(rebuild), model_->lists.observe(rebuild),
             model_->folders.observe(rebuild), model_->open_collection_id.observe(rebuild)};
  this->rebuild();
}

// Appends a node and returns its place in nodes_, which is also the internal id of its model
// index. The parent must have been added before, with -1 meaning the top level. The row is the
// number of siblings so far: after two children, the next gets row 2.
int SidebarTree::add(Kind kind, std::string id, std::string name, int parent) {
  const int node = static_cast<int>(nodes_.size());
  std::vector<int>& siblings = parent < 0 ? roots_ : nodes_[parent].children;
  // siblings may point into nodes_, and push_back can move that storage. Its size is therefore
  // read while the node is being built, and the list is looked up afresh afterwards.
  nodes_.push_back(Node{kind, std::move(id), std::move(name), parent, static_cast<int>(siblings.size()), {}});
  (parent < 0 ? roots_ : nodes_[parent].children).push_back(node);
  return node;
}

// Fills the top level in a fixed order: families, folders, lists, then the trash. With no
// collection open the tree stays empty, without even a trash.
void SidebarTree::rebuild() {
  nodes_.clear();
  roots_.clear();
  if (!model_->open_collection_id()) return;
  for (const Family& family : model_->families()) add(Kind::Family, family.id, family.name, -1);

  // Folders nest by their parent's id; one whose parent is missing, or that would nest in itself, stays at
  // the top.
  std::vector<ListFolder> folders = model_->folders();
  std::ranges::stable_sort(folders, {}, &ListFolder::rank);
  std::map<std::string, int> placed;
  // These point into folders, which must not be changed or sorted again while they are in use.
  std::vector<const ListFolder*> waiting;
  for (const ListFolder& folder : folders) waiting.push_back(&folder);
  // Each pass places the folders whose parent already has a node, until a pass places none. If B
  // lies in A but is ranked before it, the first pass skips B and places A, and the second places
  // B beneath A.
  for (bool progress = true; progress && !waiting.empty();) {
    progress = false;
    std::erase_if(waiting, [&](const ListFolder* folder) {
      int parent = -1;
      if (folder->folder_id) {
        const auto found = placed.find(*folder->folder_id);
        if (found == placed.end()) return false;
        parent = found->second;
      }
      placed[folder->id] = add(Kind::Folder, folder->id, folder->name, parent);
      progress = true;
      return true;
    });
  }
  // What is left can never find a placed parent. Two folders that each name the other as parent,
  // for instance, both land at the top instead of looping for ever.
  for (const ListFolder* folder : waiting)
    placed[folder->id] = add(Kind::Folder, folder->id, folder->name, -1);

  std::vector<CardList> lists = model_->lists();
  std::ranges::stable_sort(lists, {}, &CardList::rank);
  for (const CardList& list : lists) {
    // A list with no folder, or with one that has no node, goes to the top level. All folders must
    // be placed before this loop runs.
    const auto folder = list.folder_id ? placed.find(*list.folder_id) : placed.end();
    add(Kind::List, list.id, list.name, folder == placed.end() ? -1 : folder->second);
  }
  add(Kind::Trash, "", shared_texts::trash(), -1);
}

// Turns a row into what the model can show. A folder only groups lists, so it gives none, and
// callers leave the model's selection alone.
std::optional<AppModel::SidebarItem> SidebarTree::item(const QModelIndex& index) const {
  if (!index.isValid()) return std::nullopt;
  const Node& node = nodes_[index.internalId()];
  switch (node.kind) {
    case Kind::Family:
      return AppModel::SidebarItem{AppModel::SidebarKind::Family, node.id};
    case Kind::List:
      return AppModel::SidebarItem{AppModel::SidebarKind::List, node.id};
    case Kind::Trash:
      return AppModel::SidebarItem{AppModel::SidebarKind::Trash, ""};
    case Kind::Folder:
      break;
  }
  return std::nullopt;
}

// Builds a trial index for each node and compares what item makes of it. Folders never match,
// because item gives none for them. An invalid index means that the wanted item is not in the
// tree.
QModelIndex SidebarTree::index_of(const AppModel::SidebarItem& wanted) const {
  for (std::size_t node = 0; node < nodes_.size(); ++node) {
    const QModelIndex at = createIndex(nodes_[node].row, 0, static_cast<quintptr>(node));
    if (item(at) == wanted) return at;
  }
  return {};
}

QModelIndex SidebarTree::index(int row, int column, const QModelIndex& parent) const {
  // An invalid parent is Qt's way to name the root, passed on as -1, as in add.
  const std::vector<int>& children =
      children_of(parent.isValid() ? static_cast<int>(parent.internalId()) : -1);
  if (column != 0 || row < 0 || row >= static_cast<int>(children.size())) return {};
  return createIndex(row, 0, static_cast<quintptr>(children[row]));
}

// The result must carry the parent's own row among its siblings, not the child's, or the view
// would not recognise it as the index it got from index().
QModelIndex SidebarTree::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const int parent = nodes_[child.internalId()].parent;
  if (parent < 0) return {};
  return createIndex(nodes_[parent].row, 0, static_cast<quintptr>(parent));
}

int SidebarTree::rowCount(const QModelIndex& parent) const {
  // By Qt's convention only the first column of a tree has children.
  if (parent.column() > 0) return 0;
  return static_cast<int>(children_of(parent.isValid() ? static_cast<int>(parent.internalId()) : -1).size());
}

int SidebarTree::columnCount(const QModelIndex&) const { return 1; }

QVariant SidebarTree::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  return q(nodes_[index.internalId()].name);
}

Qt::ItemFlags SidebarTree::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // A folder can be opened and closed but not selected.
  if (nodes_[index.internalId()].kind == Kind::Folder) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// A new generation or new columns reset the table, while a new version only refreshes it, which
// spares the view's selection and scroll position where it can.
CardTable::CardTable(std::shared_ptr<AppModel> model) : model_(std::move(model)) {
  tokens_ = {model_->rows_generation.observe([this] { reset(); }),
             model_->table_columns.observe([this] { reset(); }),
             model_->rows_version.observe([this] { refresh(); })};
  reset();
}

// The model sets new rows before it counts a new generation: rows of other cards reset the table at once, so
// that the view never reads past the rows it was told of.
void CardTable::refresh() {
  const std::vector<CardRow>& rows = model_->rows()();
  // The ids are compared in order: a, b, c turning into a, c, b counts as other rows. Only when
  // the same cards stand in the same places can their texts be swapped under the view.
  if (model_->rows_generation() != generation_ ||
      !std::ranges::equal(rows, rows_, {}, &CardRow::id, &CardRow::id))
    return reset();
  rows_ = rows;
  // Without rows or columns the last index would be at -1, so there is nothing to announce.
  if (!rows_.empty() && !columns_.empty())
    emit dataChanged(createIndex(0, 0),
                     createIndex(static_cast<int>(rows_.size()) - 1, static_cast<int>(columns_.size()) - 1));
}

// Takes rows, columns and generation together as one snapshot. data and the counts read only these
// copies, so the view's picture stays consistent until the next reset or refresh, whatever the
// model does in between.
void CardTable::reset() {
  beginResetModel();
  generation_ = model_->rows_generation();
  rows_ = model_->rows()();
  positions_.clear();
  for (std::size_t row = 0; row < rows_.size(); ++row)
    positions_.emplace(rows_[row].id, static_cast<int>(row));
  columns_ = model_->table_columns();
  endResetModel();
}

// A table's cells have no children, so any valid parent has no rows.
int CardTable::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CardTable::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant CardTable::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(rows_.size()) ||
      index.column() >= static_cast<int>(columns_.size()))
    return {};
  const CardRow& row = rows_[index.row()];
  // A shown column names its cell by index, which need not be its own place. If the second shown
  // column has index 3, it reads the row's fourth cell.
  const std::int64_t cell = columns_[index.column()].index;
  // A row with fewer cells than the column asks for shows a blank.
  if (cell < 0 || cell >= static_cast<std::int64_t>(row.cells.size())) return QString();
  return q(row.cells[cell]);
}

QVariant CardTable::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= static_cast<int>(columns_.size()))
    return QAbstractTableModel::headerData(section, orientation, role);
  return q(columns_[section].label);
}

// Moves no rows itself: it replaces the model's whole sort order with this one column, and the
// table changes when the model announces new rows.
void CardTable::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return;
  model_->set_sort_order({AppModel::SortComparator{columns_[column].id, order == Qt::AscendingOrder}});
}

// Only the first comparator counts for the header. None is returned when its column is not among
// those shown.
std::optional<std::pair<int, Qt::SortOrder>> CardTable::shown_sort() const {
  const auto& order = model_->sort_order()();
  if (order.empty()) return std::nullopt;
  const auto found = std::ranges::find(columns_, order.front().column, &AppModel::Column::id);
  if (found == columns_.end()) return std::nullopt;
  return std::pair{static_cast<int>(found - columns_.begin()),
                   order.front().forward ? Qt::AscendingOrder : Qt::DescendingOrder};
}

CollectionWindow::CollectionWindow(std::shared_ptr<Library> library, std::shared_ptr<AppLibrary> link,
                                   Scheduling scheduling, std::optional<std::string> collection)
    : library_(std::move(library)),
      model_(AppModel::make(std::move(link), std::move(scheduling))),
      link_(std::make_shared<WindowLink>(model_)),
      collection_(std::move(collection)) {
  // Closing destroys the window, so it must be created with new and not be used after it has
  // closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(900, 560);

  tree_ = new SidebarTree(model_);
  sidebar_ = new QTreeView;
  sidebar_->setModel(tree_);
  sidebar_->setHeaderHidden(true);
  sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
  sidebar_->setMinimumWidth(200);
  // setModel does not take ownership; the view as parent deletes the tree along with itself. The
  // same goes for the card table below.
  tree_->setParent(sidebar_);

  cards_ = new CardTable(model_);
  table_ = new QTableView;
  table_->setModel(cards_);
  cards_->setParent(table_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setAlternatingRowColors(true);
  // Qt's own sorting would act on header clicks too. The window handles them in follow_model,
  // where the direction follows from the model's order.
  table_->setSortingEnabled(false);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setSectionsMovable(true);
  table_->horizontalHeader()->setSectionsClickable(true);
  table_->horizontalHeader()->setSortIndicatorShown(true);
  table_->setMinimumWidth(360);

  search_ = new QLineEdit;
  search_->setPlaceholderText(q(shared_texts::search()));
  search_->setClearButtonEnabled(true);

  auto* cards = new QWidget;
  auto* column = new QVBoxLayout(cards);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(search_);
  column->addWidget(table_);

  auto* split = new QSplitter;
  split->addWidget(sidebar_);
  split->addWidget(new CardArea(*this, model_, library_->defaults(), cards));
  split->setStretchFactor(1, 1);
  setCentralWidget(split);

  status_ = new QLabel;
  statusBar()->addWidget(status_, 1);

  // Comes after the views have their models, because their selection models exist only from
  // setModel on and are connected here.
  follow_model();
  library_->register_window(link_);
  show_title();
}

CollectionWindow::~CollectionWindow() = default;

// Ties the widgets and the model together in both directions. selecting_ is set while the window
// itself changes a selection, so that the views' signals do not send the model's own choice back
// to it.
void CollectionWindow::follow_model() {
  connect(sidebar_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (selecting_) return;
            // Landing on a folder, or on nothing, keeps the model's present selection.
            if (const auto item = tree_->item(current)) model_->set_sidebar_selection(*item);
          });
  const auto show_selection = [this] {
    const auto& chosen = model_->sidebar_selection()();
    const QModelIndex at = chosen ? tree_->index_of(*chosen) : QModelIndex();
    selecting_ = true;
    sidebar_->setCurrentIndex(at);
    selecting_ = false;
  };
  // A reset drops the view's current item, so it is set again from the model, or cleared if the
  // item is gone.
  connect(tree_, &QAbstractItemModel::modelReset, this, show_selection);

  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    const auto shown = cards_->shown_sort();
    // Only a column already sorted upwards is reversed: repeated clicks on one column go up, down,
    // up, and a click on another column starts upwards.
    const bool reverse = shown && shown->first == section && shown->second == Qt::AscendingOrder;
    cards_->sort(section, reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
  });
  const auto show_sort = [this] {
    const auto shown = cards_->shown_sort();
    // Section -1 shows no indicator at all.
    table_->horizontalHeader()->setSortIndicator(shown ? shown->first : -1,
                                                 shown ? shown->second : Qt::AscendingOrder);
  };
  // After a reset the sorted column may stand elsewhere or be gone, and the view's selection is
  // lost, so both are shown anew.
  connect(cards_, &QAbstractItemModel::modelReset, this, show_sort);
  connect(cards_, &QAbstractItemModel::modelReset, this, [this] { show_chosen_cards(); });
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (selecting_) return;
    std::set<std::string> chosen;
    for (const QModelIndex& row : table_->selectionModel()->selectedRows())
      chosen.insert(cards_->card_at(row.row()));
    model_->set_selected_cards(std::move(chosen));
  });

  connect(search_, &QLineEdit::textChanged, this,
          [this](const QString& text) { model_->set_search(text.toStdString()); });

  tokens_ = {
      model_->sidebar_selection().observe(show_selection),
      model_->sort_order().observe(show_sort),
      model_->selected_cards().observe([this] { show_chosen_cards(); }),
      model_->search().observe([this] {
        const QString text = q(model_->search()());
        // Writing an equal text back would move the cursor to the end while the user types.
        if (search_->text() != text) search_->setText(text);
      }),
      model_->status.observe([this] { status_->setText(q(model_->status())); }),
      model_->search_requests.observe([this] { search_->setFocus(); }),
      model_->open_collection_id.observe([this] {
        // The last opened collection is remembered even after it closes, for
        // open_initial_collection to pass on.
        if (model_->open_collection_id()) collection_ = model_->open_collection_id();
        show_title();
      }),
      library_->collections.observe([this] {
        show_title();
        // A changed list of collections gives another chance to open one, but not while one is
        // open or the model is busy.
        if (!model_->open_collection_id() && !model_->busy()) open_initial_collection();
      }),
  };
  // The model is shared and may outlive the window, so the callback holds a guarded pointer and
  // does nothing once the window is gone.
  model_->bring_to_front = [window = QPointer<CollectionWindow>(this)] {
    if (!window) return;
    window->show();
    window->raise();
    window->activateWindow();
  };
}

// Shows the model's chosen cards as whole rows in place of the old selection. Chosen cards without
// a row in the table are passed over, and selecting_ keeps that smaller selection from being
// written back, so they stay chosen in the model.
void CollectionWindow::show_chosen_cards() {
  QItemSelection rows;
  for (const std::string& card : model_->selected_cards()())
    if (const auto found = cards_->positions().find(card); found != cards_->positions().end())
      rows.select(cards_->index(found->second, 0), cards_->index(found->second, cards_->columnCount() - 1));
  selecting_ = true;
  table_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
  selecting_ = false;
}

void CollectionWindow::show_title() {
  const auto entry = model_->collection_entry();
  setWindowTitle(q(entry ? entry->name : shared_texts::app_name()));
}

void CollectionWindow::open_initial_collection() {
  // The full qualification is needed: the bare name would find this method and not the free
  // function.
  quillex::app::open_initial_collection(*library_, model_, collection_);
}

void CollectionWindow::closeEvent(QCloseEvent* event) {
  // Counts the other visible collection windows, so that only the last one asks may_quit. With one
  // more open, this window closes without the question.
  const auto others = std::ranges::count_if(QApplication::topLevelWidgets(), [this](QWidget* widget) {
    return widget != this && widget->isVisible() && dynamic_cast<CollectionWindow*>(widget);
  });
  // A refusal returns before the collection is closed, so the window stays open and usable. An
  // unset may_quit counts as consent.
  if (others == 0 && may_quit && !may_quit()) return event->ignore();
  model_->close_collection();
  QMainWindow::closeEvent(event);
}

}  // namespace quillex::app
