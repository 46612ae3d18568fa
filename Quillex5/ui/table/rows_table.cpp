// The card table: its item model over the window's rows, the star cells and the header's gestures.
#include "Quillex5/ui/table/rows_table.hpp"

#include <QAccessible>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "Quillex5/model/browsing/card_drag.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/selection_focus.hpp"
#include "Quillex5/ui/table/card_menus.hpp"

namespace quillex::app {
namespace {

// Both the width reserved for a star column and the painting use these, so the stars drawn fit the
// room kept for them.
constexpr int star_size = 12;
constexpr int star_gap = 2;

}  // namespace

// Tables given the same SharedRowIds share one list of card ids; a table given none makes its own.
// ids_ starts as an empty list rather than null, so the methods below can read its size without a
// check.
CardTable::CardTable(PaneCards cards, ColumnCommands columns, std::shared_ptr<SharedRowIds> shared)
    : cards_(std::move(cards)),
      commands_(std::move(columns)),
      shared_(shared ? std::move(shared) : std::make_shared<SharedRowIds>()),
      ids_(std::make_shared<RowIds>(std::vector<CardRow>{})) {
  tokens_ = {cards_.rows().observe([this](RowsChanges changed) { follow(changed); }),
             cards_.groups().observe([this](GroupsChanges changed) {
               // New group texts redraw the group cells.
               if (changed.has(GroupsChange::Texts) && !columns_.empty() &&
                   ColumnCommands::is_group_cells(columns_.back()) && ids_->size() > 0) {
                 // Only the last column is tested for group cells and redrawn. With 4 columns and
                 // 10 rows the change runs from cell (0, 3) to (9, 3).
                 const int last = static_cast<int>(columns_.size()) - 1;
                 emit dataChanged(createIndex(0, last),
                                  createIndex(static_cast<int>(ids_->size()) - 1, last));
               }
             })};
  reset();
}

// Compares the cards and their order, not their cells: an edited card still counts as the same,
// while 1, 2, 3 against 1, 3, 2 does not. The same list is recognised at once, without walking the
// rows.
bool RowIds::same_as(const RowList& rows) const {
  if (rows.size() != rows_.size()) return false;
  if (rows_.same_list(rows)) return true;
  for (std::size_t row = 0; row < rows.size(); ++row)
    if (rows_[row].id != rows[row].id) return false;
  return true;
}

// The first table to ask for a list has its ids made; the next one asking for the same list gets
// the same object. Older ids live on for as long as a table holds them.
std::shared_ptr<const RowIds> SharedRowIds::of(const RowList& rows) {
  // Made anew for each list: a table not yet reset still compares new rows with the ids it holds.
  if (!ids_ || !rows_.same_list(rows)) {
    ids_ = std::make_shared<const RowIds>(rows);
    rows_ = rows;
  }
  return ids_;
}

// Other columns or rows of other cards reset the table at once, so that the view never reads past the rows
// it was told of; new cells of the same cards redraw them.
void CardTable::follow(RowsChanges changed) {
  const SourceRows& rows = cards_.rows();
  // A reset takes the new rows along with the new columns, so nothing is left to compare after it.
  // These changes often leave the columns as they were, and then the table goes on to the rows.
  if (changed.has(RowsChange::Columns) || changed.has(RowsChange::Panes) || changed.has(RowsChange::Source))
    if (columns_ != commands_.shown_columns()) return reset();
  if (!changed.has(RowsChange::Shown)) return;
  if (!ids_->same_as(rows.shown())) return reset();
  // With no rows or no columns the last index would be -1, which is no cell to report.
  if (ids_->size() > 0 && !columns_.empty())
    emit dataChanged(createIndex(0, 0),
                     createIndex(static_cast<int>(ids_->size()) - 1, static_cast<int>(columns_.size()) - 1));
}

// The ids, the columns and the dropped positions must change between begin and end: the handlers
// of modelReset run inside endResetModel and already read the new rows. positions_ holds row
// numbers of the old ids, so it is emptied here and built again by the next row_of().
void CardTable::reset() {
  beginResetModel();
  ids_ = shared_->of(cards_.rows().shown());
  positions_.reset();
  columns_ = commands_.shown_columns();
  endResetModel();
}

// The map from card to row is built on the first question after a reset, so a table that is never
// asked does not pay for it. A card that is not in the table gives nullopt.
std::optional<int> CardTable::row_of(const std::string& card) const {
  if (!positions_) {
    positions_.emplace();
    positions_->reserve(ids_->size());
    for (std::size_t row = 0; row < ids_->size(); ++row)
      positions_->emplace(ids_->at(row), static_cast<int>(row));
  }
  const auto found = positions_->find(card);
  if (found == positions_->end()) return std::nullopt;
  return found->second;
}

// A valid parent is a cell, and cells of a flat table have no children; Qt asks for them all the
// same.
int CardTable::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ids_->size());
}

