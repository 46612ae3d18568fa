#pragma once

// The card area of a collection window: a progress line while a collection is first read or made, the screens
// for no collection and no source (which also tells why a collection could not be read), and otherwise the
// panes of the source (one, or two one above the other). A pane shows the card table with a message over it
// while its cards are read, when there are none, or when the search finds none.

#include <QWidget>
#include <memory>
#include <vector>

#include "Quillex5/ui/table/pane_views.hpp"

class QLabel;
class QSplitter;
class QStackedLayout;
class QStackedWidget;

namespace quillex::app {

class EmptyCollectionView;
class GalleryView;
class PaneHeader;
class RowsTable;
class SharedRowIds;
class StatsView;
class ThumbnailGrid;

// One pane: its header, then its cards in the pane's view (the table, or the thumbnail grid or the gallery,
// each made when first shown) and the message laid over them.
class PaneBody final : public QWidget {
 public:
  PaneBody(const PaneViews& views, int index, std::shared_ptr<SharedRowIds> shared = nullptr);
  RowsTable* table() const { return table_; }
  PaneHeader* header() const { return header_; }
  // The grid, once the pane showed it.
  ThumbnailGrid* grid() const { return grid_; }
  GalleryView* gallery() const { return gallery_; }
  // The view the pane shows its cards in.
  QWidget* cards() const;
  // The message shown over the cards; hidden while there are rows to show.
  QWidget* overlay() const { return overlay_; }
  QLabel* overlay_title() const { return title_; }
  QLabel* overlay_hint() const { return hint_; }
  // The upper pane's view of an empty family or collection, shown in place of the message.
  EmptyCollectionView* empty_view() const { return empty_; }

 private:
  void show_overlay();
  void show_view();

  PaneViews views_;
  int index_;
  PaneHeader* header_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  RowsTable* table_ = nullptr;
  ThumbnailGrid* grid_ = nullptr;
  GalleryView* gallery_ = nullptr;
  QWidget* overlay_ = nullptr;
  QLabel* symbol_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* hint_ = nullptr;
  EmptyCollectionView* empty_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

class PaneArea final : public QWidget {
 public:
  using Shown = PaneCards::Page;

  explicit PaneArea(const PaneViews& views);
  Shown shown() const { return shown_; }
  PaneBody* pane(int index) const { return panes_[index]; }
  // The upper pane's table, where the keyboard goes first.
  RowsTable* table() const;
  // The line under the progress: the window's status.
  QLabel* progress_text() const { return progress_text_; }
  QLabel* no_source_title() const { return no_source_title_; }
  QLabel* no_source_hint() const { return no_source_hint_; }
  StatsView* statistics() const { return statistics_; }
  PaneHeader* statistics_header() const { return statistics_header_; }
  // The window's own view for no collection, in place of the plain one.
  void set_no_collection_view(QWidget* view);

 private:
  void show_content();

  PaneCards cards_;
  QStackedLayout* pages_ = nullptr;
  QWidget* progress_ = nullptr;
  QLabel* progress_text_ = nullptr;
  QWidget* no_collection_ = nullptr;
  QWidget* no_source_ = nullptr;
  QLabel* no_source_title_ = nullptr;
  QLabel* no_source_hint_ = nullptr;
  QSplitter* split_ = nullptr;
  PaneBody* panes_[2] = {nullptr, nullptr};
  StatsView* statistics_ = nullptr;
  PaneHeader* statistics_header_ = nullptr;
  Shown shown_ = Shown::NoCollection;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
