// The sidebar's tree, its rows' menus and the name and deletion dialogs they open.
#include "Quillex5/ui/browsing/sidebar_view.hpp"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "Quillex5/model/browsing/card_drag.hpp"
#include "Quillex5/model/browsing/icon_choices.hpp"
#include "Quillex5/model/browsing/list_icons.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/browsing/icon_picker.hpp"
#include "Quillex5/ui/browsing/list_editor.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/name_dialog.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/questions.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/selection_focus.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::app {
namespace {

using model::lists::ListKind;

}  // namespace

// Each observed change rebuilds the whole tree between beginResetModel and endResetModel, so
// attached views drop their old indexes, whose internal ids point into the replaced nodes_. The
// first filling at the end needs no reset, as no view has the model yet.
SidebarTree::SidebarTree(SidebarParts parts) : parts_(std::move(parts)) {
  const auto rebuild = [this] {
    beginResetModel();
    this->rebuild();
    endResetModel();
  };
  tokens_ = {
      parts_.collection.observe([rebuild](CollectionChanges changed) {
        // Opening another collection, or a change to its families or lists, alters the rows. Other
        // collection changes leave the tree standing, so they cost no reset.
        if (changed.any({CollectionChange::Opened, CollectionChange::Families, CollectionChange::Lists}))
          rebuild();
      }),
      parts_.builder.fields().observe([rebuild](Changes<BuildFieldsChange> changed) {
        // The row of erased fields comes, goes and shows its number with this change.
        if (changed.has(BuildFieldsChange::Erased)) rebuild();
      })};
  this->rebuild();
}

// Appends the node and answers its place in nodes_, which later serves as the internal id of its
// model index. The parent, -1 for a root, must have been added already. With one family, all cards
// become node 0 (row 0), the lists header node 1 (row 1), and the first list node 2 with row 0 and
// parent 1.
int SidebarTree::add(Node node, int parent) {
  const int at = static_cast<int>(nodes_.size());
  node.parent = parent;
  // The row is the number of siblings so far, so it must be taken before this node joins them
  // below.
  node.row = static_cast<int>(children_of(parent).size());
  nodes_.push_back(std::move(node));
  (parent < 0 ? roots_ : nodes_[parent].children).push_back(at);
  return at;
}

// One level of lists and folders in the model's order; a folder met twice (a loop of parents) is left out.
void SidebarTree::add_level(const std::optional<std::string>& folder, int parent,
                            std::set<std::string>& placed) {
  for (const SidebarEntry& entry : parts_.collection.sidebar_entries(folder)) {
    if (const ListFolder* nested = entry.folder()) {
      // Marking the folder before descending is what ends the recursion: with A holding B and B
      // holding A, the second meeting with A is skipped here.
      if (!placed.insert(nested->id).second) continue;
      const int node = add(Node{Kind::Folder, nested->id, nested->name, "folder", std::nullopt}, parent);
      // The nested entries go in straight after their folder, before its next sibling, so nodes_
      // stays in the order of a fully opened tree.
      add_level(nested->id, node, placed);
    } else if (const CardList* list = entry.list()) {
      add(Node{Kind::List, list->id, list->name, list_icons::symbol_name(*list), list->color}, parent);
    }
  }
}

// Refills nodes_ and roots_ from the collection and the builder. Once a view is attached it must
// run inside a model reset, since earlier indexes no longer fit the nodes afterwards.
void SidebarTree::rebuild() {
  nodes_.clear();
  roots_.clear();
  const OpenCollection& collection = parts_.collection;
  // Without an open collection the tree stays empty, with neither headers nor trash.
  if (!collection.id()) return;
  // This row carries the collection's own id, which item() hands on when the row is chosen.
  add(Node{Kind::AllCards, *collection.id(), shared_texts::all_cards(), "tray.full", std::nullopt}, -1);
  // One family needs no section: all cards are its cards.
  if (collection.families().size() >= 2) {
    // The header's place is kept in a local because the families are added as its children. Its id
    // is a constant rather than its translated title, so the view can find and reopen it after a
    // reset.
    const int families =
        add(Node{Kind::Header, families_header, phrases::text("sidebar.families"), "", {}}, -1);
    for (const Family& family : collection.families())
      add(Node{Kind::Family, family.id, family.name, list_icons::symbol_name(family), family.color},
          families);
  }
  // The lists header is there even when the collection has no lists, because the trash stands
  // under it.
  const int lists = add(Node{Kind::Header, lists_header, phrases::text("sidebar.lists"), "", {}}, -1);
  std::set<std::string> placed;
  add_level(std::nullopt, lists, placed);
  // The trash follows the whole level of lists and folders, so it comes after them under the
  // header.
  add(Node{Kind::Trash, "", shared_texts::trash(), "trash", std::nullopt}, lists);
  // The erased fields stand under the trash while there are some, with their number.
  if (const auto erased = parts_.builder.fields().erased_fields().size(); erased > 0)
    add(Node{Kind::ErasedFields, "", phrases::text("erased.title") + "  " + std::to_string(erased),
             "text.badge.xmark", std::nullopt},
        lists);
}

