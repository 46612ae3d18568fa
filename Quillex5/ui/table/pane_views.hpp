#pragma once

// What the views of a window's panes take: the table concern's interfaces over the window model (the cards
// and groups the panes show, the columns and sort, the panes' settings), and the makers of the views of lower
// concerns they embed (the thumbnails of many cards, a group's pile of covers, the view of an empty
// collection, the statistics). The window makes it once and hands it down; each view keeps what it uses.
//
//   auto* area = new PaneArea(pane_views(model));

#include <functional>
#include <memory>

#include "Quillex5/model/table/column_commands.hpp"
#include "Quillex5/model/table/pane_cards.hpp"
#include "Quillex5/model/table/pane_commands.hpp"
#include "Quillex5/ui/statistics/stats_parts.hpp"

class QWidget;

namespace quillex::app {

class EmptyCollectionView;
class PatchworkPicture;
class TilePictures;

struct PaneViews {
  PaneCards cards;
  ColumnCommands columns;
  PaneCommands panes;
  // The thumbnails a view draws; `arrived` runs when a picture it asked for came.
  std::function<std::unique_ptr<TilePictures>(std::function<void()> arrived)> pictures;
  // The pile of a group's covers, over `parent`.
  std::function<PatchworkPicture*(QWidget* parent)> pile;
  // The upper pane's view of an empty family or collection.
  std::function<EmptyCollectionView*()> empty_collection;
  StatsParts statistics;
};

}  // namespace quillex::app