int CardTable::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant CardTable::data(const QModelIndex& index, int role) const {
  const RowList& rows = cards_.rows().shown();
  // The cells come from the window's current rows but the row count from ids_, and the two can
  // differ until follow() has run. The smaller size is the bound: with 10 ids and 7 rows, row 8
  // gives an empty value instead of reading past the list.
  if ((role != Qt::DisplayRole && role != StarsRole) || !index.isValid() ||
      index.row() >= static_cast<int>(std::min(rows.size(), ids_->size())) ||
      index.column() >= static_cast<int>(columns_.size()))
    return {};
  const CardRow& row = rows[index.row()];
  const Column& column = columns_[index.column()];
  if (ColumnCommands::is_group_cells(column))
    return role == Qt::DisplayRole ? QVariant(q(cards_.group_text(row.id))) : QVariant();
  // The column's index is its place in the row's cells, not its position in the table. A negative
  // one, or one past a short row, shows as empty text.
  const std::int64_t cell = column.index;
  const bool present = cell >= 0 && cell < static_cast<std::int64_t>(row.cells.size());
  if (role == Qt::DisplayRole) return present ? q(row.cells[cell]) : QString();
  if (!present || !column.stars) return {};
  const auto rating = StarRating::of(row.cells[cell], *column.stars);
  if (!rating) return {};
  // A rating travels as a point, value in x and scale in y: 3 of 5 stars is (3, 5), which
  // StarDelegate::paint takes apart again. Without a rating the value is invalid and the delegate
  // draws the text.
  return QPoint(static_cast<int>(rating->value), static_cast<int>(rating->scale));
}

QVariant CardTable::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= static_cast<int>(columns_.size()))
    return QAbstractTableModel::headerData(section, orientation, role);
  return q(columns_[section].label);
}

// Nothing is reordered here: the command is told the column and direction, and the table changes
// when the rows report it.
void CardTable::sort(int column, Qt::SortOrder order) {
  if (column >= 0 && column < static_cast<int>(columns_.size()))
    commands_.sort_on(columns_[column], order == Qt::AscendingOrder);
}

std::optional<std::pair<int, Qt::SortOrder>> CardTable::shown_sort() const {
  const auto shown = commands_.shown_sort(columns_);
  if (!shown) return std::nullopt;
  return std::pair{static_cast<int>(shown->first), shown->second ? Qt::AscendingOrder : Qt::DescendingOrder};
}

// There is one gap fewer than stars, and 4 pixels are left for the margins, of which paint() uses
// 2 on the left. Five stars take 14 × 5 − 2 + 4 = 72.
int StarDelegate::stars_width(std::int64_t stars) {
  return static_cast<int>((star_size + star_gap) * stars - star_gap + 4);
}

void StarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  const QVariant stars = index.data(CardTable::StarsRole);
  if (!stars.isValid() || index.data().toString().isEmpty()) {
    QStyleOptionViewItem plain = option;
    // Works on a copy, as the option is const: long text ends in an ellipsis on one line instead
    // of wrapping.
    plain.textElideMode = Qt::ElideRight;
    plain.features &= ~QStyleOptionViewItem::WrapText;
    return QStyledItemDelegate::paint(painter, plain, index);
  }
  // The row's background and selection as any cell has them, then the stars in place of the text.
  QStyleOptionViewItem background = option;
  // initStyleOption puts the cell's text into the option, so the text has to be cleared after it;
  // otherwise it would be drawn beneath the stars.
  initStyleOption(&background, index);
  background.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

  const QPoint rating = stars.toPoint();
  // On the accent of a focused table the stars take the chosen text's colour; on the muted row of a table
  // without the focus they keep their own, which read on it.
  const bool chosen = option.state & QStyle::State_Selected && widget && widget->hasFocus();
  const QColor text = option.palette.color(QPalette::HighlightedText);
  QColor faded = text;
  faded.setAlphaF(0.5f);
  // The stars are centred in the row's height: in a row 30 high they start (30 − 12) / 2 = 9 below
  // its top.
  icons::paint_stars(*painter,
                     QPoint(option.rect.x() + 2, option.rect.y() + (option.rect.height() - star_size) / 2),
                     rating.x(), rating.y(), chosen ? text : icons::star_colour(option.palette),
                     chosen ? faded : icons::hollow_star_colour(option.palette), star_size, star_gap);
}

// Qt draws an ascending sort as a down arrow: here A→Z points up, Z→A down. Chosen rows leave the titles as
// they are: a whole row chosen would set every one in bold.
class CardHeader final : public QHeaderView {
 public:
  explicit CardHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) { setHighlightSections(false); }

 protected:
  void initStyleOptionForIndex(QStyleOptionHeader* option, int section) const override {
    // The base call fills in the sort indicator, so the swap must follow it. The second test is an
    // else, or it would turn the first swap back.
    QHeaderView::initStyleOptionForIndex(option, section);
    if (option->sortIndicator == QStyleOptionHeader::SortDown)
      option->sortIndicator = QStyleOptionHeader::SortUp;
    else if (option->sortIndicator == QStyleOptionHeader::SortUp)
      option->sortIndicator = QStyleOptionHeader::SortDown;
  }
};