// Answers copies of the kind and id, for headers and folders too, which item() leaves out. The
// index must come from the present filling of nodes_, as its internal id is used directly as a
// position.
std::optional<std::pair<SidebarTree::Kind, std::string>> SidebarTree::row(const QModelIndex& index) const {
  if (!index.isValid()) return std::nullopt;
  const Node& node = nodes_[index.internalId()];
  return std::pair{node.kind, node.id};
}

// Turns a row into what the window can show. Folders and headers give nothing, which is why they
// can neither be chosen nor take cards.
std::optional<SidebarItem> SidebarTree::item(const QModelIndex& index) const {
  const auto shown = row(index);
  if (!shown) return std::nullopt;
  switch (shown->first) {
    case Kind::Family:
      return SidebarItem{SidebarKind::Family, shown->second};
    case Kind::List:
      return SidebarItem{SidebarKind::List, shown->second};
    case Kind::Trash:
      return SidebarItem{SidebarKind::Trash, ""};
    case Kind::ErasedFields:
      return SidebarItem{SidebarKind::ErasedFields, ""};
    case Kind::AllCards:
      return SidebarItem{SidebarKind::Collection, shown->second};
    case Kind::Folder:
    case Kind::Header:
      break;
  }
  return std::nullopt;
}

// The reverse of item(), found by walking the nodes and comparing. The answer is an invalid index
// when no row stands for the item, for example a family while the collection has just one and the
// families section is left out.
QModelIndex SidebarTree::index_of(const SidebarItem& wanted) const {
  for (std::size_t node = 0; node < nodes_.size(); ++node) {
    const QModelIndex at = createIndex(nodes_[node].row, 0, static_cast<quintptr>(node));
    if (item(at) == wanted) return at;
  }
  return {};
}

// Folders have no SidebarItem, so index_of() cannot find them; they are looked up by kind and id
// instead.
QModelIndex SidebarTree::folder_index(const std::string& id) const { return opening_index(Kind::Folder, id); }

// Finds a row by kind and id together, which also reaches the rows that open and close: headers
// and folders.
QModelIndex SidebarTree::opening_index(Kind kind, const std::string& id) const {
  for (std::size_t node = 0; node < nodes_.size(); ++node)
    if (nodes_[node].kind == kind && nodes_[node].id == id)
      return createIndex(nodes_[node].row, 0, static_cast<quintptr>(node));
  return {};
}

// Answers the first row with exactly this text in the order of nodes_. If a family and a list
// share a name, the family is found, as families are added earlier.
QModelIndex SidebarTree::find(const QString& text) const {
  for (std::size_t node = 0; node < nodes_.size(); ++node)
    if (q(nodes_[node].name) == text) return createIndex(nodes_[node].row, 0, static_cast<quintptr>(node));
  return {};
}

// An invalid parent means the roots. The internal id stored here is the node's place in nodes_,
// not its row, and the other methods depend on that.
QModelIndex SidebarTree::index(int row, int column, const QModelIndex& parent) const {
  const std::vector<int>& children =
      children_of(parent.isValid() ? static_cast<int>(parent.internalId()) : -1);
  // A position outside the one column or past the last child gives an invalid index rather than
  // reaching into the vector.
  if (column != 0 || row < 0 || row >= static_cast<int>(children.size())) return {};
  return createIndex(row, 0, static_cast<quintptr>(children[row]));
}

// The index made for the parent must carry the parent's own row among its siblings, or the views
// would take it for another index. For a list directly under the lists header in a collection with
// one family, that is row 1, node 1.
QModelIndex SidebarTree::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const int parent = nodes_[child.internalId()].parent;
  if (parent < 0) return {};
  return createIndex(nodes_[parent].row, 0, static_cast<quintptr>(parent));
}

