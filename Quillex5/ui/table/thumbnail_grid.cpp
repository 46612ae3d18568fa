// The thumbnail grid over the window's rows or groups.

#include "Quillex5/ui/table/thumbnail_grid.hpp"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "Quillex5/model/browsing/card_drag.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/platform/qt_pictures.hpp"
#include "Quillex5/ui/images/patchwork_view.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/selection_focus.hpp"
#include "Quillex5/ui/table/card_menus.hpp"
#include "Quillex5/ui/table/group_bubble.hpp"
#include "Quillex5/ui/table/tile_painter.hpp"

namespace quillex::app {
namespace {

// Shows a pane's cards, or its groups of cards, as picture tiles in a list view. The item model
// keeps the reading of what stands in the grid, the delegate draws tiles from it and from the
// shared rows at paint time, and the view turns clicks, keys and drags into calls on PaneCards.
// Changes come back as notices: the model takes a new reading first, then the selection is set
// from the chosen cards, and the open group's bubble is placed last, as it hangs on a tile's final
// rectangle. The choice runs both ways, so a flag stops a selection set from the model being
// reported back to it.
constexpr int grid_spacing = 14;

// Paints each item as its tile, reading the window's rows and groups at drawing time.
class GridTileDelegate final : public QStyledItemDelegate {
 public:
  // The side is taken by reference to the grid's own field, so a new tile size reaches the
  // delegate with no call; the grid, being its parent, outlives its use.
  GridTileDelegate(ThumbnailGrid& grid, PaneCards cards, const double& side)
      : QStyledItemDelegate(&grid), grid_(grid), cards_(std::move(cards)), side_(side) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    const auto size = thumbnail_tiles::item_size(side_);
    return {static_cast<int>(size.width), static_cast<int>(size.height)};
  }

  // Selected and holding states are asked of the cards, not read from the option's state, so a
  // tile can change its look while the view's selection stays as it is.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& items = grid_.items()->items();
    const auto at = static_cast<std::size_t>(index.row());
    const double ratio = painter->device()->devicePixelRatioF();
    // The pictures are asked for in device pixels, so the side depends on the screen being painted
    // on as well as on the tile.
    const int pixels = picture_side(side_, ratio);
    if (items.groups) {
      // The index comes from the view, the lists from the model's current reading; a row beyond
      // the end draws nothing instead of reading past it. The same holds for the rows below.
      if (at >= items.groups->size()) return;
      const Grouping::Group& group = (*items.groups)[at];
      const auto state = cards_.group_state(group, at);
      const tile_painter::Tile tile{
          state == thumbnail_tiles::TileState::selected, state == thumbnail_tiles::TileState::holding,
          q(group.name), q(phrases::filled("common.cards", {{"count", std::to_string(group.cards.size())}})),
          false};
      tile_painter::paint(*painter, option.rect, option.palette, tile, [&](QPainter& p, const QRectF& area) {
        if (group.images.empty()) return tile_painter::paint_symbol(p, area, option.palette, "square.stack");
        std::vector<QImage> images;
        // At most the first four images make the patchwork: a group of seven draws images 0 to 3.
        // A picture not at hand still pushes an empty QImage, so the others keep their places.
        for (std::size_t image = 0; image < group.images.size() && image < 4; ++image) {
          const auto picture = grid_.pictures().picture(group.images[image], pixels);
          images.push_back(picture ? image_of(*picture) : QImage());
        }
        patchwork_view::paint(p, area.adjusted(6, 6, -6, -6), images, group.id);
      });
      return;
    }
    const RowList& rows = cards_.rows().shown();
    if (at >= rows.size()) return;
    const auto& row = rows[at];
    const auto texts = cards_.tile_texts(row.cells);
    tile_painter::Tile tile{cards_.card_state(row.id) == thumbnail_tiles::TileState::selected, false,
                            q(texts.title), std::nullopt, true};
    if (texts.detail) tile.detail = q(*texts.detail);
    tile_painter::paint(*painter, option.rect, option.palette, tile, [&](QPainter& p, const QRectF& area) {
      tile_painter::paint_card(p, area, option.palette, cards_.rows().images(), grid_.pictures(), row.id,
                               pixels);
    });
  }

 private:
  ThumbnailGrid& grid_;
  PaneCards cards_;
  const double& side_;
};

}  // namespace

// Takes the first reading at once, so the row count is right before a view is attached.
GridItemsModel::GridItemsModel(PaneCards cards, std::size_t pane, QObject* parent)
    : QAbstractListModel(parent), cards_(std::move(cards)), pane_(pane) {
  follow();
}