RowsTable::RowsTable(const PaneViews& views, std::shared_ptr<SharedRowIds> shared)
    : pane_cards_(views.cards), commands_(views.columns), panes_(views.panes) {
  setHorizontalHeader(new CardHeader(this));
  cards_ = new CardTable(pane_cards_, commands_, std::move(shared));
  // setModel does not take ownership, so the model is made a child of the view.
  cards_->setParent(this);
  setModel(cards_);
  setAccessibleName(q(phrases::text("table.name")));
  setItemDelegate(new StarDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // One Tab stop: Tab goes on to the card pane, the arrows move between rows.
  setTabKeyNavigation(false);
  setAlternatingRowColors(true);
  // Qt's own sorting stays off: a click on a title goes to the column commands through
  // follow_model(), and the indicator is set from the sort they report.
  setSortingEnabled(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  verticalHeader()->hide();
  QHeaderView* header = horizontalHeader();
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setDefaultSectionSize(160);
  header->setMinimumSectionSize(50);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::CopyAction);
  setMinimumWidth(360);
  // Comes last because it connects to selectionModel(), which exists only once setModel has run.
  follow_model();
}

// Joins the view and the window's model both ways. What the user does goes to the commands; what
// the model reports is applied to the view under syncing_, so that it does not come back as
// another action of the user.
void RowsTable::follow_model() {
  QHeaderView* header = horizontalHeader();
  connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
    if (section >= 0 && section < static_cast<int>(cards_->columns().size()))
      commands_.click(cards_->columns()[section]);
  });
  connect(header, &QHeaderView::sectionMoved, this, [this] {
    if (!syncing_) columns_moved();
  });
  connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    if (syncing_ || section < 0 || section >= static_cast<int>(cards_->columns().size())) return;
    // Widths are kept by label rather than by section, so they stay with their column when the
    // order changes. Resizes made by after_reset() are not recorded.
    widths_[q(cards_->columns()[section].label)] = size;
  });
  connect(header, &QHeaderView::customContextMenuRequested, this,
          [this](const QPoint& at) { column_menu()->popup(horizontalHeader()->mapToGlobal(at)); });
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { row_menu(at)->popup(viewport()->mapToGlobal(at)); });

  // Slots run in the order they were connected. Qt's own handling of the reset was connected by
  // setModel and has cleared the selection by now; then come the widths, the sort, the chosen rows
  // and the reveal, which scrolls in a table already laid out.
  connect(cards_, &QAbstractItemModel::modelReset, this, [this] { after_reset(); });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (syncing_) return;
    // The whole selection is sent each time, not the difference.
    std::set<std::string> chosen;
    for (const QModelIndex& row : selectionModel()->selectedRows())
      chosen.emplace(cards_->card_at(row.row()));
    pane_cards_.choose(std::move(chosen));
  });
  const auto show_sort = [this] {
    const auto shown = cards_->shown_sort();
    syncing_ = true;
    // Section -1 takes the indicator away when none of the shown columns is the sorted one.
    horizontalHeader()->setSortIndicator(shown ? shown->first : -1,
                                         shown ? shown->second : Qt::AscendingOrder);
    syncing_ = false;
  };
  const auto show_chosen = [this] {
    QItemSelection rows;
    // A chosen card without a row here is passed over. It stays chosen in the model, since
    // syncing_ keeps the smaller selection from being sent back.
    for (const std::string& card : pane_cards_.chosen().selected())
      if (const auto at = cards_->row_of(card))
        rows.select(cards_->index(*at, 0), cards_->index(*at, cards_->columnCount() - 1));
    syncing_ = true;
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
    const auto& lead = pane_cards_.chosen().lead();
    if (const auto at = lead ? cards_->row_of(*lead) : std::nullopt) {
      // The arrows and the keyboard's context menu start from the chosen card, and the focus coming in
      // leaves the choice as it is.
      syncing_ = true;
      // The current column is kept. It is -1 while there is no current cell, which max turns into
      // the first column.
      selectionModel()->setCurrentIndex(cards_->index(*at, std::max(0, currentIndex().column())),
                                        QItemSelectionModel::NoUpdate);
      syncing_ = false;
      // The scroll range first takes in rows just told of.
      updateGeometries();
      scrollTo(cards_->index(*at, std::max(0, currentIndex().column())));
    }
  };
  // A request is followed once: asked again with the same count, even once its card is shown, it moves
  // nothing.
  const auto reveal = [this] {
    const auto& asked = pane_cards_.chosen().reveal_request();
    if (!asked || asked == revealed_) return;
    // Noted before the row is looked up, so a request for a card that is not in the table is used
    // up as well and a later reset does not jump to it.
    revealed_ = asked;
    if (const auto at = cards_->row_of(asked->card)) {
      updateGeometries();
      scrollTo(cards_->index(*at, std::max(0, currentIndex().column())), QAbstractItemView::PositionAtCenter);
    }
  };
  connect(cards_, &QAbstractItemModel::modelReset, this, show_sort);
  connect(cards_, &QAbstractItemModel::modelReset, this, show_chosen);
  connect(cards_, &QAbstractItemModel::modelReset, this, reveal);
  tokens_ = {pane_cards_.rows().observe([show_sort](RowsChanges changed) {
               if (changed.has(RowsChange::Sort)) show_sort();
             }),
             pane_cards_.chosen().observe([show_chosen, reveal](ChosenChanges changed) {
               if (changed.has(ChosenChange::Cards)) show_chosen();
               if (changed.has(ChosenChange::Reveal)) reveal();
             })};
}

// Home and End go to the first and last row, in the current column.
// Wide enough for the first columns' texts; the rest of a wide row adds nothing to the picture.
constexpr int drag_picture_width = 420;