int SidebarTree::rowCount(const QModelIndex& parent) const {
  // By Qt's convention just the first column has children.
  if (parent.column() > 0) return 0;
  return static_cast<int>(children_of(parent.isValid() ? static_cast<int>(parent.internalId()) : -1).size());
}

int SidebarTree::columnCount(const QModelIndex&) const { return 1; }

// The name is given for any kind of row. Headers then get their own font and colour, and the other
// rows an icon.
QVariant SidebarTree::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const Node& node = nodes_[index.internalId()];
  if (role == Qt::DisplayRole) return q(node.name);
  if (node.kind == Kind::Header) {
    if (role == Qt::FontRole) {
      QFont font;
      // A header is set smaller than the default font: 10 points become 8.5.
      font.setPointSizeF(font.pointSizeF() * 0.85);
      font.setWeight(QFont::DemiBold);
      return font;
    }
    if (role == Qt::ForegroundRole) return QPalette().color(QPalette::PlaceholderText);
    // Leaving here keeps headers without an icon, as the code below would otherwise draw one from
    // the node's symbol.
    return {};
  }
  if (role == Qt::DecorationRole) {
    // The colour a user gave a list marks it: a deep one (indigo) is lightened on a dark sidebar, a pale one
    // (yellow) darkened on a light one, until seen.
    const QPalette palette;
    // A colour that is not valid skips the contrast adjustment and goes to the icon as it is.
    QColor tint = icons::color_of(node.color);
    if (tint.isValid())
      tint =
          readable_signal(tint, palette.color(QPalette::Base), palette.color(QPalette::Text), kVisibleMark);
    return icons::icon(node.symbol, tint);
  }
  return {};
}

// Folders and headers are enabled, so they can be opened and closed, but not selectable.
// moveCursor() relies on that missing flag to step over them. A row accepts drops just when the
// sidebar's commands take cards for its item.
Qt::ItemFlags SidebarTree::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  const Kind kind = nodes_[index.internalId()].kind;
  if (kind == Kind::Folder || kind == Kind::Header) return Qt::ItemIsEnabled;
  const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  return takes_cards(index) ? flags | Qt::ItemIsDropEnabled : flags;
}

// The item is checked first, so a folder, a header or the empty area answers false without asking
// the commands.
bool SidebarTree::takes_cards(const QModelIndex& index) const {
  const auto shown = item(index);
  return shown && parts_.commands.takes_cards(*shown);
}

// Cards are dragged as plain text, so text from elsewhere has this type too; canDropMimeData()
// tells them apart by the card ids in it.
QStringList SidebarTree::mimeTypes() const { return {QStringLiteral("text/plain")}; }

// Qt gives row -1 for a drop onto an item and a real row for one between items. Between two lists
// the row might be 2, which is refused: cards go into a row, not beside it. Text without a card id
// is refused as well.
bool SidebarTree::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                  const QModelIndex& parent) const {
  return data && row < 0 && takes_cards(parent) && !card_drag::card_ids({data->text().toStdString()}).empty();
}

bool SidebarTree::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                               const QModelIndex& parent) {
  // Asked again at the drop itself. Passing it also means item(parent) has a value, which the next
  // line dereferences.
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  return parts_.commands.drop_cards(*item(parent), data->text().toStdString());
}

// The model is set before follow_model(), because setModel() creates the selection model that
// follow_model() connects to. The tree is built from parts_, as the parameter has been moved from
// by then.
SidebarView::SidebarView(SidebarParts parts) : parts_(std::move(parts)) {
  tree_ = new SidebarTree(parts_);
  tree_->setParent(this);
  setModel(tree_);
  setAccessibleName(q(phrases::text("sidebar.name")));
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setMinimumWidth(200);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(true);
  accessible_roles::folding(*this);
  follow_model();
}

// A right press is swallowed before QTreeView sees it, since it would make the row under the
// pointer current and so choose it in the window. The context menu comes through its own signal
// and still opens for that row.
void SidebarView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QTreeView::mousePressEvent(event);
}

void SidebarView::initViewItemOption(QStyleOptionViewItem* option) const {
  QTreeView::initViewItemOption(option);
  selection_focus::show(*option, hasFocus());
}