// Returns true only when the items were reset. A reset makes the view drop its selection, so the
// caller must then set it again.
bool GridItemsModel::follow() {
  auto items = cards_.grid_items(pane_);
  if (!cards_.renewed(follower_, items)) {
    // Opening or closing a group alone is no new list: just the open group is taken over, and the
    // view keeps its selection and scroll position.
    items_.open_group = items.open_group;
    return false;
  }
  // The swap must lie between the two reset calls, since the view may ask for the row count as
  // soon as the reset ends.
  beginResetModel();
  items_ = std::move(items);
  endResetModel();
  return true;
}

int GridItemsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.count);
}

// Gives only the name heard by a screen reader and shown as a tooltip; the delegate draws the
// visible text from the cards themselves.
QVariant GridItemsModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) return {};
  const auto at = static_cast<std::size_t>(index.row());
  if (items_.groups) return at < items_.groups->size() ? q((*items_.groups)[at].name) : QVariant();
  const RowList& rows = cards_.rows().shown();
  if (at >= rows.size()) return {};
  return q(cards_.tile_texts(rows[at].cells).title);
}

Qt::ItemFlags GridItemsModel::flags(const QModelIndex& index) const {
  const Qt::ItemFlags flags = QAbstractListModel::flags(index);
  return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}

QStringList GridItemsModel::mimeTypes() const { return {QStringLiteral("text/plain")}; }

// Builds the dragged text out of cards, not items: a group's item adds the cards that item_cards
// gives for it. With no card the result is null, and Qt then starts no drag.
QMimeData* GridItemsModel::mimeData(const QModelIndexList& indexes) const {
  std::vector<int> picked;
  for (const QModelIndex& index : indexes)
    if (index.isValid()) picked.push_back(index.row());
  // Selected indexes come in the order of selection; sorting puts the cards in the order of the
  // grid, so items picked as 5, 2, 9 are written as 2, 5, 9.
  std::ranges::sort(picked);
  std::vector<std::string> cards;
  for (const int at : picked)
    for (std::string& card : cards_.item_cards(items_, static_cast<std::size_t>(at)))
      cards.push_back(std::move(card));
  if (cards.empty()) return nullptr;
  auto* data = new QMimeData;
  data->setText(q(card_drag::text_of(std::vector<std::string_view>(cards.begin(), cards.end()))));
  return data;
}

// The picture source is made from views_, which must therefore be initialised before it; its
// callback repaints the viewport.
ThumbnailGrid::ThumbnailGrid(const PaneViews& views, int pane, QWidget* parent)
    : QListView(parent),
      views_(views),
      pane_(pane),
      pictures_(views_.pictures([this] { viewport()->update(); })) {
  setObjectName(QStringLiteral("thumbnailGrid%1").arg(pane));
  // The cards, as the table that it shows in another way.
  setAccessibleName(q(phrases::text("table.name")));
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  setSpacing(grid_spacing / 2);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::CopyAction);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Laying out in batches of 400 items lets a long list appear without the window waiting for its
  // whole layout.
  setLayoutMode(QListView::Batched);
  setBatchSize(400);
  items_ = new GridItemsModel(views_.cards, static_cast<std::size_t>(pane_), this);
  setModel(items_);
  setItemDelegate(new GridTileDelegate(*this, views_.cards, side_));
  apply_size();
  // Must come after setModel, which gives the view a new selection model; a connection made
  // earlier would miss it.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!syncing_) chosen_in_view();
  });
  const auto follow_all = [this](auto) { follow(); };
  const PaneCards& cards = views_.cards;
  // The size goes first, so that the bubble placed by follow() is measured against tiles of the
  // new size.
  tokens_ = {cards.rows().observe([this](RowsChanges changed) {
               if (changed.has(RowsChange::Panes)) apply_size();
               follow();
             }),
             cards.groups().observe(follow_all), cards.chosen().observe([this](ChosenChanges changed) {
               if (changed.has(ChosenChange::Cards)) show_chosen();
             })};
  // Cards chosen before the grid existed send no notice, so they are shown here once.
  show_chosen();
}

// An unchanged size returns early, which spares a full layout on pane notices about other things.
// The new side is stored before the layout, because the delegate's size hint reads it.
void ThumbnailGrid::apply_size() {
  const double side = views_.panes.size(static_cast<std::size_t>(pane_));
  if (side == side_) return;
  side_ = side;
  const auto size = thumbnail_tiles::item_size(side_);
  // The cell is larger than its tile, by 14 across and 16 down: a tile 160 wide stands in a cell
  // 174 wide.
  setGridSize(QSize(static_cast<int>(size.width) + grid_spacing, static_cast<int>(size.height) + 16));
  doItemsLayout();
  place_bubble();
}