// Drags the chosen rows as text, with a picture of those in view. Without a chosen row no drag
// starts.
void RowsTable::startDrag(Qt::DropActions actions) {
  const QModelIndexList chosen = selectionModel()->selectedRows();
  if (chosen.isEmpty()) return;
  QMimeData* data = model()->mimeData(selectedIndexes());
  if (!data) return;
  QRect rows;
  for (const QModelIndex& index : chosen) {
    const QRect row(0, rowViewportPosition(index.row()), viewport()->width(), rowHeight(index.row()));
    // Rows scrolled out of view add nothing. The union is one rectangle, so with rows 2 and 5
    // chosen the picture also takes in 3 and 4.
    rows = rows.united(row.intersected(viewport()->rect()));
  }
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  // When the chosen rows are all out of view the drag goes on without a picture of them.
  if (!rows.isEmpty()) {
    rows.setWidth(std::min(rows.width(), drag_picture_width));
    drag->setPixmap(viewport()->grab(rows));
    // The picture's top-left corner sits two lines below the pointer and one to its right.
    const int line = fontMetrics().height();
    drag->setHotSpot(QPoint(-line, -2 * line));
  }
  drag->exec(actions, defaultDropAction());
}

void RowsTable::initViewItemOption(QStyleOptionViewItem* option) const {
  QTableView::initViewItemOption(option);
  selection_focus::show(*option, hasFocus());
}

QModelIndex RowsTable::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // For other keys, and for an empty table, Qt's own movement holds. In a table of 20 rows End
  // goes to row 19 and stays in its column, where Qt would move along the row.
  if ((action != MoveHome && action != MoveEnd) || cards_->rowCount() == 0)
    return QTableView::moveCursor(action, modifiers);
  const int row = action == MoveHome ? 0 : cards_->rowCount() - 1;
  return cards_->index(row, std::max(0, currentIndex().column()));
}

// Replaces all the kept widths and applies them at once. A label with no column at present stays
// in the map and takes effect when that column is shown.
void RowsTable::set_column_widths(std::map<QString, int> widths) {
  widths_ = std::move(widths);
  after_reset();
}

void RowsTable::focus_current_row() {
  setFocus(Qt::OtherFocusReason);
  const QModelIndex current = currentIndex();
  // Nothing is announced when no assistive tool is listening, when the table did not get the
  // focus, or when there is no current cell.
  if (!QAccessible::isActive() || !hasFocus() || !current.isValid()) return;
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(this);
  QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
  QAccessibleInterface* cell = cells ? cells->cellAt(current.row(), current.column()) : nullptr;
  if (!cell) return;
  QAccessibleEvent focus(this, QAccessible::Focus);
  // The event names the cell by its child index in the table, so that the cell is announced and
  // not just the table as a whole.
  focus.setChild(table->indexOfChild(cell));
  QAccessible::updateAccessibility(&focus);
}

// A reset lays the sections out in the model's order again, with the widths the user gave them.
void RowsTable::after_reset() {
  QHeaderView* header = horizontalHeader();
  syncing_ = true;
  for (int section = 0; section < header->count(); ++section) {
    // Goes from left to right: the places before this one are already settled, and each move
    // settles one more without disturbing them.
    if (header->visualIndex(section) != section) header->moveSection(header->visualIndex(section), section);
    const Column& column = cards_->columns()[section];
    // A star column is never laid out narrower than its stars. For a scale of 5 the least is 72,
    // so a kept width of 60 becomes 72; other columns go down to 50, and one without a kept width
    // starts at 160.
    const int least = column.stars && *column.stars >= 1 ? StarDelegate::stars_width(*column.stars) : 50;
    const auto kept = widths_.find(q(column.label));
    header->resizeSection(section, std::max(least, kept == widths_.end() ? 160 : kept->second));
  }
  syncing_ = false;
}