// Arrow up and down must land on a selectable row, so folders are stepped over as well as headers.
// Down from all cards first reaches a header, then goes on to the first family or list below it.
// Other moves are left as Qt made them.
QModelIndex SidebarView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  QModelIndex to = QTreeView::moveCursor(action, modifiers);
  if (action != MoveUp && action != MoveDown) return to;
  const QModelIndex from = currentIndex();
  // Each step over a header is one more step the same way; at the end of the tree the cursor stays.
  for (QModelIndex at = to; at.isValid() && !(at.flags() & Qt::ItemIsSelectable);) {
    const QModelIndex next = action == MoveDown ? indexBelow(at) : indexAbove(at);
    // Nothing further that way: the cursor goes back to where it started instead of resting on a
    // header or folder.
    if (!next.isValid()) return from;
    at = next;
    to = at;
  }
  return to;
}

// Ties the view to the model both ways: a row made current is chosen through the commands, and a
// selection changed elsewhere is shown in the tree. It also keeps the open and closed rows through
// resets and opens the menus.
void SidebarView::follow_model() {
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    // The row was set by show_selection, not by the user, so choosing it again would send the
    // window's own selection back to it.
    if (selecting_) return;
    if (const auto item = tree_->item(current)) parts_.commands.choose(*item);
  });
  const auto show_selection = [this] {
    const auto& chosen = parts_.rows.sidebar_selection();
    // With nothing chosen, or no row for the choice, the invalid index clears the current row.
    const QModelIndex at = chosen ? tree_->index_of(*chosen) : QModelIndex();
    // The flag must be up before setCurrentIndex(), which emits currentChanged at once.
    selecting_ = true;
    setCurrentIndex(at);
    selecting_ = false;
  };
  // Folders stay open or closed as the user left them, through every new reading of the lists.
  connect(tree_, &QAbstractItemModel::modelReset, this, [this, show_selection] {
    {
      // Opened again as they were, which no screen reader is told of.
      const QSignalBlocker quiet(this);
      // QTreeView forgets its expanded rows in a reset. Its own handler was connected by
      // setModel() and so has run before this one, and the rows can be opened again here. As
      // collapsed_ holds just what was closed, a folder seen for the first time comes up open.
      for (const char* header : {SidebarTree::families_header, SidebarTree::lists_header})
        if (!collapsed_.contains(header))
          if (const QModelIndex at = tree_->opening_index(SidebarTree::Kind::Header, header); at.isValid())
            expand(at);
      for (const ListFolder& folder : parts_.collection.folders())
        if (!collapsed_.contains(folder.id))
          if (const QModelIndex at = tree_->folder_index(folder.id); at.isValid()) expand(at);
    }
    // The reset also lost the current row, so it is set anew, now that the folders are open and
    // with the signal blocker gone.
    show_selection();
  });
  // Closed rows are remembered by id, as indexes do not outlive a reset.
  connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& at) {
    if (const auto shown = tree_->row(at)) collapsed_.insert(shown->second);
  });
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& at) {
    if (const auto shown = tree_->row(at)) collapsed_.erase(shown->second);
  });
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { menu_for(indexAt(at))->popup(viewport()->mapToGlobal(at)); });
  tokens_ = {parts_.rows.observe([show_selection](RowsChanges changed) {
               if (changed.has(RowsChange::Selection)) show_selection();
             }),
             // A dialog about the lists of one collection closes when the window shows another.
             parts_.collection.observe([this](CollectionChanges changed) {
               if (changed.has(CollectionChange::Opened)) close_dialog();
             })};
  // A window may be made over a model that already chose what it shows.
  show_selection();
}

// One menu is kept and refilled at each call, so what an earlier call added is gone. Folders,
// lists and families are looked up afresh by the row's id. The empty area, a header, the erased
// fields, or a row whose entry can no longer be found get just the common end of the menu.
QMenu* SidebarView::menu_for(const QModelIndex& index) {
  if (!menu_) menu_ = new QMenu(this);
  menu_->clear();
  const auto shown = tree_->row(index);
  const OpenCollection& collection = parts_.collection;
  const auto folder = std::ranges::find(collection.folders(), shown ? shown->second : "", &ListFolder::id);
  const auto list = shown ? collection.list(shown->second) : std::nullopt;
  if (shown && shown->first == SidebarTree::Kind::Folder && folder != collection.folders().end())
    add_folder_entries(*menu_, *folder);
  else if (shown && shown->first == SidebarTree::Kind::List && list)
    add_list_entries(*menu_, *list);
  else if (shown && shown->first == SidebarTree::Kind::Trash)
    add_trash_entries(*menu_);
  else if (shown && shown->first == SidebarTree::Kind::AllCards)
    add_collection_entries(*menu_);
  else if (const auto family =
               std::ranges::find(collection.families(), shown ? shown->second : "", &Family::id);
           shown && shown->first == SidebarTree::Kind::Family && family != collection.families().end())
    add_family_entries(*menu_, *family);
  else
    add_menu_end(*menu_, std::nullopt);
  return menu_;
}