void ThumbnailGrid::follow() {
  if (items_->follow()) {
    // A new list of items shows the choice afresh.
    shown_choice_.clear();
    show_chosen();
  }
  // Needed without a reset too: tiles read their texts and states while drawing, so changed cells
  // of the same items show only after a repaint.
  viewport()->update();
  place_bubble();
}

// The view's selection follows the model's chosen cards. After a change, the item that stands for them is
// kept in view: centred when its middle leaves the viewport less a margin. A choice made in the view, already
// shown, scrolls nothing.
void ThumbnailGrid::show_chosen() {
  const auto wanted = views_.cards.selected_items(items_->items());
  const bool unchanged = views_.cards.chosen().selected() == shown_choice_;
  shown_choice_ = views_.cards.chosen().selected();
  std::set<std::size_t> shown;
  for (const QModelIndex& index : selectionModel()->selectedIndexes())
    shown.insert(static_cast<std::size_t>(index.row()));
  // Comes before the early return, since a group's tile may begin or cease to hold chosen cards
  // while the selected items stay the same.
  viewport()->update();
  // With items wanted, an equal selection ends here. With none wanted, it ends only if the choice
  // is also unchanged: cards newly chosen that select no item may still have one to be kept in
  // view.
  if (shown == wanted && (!wanted.empty() || unchanged)) return;
  QItemSelection selection;
  for (const std::size_t at : wanted) {
    const QModelIndex index = items_->index(static_cast<int>(at));
    selection.select(index, index);
  }
  // While the flag is set, selectionChanged does not call chosen_in_view(), which would otherwise
  // replace the model's choice with the items selected here.
  syncing_ = true;
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  // The lowest wanted item becomes current, so the keyboard goes on from there; NoUpdate leaves
  // the selection just made as it is.
  if (!wanted.empty())
    selectionModel()->setCurrentIndex(items_->index(static_cast<int>(*wanted.begin())),
                                      QItemSelectionModel::NoUpdate);
  syncing_ = false;
  if (const auto target = views_.cards.kept_in_view(items_->items(), wanted))
    keep_in_view(items_->index(static_cast<int>(*target)));
}

void ThumbnailGrid::keep_in_view(const QModelIndex& index) {
  const QRect tile = visualRect(index);
  if (tile.isEmpty()) return;
  const QRect view = viewport()->rect();
  // In a viewport 400 high with tiles 160 high the margin is min(100, 80) = 80: a tile centred at
  // 200 stays put, one centred at 60 is scrolled to the middle.
  const int margin = std::min(view.height() / 4, tile.height() / 2);
  if (!view.adjusted(0, margin, 0, -margin).contains(tile.center())) scrollTo(index, PositionAtCenter);
}

void ThumbnailGrid::chosen_in_view() {
  std::vector<std::size_t> picked;
  for (const QModelIndex& index : selectionModel()->selectedIndexes())
    picked.push_back(static_cast<std::size_t>(index.row()));
  views_.cards.choose_items(items_->items(), picked);
}

// Nothing for a grid of rows or an item out of range. The group is returned as a copy, so it stays
// valid while an action on it changes the groups.
std::optional<Grouping::Group> ThumbnailGrid::group_at(int item) const {
  const auto& groups = items_->items().groups;
  if (!groups || item < 0 || static_cast<std::size_t>(item) >= groups->size()) return std::nullopt;
  return (*groups)[static_cast<std::size_t>(item)];
}

void ThumbnailGrid::initViewItemOption(QStyleOptionViewItem* option) const {
  QListView::initViewItemOption(option);
  selection_focus::show(*option, hasFocus());
}

// The delegate asks for its pictures inside the base call, so the requests of one painting fall
// between begin_paint and end_paint.
void ThumbnailGrid::paintEvent(QPaintEvent* event) {
  pictures_->begin_paint();
  QListView::paintEvent(event);
  pictures_->end_paint();
}

