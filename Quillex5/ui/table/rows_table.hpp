#pragma once

// The card table of a pane: the rows shown of the window's rows part under its table columns, star columns
// drawn as stars, a header that sorts, reorders and resizes its columns and opens the column menu. The
// window model owns rows, columns, sort and chosen cards; the table shows them and hands the user's gestures
// to the table's commands.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Quillex5/ui/table/pane_views.hpp"

class QMenu;
class QMimeData;

namespace quillex::app {

// The ids of rows, in order: read in the rows themselves, whose storage never changes while a list holds it,
// so that a list of 300,000 rows is held at once, with no copy of its ids.
class RowIds {
 public:
  explicit RowIds(RowList rows) : rows_(std::move(rows)) {}
  std::size_t size() const { return rows_.size(); }
  std::string_view at(std::size_t row) const { return rows_[row].id; }
  bool same_as(const RowList& rows) const;

 private:
  RowList rows_;
};

// The ids of a list of rows, made once for all the tables over the same rows shown.
class SharedRowIds {
 public:
  std::shared_ptr<const RowIds> of(const RowList& rows);

 private:
  // The list the ids were made of, held so that its identity cannot pass to another list.
  RowList rows_;
  std::shared_ptr<const RowIds> ids_;
};

// The table's content. Rows shown of other cards, or other columns, reset the table; new cells of the same
// cards redraw them. The cells are read in place from the rows part's rows shown, which it replaces only
// with a notice; the table keeps only the ids of the rows it told its view of.
class CardTable final : public QAbstractTableModel {
 public:
  // The rating a star cell draws, as a QPoint(value, scale); nothing for a text cell.
  static constexpr int StarsRole = Qt::UserRole + 1;

  // `shared` is shared with the other tables over the same rows; none makes the table's own.
  CardTable(PaneCards cards, ColumnCommands columns, std::shared_ptr<SharedRowIds> shared = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Sorts on the column, by its id.
  void sort(int column, Qt::SortOrder order) override;
  // The column of the model's sort and its direction; none when unsorted.
  std::optional<std::pair<int, Qt::SortOrder>> shown_sort() const;
  std::string_view card_at(int row) const { return ids_->at(static_cast<std::size_t>(row)); }
  // The row of a card shown; the first row of an id wins. The index is made on the first question after a
  // reset, so that showing rows with nothing chosen builds none.
  std::optional<int> row_of(const std::string& card) const;
  const std::vector<Column>& columns() const { return columns_; }
  // Rows are dragged as the cards' text: the prefix, then their ids one a line.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

 private:
  void follow(RowsChanges changed);
  void reset();

  PaneCards cards_;
  ColumnCommands commands_;
  std::shared_ptr<SharedRowIds> shared_;
  // The ids of the rows the view was told of: its row count, the cards it shows.
  std::shared_ptr<const RowIds> ids_;
  mutable std::optional<std::unordered_map<std::string_view, int>> positions_;
  std::vector<Column> columns_;
  std::vector<Observers::Token> tokens_;
};

// Draws a star cell as its rating, any other cell as one line of text cut with an ellipsis.
class StarDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The width a rating of that many stars takes, margins included.
  static int stars_width(std::int64_t stars);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class RowsTable final : public QTableView {
 public:
  explicit RowsTable(const PaneViews& views, std::shared_ptr<SharedRowIds> shared = nullptr);

  CardTable* cards() const { return cards_; }
  // The header's column menu, filled afresh: the field labels, the creation column, the family column when
  // the rows mix families, then the default columns.
  QMenu* column_menu();
  // The menu of the row at a point of the viewport, filled afresh for the cards chosen after a right click
  // outside the choice chose that row alone.
  QMenu* row_menu(const QPoint& at);
  // The widths the user gave, by column label; given back (from a window's kept layout), they are shown at
  // once.
  const std::map<QString, int>& column_widths() const { return widths_; }
  void set_column_widths(std::map<QString, int> widths);
  // Takes the keyboard onto the current row, which a screen reader then names: Qt tells the focus of the
  // table alone, heard as "table with 40 rows".
  void focus_current_row();

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  // The chosen rows in the accent while the table has the focus, muted while it does not.
  void initViewItemOption(QStyleOptionViewItem* option) const override;
  // Delete and Backspace take the chosen cards out of the simple list shown, or ask to put them in the
  // trash; with Ctrl they always ask. Unused, the key goes on.
  void keyPressEvent(QKeyEvent* event) override;
  // The chosen rows' picture hangs below and to the right of the pointer, so that the sidebar row it
  // points at stays in sight.
  void startDrag(Qt::DropActions actions) override;

 private:
  void follow_model();
  void after_reset();
  void columns_moved();

  PaneCards pane_cards_;
  ColumnCommands commands_;
  PaneCommands panes_;
  CardTable* cards_ = nullptr;
  QMenu* menu_ = nullptr;
  QMenu* row_menu_ = nullptr;
  // Widths the user gave, by column label: kept while the window lives, through new readings and orders.
  std::map<QString, int> widths_;
  bool syncing_ = false;
  // The last reveal request followed.
  std::optional<RevealRequest> revealed_;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