// A new card, or cards from the web, in the row's family, list or collection, which the window shows first.
void SidebarView::add_card_commands(QMenu& menu, const SidebarItem& row) {
  QAction* card = menu.addAction(q(shared_texts::new_card() + "\u2026"));
  card->setObjectName("rowNewCard");
  card->setEnabled(parts_.asks.can_new_card());
  // The row is captured by value, because the action runs long after this call has returned.
  connect(card, &QAction::triggered, this, [this, row] { parts_.asks.ask(SidebarAsk::NewCard, row); });
  QAction* web = menu.addAction(q(phrases::text("web.menu")));
  web->setObjectName("rowAddFromWeb");
  web->setEnabled(parts_.asks.can_add_from_web());
  connect(web, &QAction::triggered, this, [this, row] { parts_.asks.ask(SidebarAsk::WebAdd, row); });
  menu.addSeparator();
}

// A family's row: its card commands, customising its cards with the layout builder, renaming it (the
// window's rename dialog), its icon, and a new family, then what every menu ends with.
void SidebarView::add_family_entries(QMenu& menu, const Family& family) {
  add_card_commands(menu, {SidebarKind::Family, family.id});
  QAction* customize = menu.addAction(q(shared_texts::customize_item(family)));
  // Disabled while the layout builder's sheet is already shown.
  customize->setEnabled(!parts_.sheets.shown(Sheet::Building));
  connect(customize, &QAction::triggered, this,
          [this, id = family.id] { parts_.builder.start_building(id); });
  connect(menu.addAction(q(phrases::text("common.renameEllipsis"))), &QAction::triggered, this,
          [this, family] { parts_.renaming.ask(family); });
  connect(menu.addAction(q(phrases::text("common.changeIcon"))), &QAction::triggered, this, [this, family] {
    // The family is read again at each choice: the picker stays open over several.
    pick_icon(tree_->index_of({SidebarKind::Family, family.id}), family.icon, family.color,
              icon_choices::default_symbol(family),
              [this, id = family.id](const std::optional<std::string>& icon,
                                     const std::optional<std::string>& color) {
                const auto& families = parts_.collection.families();
                // If the family is gone by the time an icon is chosen, the choice changes nothing.
                if (const auto now = std::ranges::find(families, id, &Family::id); now != families.end())
                  parts_.lists.set_family_appearance(*now, icon, color);
              });
  });
  menu.addSeparator();
  connect(menu.addAction(q(phrases::text("family.newEllipsis"))), &QAction::triggered, this,
          [this] { parts_.sheets.show(Sheet::CreatingFamily, true); });
  add_menu_end(menu, std::nullopt);
}

// The menu of the all cards row, which stands for the whole collection: its card commands, its
// export and its site.
void SidebarView::add_collection_entries(QMenu& menu) {
  if (const auto& open = parts_.collection.id()) add_card_commands(menu, {SidebarKind::Collection, *open});
  const auto entry = parts_.commands.collection_entry();
  QAction* exported = menu.addAction(q(phrases::archive_export(
      phrases::as_menu_value(entry ? entry->name : ""), bridge::archiveConstants().extension)));
  exported->setObjectName("exportArchive");
  // A window without exchange screens still shows the entry, but disabled.
  exported->setEnabled(parts_.exchange != nullptr);
  connect(exported, &QAction::triggered, this, [this] {
    if (parts_.exchange) parts_.exchange->choose_export_file();
  });
  connect(menu.addAction(q(phrases::text("publish.menu"))), &QAction::triggered, this,
          [this] { parts_.sheets.show(Sheet::EditingSite, true); });
  menu.addSeparator();
  // A single family has no row of its own in the tree, so its customising is offered here. With
  // two or more, each family's row has it.
  if (const auto& families = parts_.collection.families(); families.size() == 1) {
    QAction* customize = menu.addAction(q(shared_texts::customize_item(families.front())));
    customize->setEnabled(!parts_.sheets.shown(Sheet::Building));
    connect(customize, &QAction::triggered, this,
            [this, id = families.front().id] { parts_.builder.start_building(id); });
    menu.addSeparator();
  }
  add_menu_end(menu, std::nullopt);
}

