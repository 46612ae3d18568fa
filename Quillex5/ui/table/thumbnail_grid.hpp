#pragma once

// The thumbnail grid of a pane: the rows shown as tiles, or in a pane grouped by a field one tile per group.
// The user chooses cards by clicking and with the keys, opens a card in the floating panel or a group in its
// bubble with a double click, drags cards out, and gets the menu of a card, a group or the empty area. The
// window model holds the rows, the groups, the choice and the open group; the grid shows them and hands the
// user's gestures to the table's commands. Only the tiles painted load their thumbnails.

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <memory>
#include <vector>

#include "Quillex5/model/table/thumbnail_tiles.hpp"
#include "Quillex5/ui/images/tile_pictures.hpp"
#include "Quillex5/ui/table/pane_views.hpp"

class QMenu;

namespace quillex::app {

class GroupBubble;

// The grid's items: what the model's rows or groups were when the grid last reloaded.
class GridItemsModel final : public QAbstractListModel {
 public:
  GridItemsModel(PaneCards cards, std::size_t pane, QObject* parent);
  const thumbnail_tiles::GridItems& items() const { return items_; }
  // Takes the model's items; a new list of items resets the view, anything else repaints it.
  bool follow();

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  // The cards of the dragged items as the card drag payload; an item without cards adds none.
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

 private:
  PaneCards cards_;
  std::size_t pane_;
  thumbnail_tiles::GridItems items_;
  thumbnail_tiles::ItemsFollower follower_;
};

class ThumbnailGrid final : public QListView {
 public:
  ThumbnailGrid(const PaneViews& views, int pane, QWidget* parent = nullptr);
  GridItemsModel* items() const { return items_; }
  // The menu of the point in the viewport, filled afresh.
  QMenu* menu_at(const QPoint& at);
  GroupBubble* bubble() const { return bubble_; }
  TilePictures& pictures() { return *pictures_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The chosen tiles in the accent while the grid has the focus, muted while it does not.
  void initViewItemOption(QStyleOptionViewItem* option) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void follow();
  void apply_size();
  void show_chosen();
  void keep_in_view(const QModelIndex& index);
  void chosen_in_view();
  void place_bubble();
  std::optional<Grouping::Group> group_at(int item) const;

  PaneViews views_;
  int pane_;
  GridItemsModel* items_ = nullptr;
  std::unique_ptr<TilePictures> pictures_;
  QMenu* menu_ = nullptr;
  GroupBubble* bubble_ = nullptr;
  double side_ = 0;
  bool syncing_ = false;
  // The chosen cards the view showed last.
  std::set<std::string> shown_choice_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