// Enter and Space act only when exactly one item is selected and it is a group; otherwise they go
// on to choose_place. Escape and the side arrows are taken only while a group is open, the arrows
// then stepping through its cards by -1 or 1. A key nobody handled goes to the list view.
void ThumbnailGrid::keyPressEvent(QKeyEvent* event) {
  const auto chosen = selectionModel()->selectedIndexes();
  const auto single = chosen.size() == 1 ? group_at(chosen.front().row()) : std::nullopt;
  PaneCards& cards = views_.cards;
  const bool open = cards.groups().open_group().has_value();
  const auto key = event->key();
  bool handled = false;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && single) {
    cards.perform(thumbnail_tiles::GroupAction::rename, *single);
    handled = true;
  } else if (key == Qt::Key_Space && single) {
    cards.perform(thumbnail_tiles::GroupAction::toggle, *single);
    handled = true;
  } else if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
    // Over groups the test stops before delete_chosen, so the key removes no cards there and goes
    // on to the list view.
    handled =
        !items_->items().groups && cards.delete_chosen(event->modifiers().testFlag(Qt::ControlModifier));
  } else if (key == Qt::Key_Escape && open) {
    cards.close_group();
    handled = true;
  } else if ((key == Qt::Key_Left || key == Qt::Key_Right) && open) {
    cards.step_in_open_group(key == Qt::Key_Left ? -1 : 1);
    handled = true;
  } else {
    handled = selection_focus::choose_place(*this, *event);
  }
  if (handled)
    event->accept();
  else
    QListView::keyPressEvent(event);
}

void ThumbnailGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return;
  if (const auto group = group_at(index.row()))
    views_.cards.perform(thumbnail_tiles::GroupAction::open, *group);
  else if (const auto cards = views_.cards.item_cards(items_->items(), static_cast<std::size_t>(index.row()));
           !cards.empty())
    views_.cards.open_card(cards.front());
}

// One menu is kept and refilled, as popup() returns while it is still open. A point on no item
// gets the view actions alone.
QMenu* ThumbnailGrid::menu_at(const QPoint& at) {
  if (!menu_) menu_ = new QMenu(this);
  menu_->clear();
  const QModelIndex index = indexAt(at);
  if (index.isValid()) {
    if (const auto group = group_at(index.row())) {
      card_menus::add_group_actions(*menu_, views_.cards, *group);
    } else {
      // Selecting the card runs chosen_in_view() before select() returns, so the choice read for
      // the actions below is already the clicked card. A card within the choice leaves it whole.
      if (!selectionModel()->isSelected(index))
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
      card_menus::add_card_actions(*menu_, views_.cards, views_.cards.chosen().selected());
    }
    menu_->addSeparator();
  }
  card_menus::add_view_actions(*menu_, views_.columns, views_.panes);
  return menu_;
}

void ThumbnailGrid::contextMenuEvent(QContextMenuEvent* event) {
  // A click's menu event comes through the viewport, in its coordinates; the menu key's comes to the grid.
  const QPoint at =
      event->reason() == QContextMenuEvent::Mouse ? event->pos() : viewport()->mapFrom(this, event->pos());
  menu_at(at)->popup(event->globalPos());
}

void ThumbnailGrid::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  place_bubble();
}

// The base scrolls first, so the rectangle tested is the tile's new one. A tile still partly in
// sight keeps its group open, and the bubble moves with it.
void ThumbnailGrid::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  // The open group's tile scrolled out of sight closes the group.
  const auto opened = thumbnail_tiles::open_index(items_->items());
  if (bubble_ && opened &&
      !viewport()->rect().intersects(visualRect(items_->index(static_cast<int>(*opened)))))
    return views_.cards.close_group();
  place_bubble();
}

// Shows the open group's bubble under its tile, moves it, or closes it when no group of the grid is open.
void ThumbnailGrid::place_bubble() {
  const auto& items = items_->items();
  const auto opened = thumbnail_tiles::open_index(items);
  const QRect tile = opened ? visualRect(items_->index(static_cast<int>(*opened))) : QRect();
  // A tile with no rectangle gives the bubble nothing to hang on, so it is dropped as if no group
  // were open.
  if (!opened || tile.isEmpty()) {
    drop_bubble(bubble_);
    return;
  }
  const Grouping::Group& group = (*items.groups)[*opened];
  show_bubble(bubble_, views_, group, this);
  // The scroll bar's size hint is used because it gives a width even while the bar is hidden. A
  // grid 500 wide offers the bubble 472.
  const auto size = thumbnail_tiles::bubble_size(static_cast<std::int64_t>(group.cards.size()), width() - 28,
                                                 verticalScrollBar()->sizeHint().width());
  // The tile's rectangle is in viewport coordinates, while the bubble is placed within the grid's
  // own rectangle, so its corner is mapped first.
  const QRect anchor(viewport()->mapTo(this, tile.topLeft()), tile.size());
  bubble_->place(anchor, QSize(static_cast<int>(size.width), static_cast<int>(size.height)), rect());
}

}  // namespace quillex::app