void SidebarView::add_trash_entries(QMenu& menu) {
  QAction* empty = menu.addAction(q(phrases::text("trash.emptyEllipsis")));
  // The trash cannot be emptied while the window's sheets are busy.
  empty->setEnabled(!parts_.sheets.busy());
  connect(empty, &QAction::triggered, this, [this] { parts_.commands.ask_empty_trash(); });
  menu.addSeparator();
  add_menu_end(menu, std::nullopt);
}

void SidebarView::add_folder_entries(QMenu& menu, const ListFolder& folder) {
  connect(
      menu.addAction(q(phrases::text("common.renameEllipsis"))), &QAction::triggered, this, [this, folder] {
        ask_name(phrases::text("folder.rename"), folder.name, phrases::text("common.rename"),
                 [this, folder](const std::string& typed) { parts_.commands.rename_folder(folder, typed); });
      });
  connect(
      menu.addAction(q(phrases::text("common.deleteEllipsis"))), &QAction::triggered, this, [this, folder] {
        // Counted at the click, not when the menu was filled. With 3 lists inside, the message
        // names that number; with none it is the one for an empty folder.
        const std::int64_t count = parts_.collection.list_count(folder.id);
        ask_deletion(phrases::filled("folder.deleteQuestion", {{"folder", folder.name}}),
                     count > 0 ? phrases::folder_delete_lists(count) : phrases::text("folder.deleteEmpty"),
                     phrases::text("folder.delete"),
                     [this, id = folder.id] { parts_.lists.erase_folder(id); });
      });
  menu.addSeparator();
  // A list created from a folder's menu goes into that folder.
  add_menu_end(menu, folder.id);
}

void SidebarView::add_list_entries(QMenu& menu, const CardList& list) {
  add_card_commands(menu, {SidebarKind::List, list.id});
  const bool simple = list.kind == ListKind::Simple;
  // Both titles open the same list editor; a simple list's entry just calls it renaming.
  QAction* edit = menu.addAction(q(phrases::text(simple ? "common.renameEllipsis" : "list.editEllipsis")));
  connect(edit, &QAction::triggered, this,
          [this, list] { show_dialog(new ListEditor(parts_.editing, list, this)); });
  connect(menu.addAction(q(phrases::text("common.changeIcon"))), &QAction::triggered, this, [this, list] {
    // The list is read again at each choice: the picker stays open over several.
    pick_icon(tree_->index_of({SidebarKind::List, list.id}), list.icon, list.color,
              icon_choices::default_symbol(list),
              [this, id = list.id](const std::optional<std::string>& icon,
                                   const std::optional<std::string>& color) {
                if (const auto now = parts_.collection.list(id))
                  parts_.lists.set_list_appearance(*now, icon, color);
              });
  });
  // Without folders there is nowhere to move a list, so the submenu is left out.
  if (!parts_.collection.folders().empty()) {
    QMenu* move = menu.addMenu(q(phrases::text("list.moveTo")));
    const auto move_to = [this, list](std::optional<std::string> folder) {
      parts_.commands.move_list(list, std::move(folder));
    };
    QAction* out = move->addAction(q(phrases::text("list.outOfFolders")));
    // A list at the top level has no folder to leave.
    out->setEnabled(list.folder_id.has_value());
    connect(out, &QAction::triggered, this, [move_to] { move_to(std::nullopt); });
    move->addSeparator();
    for (const ListFolder& folder : parts_.collection.folders()) {
      QAction* into = move->addAction(q(phrases::as_menu_value(folder.name)));
      // The folder the list is already in is shown but disabled. A list without a folder differs
      // from each id, so it can go into any of them.
      into->setEnabled(list.folder_id != folder.id);
      connect(into, &QAction::triggered, this, [move_to, id = folder.id] { move_to(id); });
    }
  }
  connect(menu.addAction(q(phrases::text("common.deleteEllipsis"))), &QAction::triggered, this, [this, list] {
    ask_deletion(phrases::filled("list.deleteQuestion", {{"list", list.name}}),
                 phrases::text(list.kind == ListKind::Simple ? "list.deleteSimple" : "list.deleteSmart"),
                 phrases::text("list.delete"), [this, id = list.id] { parts_.lists.erase_list(id); });
  });
  menu.addSeparator();
  // A new list made from this menu becomes a sibling of this one: it gets the same folder, or
  // none.
  add_menu_end(menu, list.folder_id);
}