// The model saves the new order and reads the source again; until then the header shows the user's order.
void RowsTable::columns_moved() {
  QHeaderView* header = horizontalHeader();
  std::vector<std::int64_t> order;
  // Reads the sections as the user sees them and lists the columns' own indexes. With columns 0,
  // 1, 2 and the last dragged to the front, the order is 2, 0, 1. Group cells are left out, as
  // they are not read from the row's cells.
  for (int visual = 0; visual < header->count(); ++visual) {
    const int section = header->logicalIndex(visual);
    if (section >= 0 && section < static_cast<int>(cards_->columns().size()) &&
        !ColumnCommands::is_group_cells(cards_->columns()[section]))
      order.push_back(cards_->columns()[section].index);
  }
  commands_.reorder_columns(order);
}

QMenu* RowsTable::column_menu() {
  if (!menu_) menu_ = new QMenu(this);
  // One menu is kept and filled again each time it is opened, so its entries match the columns of
  // the moment. Clearing it also deletes the old actions it owns, and their connections with them.
  menu_->clear();
  menu_->addSection(q(phrases::text("columns.title")));
  for (const ColumnCommands::MenuEntry& entry : commands_.menu()) {
    // A field's label is the user's: it takes no access key.
    QAction* action = menu_->addAction(q(entry.kind == ColumnCommands::MenuEntry::Kind::field
                                             ? phrases::as_menu_value(entry.title)
                                             : entry.title));
    action->setCheckable(true);
    action->setChecked(entry.on);
    action->setEnabled(entry.enabled);
    // The entry is captured by value: the loop's reference is gone by the time the user picks the
    // action.
    connect(action, &QAction::triggered, this, [this, entry] { commands_.choose(entry); });
  }
  menu_->addSeparator();
  QAction* defaults = menu_->addAction(q(phrases::text("columns.default")));
  connect(defaults, &QAction::triggered, this, [this] { commands_.reset_columns(); });
  return menu_;
}

QMenu* RowsTable::row_menu(const QPoint& at) {
  if (!row_menu_) row_menu_ = new QMenu(this);
  row_menu_->clear();
  const QModelIndex clicked = indexAt(at);
  if (clicked.isValid()) {
    // A click on a row outside the selection chooses that row alone; a click inside it keeps the
    // whole selection. The select call runs the selectionChanged handler at once, so the cards
    // read below already include the clicked one.
    if (!selectionModel()->isRowSelected(clicked.row(), {}))
      selectionModel()->select(clicked, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    card_menus::add_card_actions(*row_menu_, pane_cards_, pane_cards_.chosen().selected());
    row_menu_->addSeparator();
  }
  // Below the last row the menu holds this item alone.
  row_menu_->addAction(q(panes_.split_title()), [this] { panes_.split(); });
  return row_menu_;
}

void RowsTable::keyPressEvent(QKeyEvent* event) {
  // Delete and Backspace are used up only if delete_chosen reports true; otherwise the key goes on
  // to choose_place and then to Qt. Whether Ctrl is held is passed along.
  if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
      pane_cards_.delete_chosen(event->modifiers().testFlag(Qt::ControlModifier))) {
    event->accept();
    return;
  }
  if (selection_focus::choose_place(*this, *event)) return event->accept();
  QTableView::keyPressEvent(event);
}

Qt::ItemFlags CardTable::flags(const QModelIndex& index) const {
  // Adds dragging to what Qt allows for a cell; without the flag the view would not start a drag
  // from it.
  const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}

QStringList CardTable::mimeTypes() const { return {QStringLiteral("text/plain")}; }

QMimeData* CardTable::mimeData(const QModelIndexList& indexes) const {
  std::vector<int> rows;
  // The view hands over one index for each selected cell, so a row of 6 columns comes six times
  // and is taken once.
  for (const QModelIndex& index : indexes)
    if (index.isValid() && std::ranges::find(rows, index.row()) == rows.end()) rows.push_back(index.row());
  // Sorted so that the text lists the cards from top to bottom, whatever order they were selected
  // in.
  std::ranges::sort(rows);
  std::vector<std::string_view> cards;
  for (const int row : rows) cards.push_back(card_at(row));
  auto* data = new QMimeData;
  data->setText(q(card_drag::text_of(cards)));
  return data;
}

}  // namespace quillex::app