void SidebarView::pick_icon(const QModelIndex& row, const std::optional<std::string>& icon,
                            const std::optional<std::string>& color, const std::string& default_symbol,
                            IconPicker::Choose choose) {
  // One picker at a time: an open one is closed before its successor is made. The picker deletes
  // itself on closing.
  if (picker_) picker_->close();
  auto* picker = new IconPicker(icon, color, default_symbol, std::move(choose), this);
  picker->setAttribute(Qt::WA_DeleteOnClose);
  picker_ = picker;
  // The picker opens at the row's top right corner. The rectangle is in the viewport's
  // coordinates, so it is mapped to the screen's.
  const QRect bounds = visualRect(row);
  picker->move(viewport()->mapToGlobal(QPoint(bounds.right(), bounds.top())));
  picker->show();
}

// The part shared by the rows' menus and the empty area's. `folder` is where a new list will be
// put, with none meaning the top level; the new folder entry does not use it. Without an open
// collection just the appearance entry remains.
void SidebarView::add_menu_end(QMenu& menu, const std::optional<std::string>& folder) {
  if (parts_.collection.id()) {
    for (const auto& [kind, title] : {std::pair{ListKind::Smart, "list.newSmartEllipsis"},
                                      std::pair{ListKind::Simple, "list.newSimpleEllipsis"}})
      connect(menu.addAction(q(phrases::text(title))), &QAction::triggered, this, [this, folder, kind] {
        // The list is made at the click, not with the menu, and its folder is set before the
        // editor takes it over.
        CardList list = parts_.collection.new_list(kind);
        list.folder_id = folder;
        show_dialog(new ListEditor(parts_.editing, std::move(list), this));
      });
    connect(menu.addAction(q(phrases::text("folder.newEllipsis"))), &QAction::triggered, this, [this] {
      ListFolder folder = parts_.collection.new_folder();
      ask_name(phrases::text("folder.new"), folder.name, phrases::text("common.create"),
               [this, folder](const std::string& typed) { parts_.commands.create_folder(folder, typed); });
    });
    menu.addSeparator();
  }
  const appearance::Command command = parts_.appearance.command();
  QAction* open = menu.addAction(q(command.title));
  open->setObjectName("appearance");
  open->setEnabled(command.enabled);
  connect(open, &QAction::triggered, this, [this] { parts_.appearance.open_sheet(); });
}

// Asks for a name, starting from `name`, and calls `save` when the dialog is accepted; a dismissed
// dialog saves nothing. The field is read at that moment, so `save` gets the text as it was last
// typed.
void SidebarView::ask_name(const std::string& title, const std::string& name, const std::string& confirm,
                           std::function<void(const std::string&)> save) {
  const NameDialog asked = name_dialog(this, title, "", name, confirm);
  QDialog* dialog = asked.dialog;
  QLineEdit* field = asked.field;
  connect(dialog, &QDialog::accepted, this,
          [field, save = std::move(save)] { save(field->text().toStdString()); });
  show_dialog(dialog);
}

// `erase` runs just when the question is answered with yes. The question is kept in dialog_ like
// the other dialogs, so opening another collection or another dialog dismisses it.
void SidebarView::ask_deletion(const std::string& title, const std::string& message,
                               const std::string& confirm, std::function<void()> erase) {
  close_dialog();
  dialog_ =
      open_destructive_question({title, message, confirm}, this, [erase = std::move(erase)](bool chosen) {
        if (chosen) erase();
      });
}

// Takes a dialog not yet shown, puts it in place of the present one and lets it delete itself on
// closing. open() returns at once, so the outcome arrives through the dialog's signals.
void SidebarView::show_dialog(QDialog* dialog) {
  close_dialog();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = dialog;
  dialog->open();
}

// Closing here counts as a refusal: reject() means a name is not saved by ask_name(). With no
// dialog open it does nothing.
void SidebarView::close_dialog() {
  if (dialog_) dialog_->reject();
  dialog_ = nullptr;
}

}  // namespace quillex::app
